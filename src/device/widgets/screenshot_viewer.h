#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern::ui {

class Theme;

// "📸 截屏"'s result: the picture scaled to fit a small dark window, "复制" to the clipboard and
// "保存…" to a file of the user's choice. The picture itself is already kept where it was taken.
class ScreenshotViewer final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Where "保存…" copies the picture; empty: cancelled. Unset: nothing is saved.
        std::function<QString(const QString& suggested)> choose_save_path;
    };

    ScreenshotViewer(QWidget* main_window, const Theme& theme, const QString& file, const QString& device, Hooks hooks);

    QString file() const { return file_; }
    const QImage& image() const { return image_; }
    // Why the picture cannot be shown (it does not decode); empty when it is.
    QString problem() const { return problem_; }
    // The picture as it is drawn now, scaled to the window.
    QRect picture_rect() const;
    // The picture's file, and what was last done with it.
    QLabel* caption() const { return caption_; }
    QPushButton* copy_button() const { return copy_; }
    QPushButton* save_button() const { return save_; }

    void copy_picture();
    void save_picture();

private:
    class Canvas;

    const Theme& theme_;
    Hooks hooks_;
    QString file_;
    QImage image_;
    QString problem_;
    Canvas* canvas_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace quillfern::ui
