#pragma once

#include "device/fault_log.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillfern::ui {

class FilterField;
class Theme;

// One fault log, whole: its kind, time and reason above the text in a monospace font, a search
// that marks every match and steps through them, and "保存…" to a file of the user's choice.
class FaultLogViewer final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Where "保存…" writes the log; empty: cancelled. Unset: nothing is saved.
        std::function<QString(const QString& suggested)> choose_save_path;
    };

    FaultLogViewer(QWidget* main_window, const Theme& theme, FaultLog log, Hooks hooks);

    const FaultLog& log() const { return log_; }
    QPlainTextEdit* text_view() const { return text_; }
    FilterField* search_field() const { return search_; }
    QLabel* matches_label() const { return matches_; }
    QLabel* caption() const { return caption_; }
    QPushButton* save_button() const { return save_; }

    // The search: every match of the field's text marked, the current one selected and shown.
    int match_count() const { return static_cast<int>(matches_at_.size()); }
    int current_match() const { return current_; }  // -1: none
    void find_next(bool backward = false);
    void save_log();

private:
    void search();
    void show_match();

    const Theme& theme_;
    Hooks hooks_;
    FaultLog log_;
    QPlainTextEdit* text_ = nullptr;
    FilterField* search_ = nullptr;
    QLabel* matches_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* save_ = nullptr;
    std::vector<int> matches_at_;
    int current_ = -1;
};

}  // namespace quillfern::ui
