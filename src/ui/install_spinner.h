#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <optional>

class QPushButton;

namespace quillfern::ui {

// The install button's braille spinner: a 90 ms tick chain that runs only while the button
// stays disabled.
class InstallSpinner final : public QObject {
    Q_OBJECT
public:
    explicit InstallSpinner(QPushButton* button, QObject* parent = nullptr);

    static constexpr int kTickMs = 90;
    static QString frame(int index);

    // _install_spinner_start: disables the button and shows "{frame} {running text}".
    void start(const QString& base_text = {});
    // _install_spinner_stop: stops ticking and restores the button's own text.
    void stop();

    bool ticking() const { return timer_.isActive(); }
    int index() const { return index_; }
    std::optional<QString> base_text() const { return base_text_; }

private:
    void tick();

    QPointer<QPushButton> button_;
    QTimer timer_;
    int index_ = 0;
    QString running_text_;
    std::optional<QString> base_text_;
};

}  // namespace quillfern::ui
