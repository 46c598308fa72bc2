#include "device/widgets/screenshot_viewer.h"

#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quillfern::ui {

// The picture, as large as the widget allows with its proportions kept, centred. The scaled
// copy is made once per size, not per paint.
class ScreenshotViewer::Canvas final : public QWidget {
public:
    Canvas(const QImage& image, const QString& problem, const Theme& theme, QWidget* parent)
        : QWidget(parent), image_(image), problem_(problem), theme_(theme) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(120, 120);
    }
    QRect target() const {
        if (image_.isNull()) return {};
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!problem_.isEmpty()) {
            painter.setPen(theme_.color(QStringLiteral("text_secondary")));
            painter.setFont(theme_.font(QStringLiteral("body")));
            painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, ScreenshotViewer::tr("无法显示截图：%1").arg(problem_));
            return;
        }
        const QRect where = target();
        if (where.isEmpty()) return;
        if (scaled_.size() != where.size() * devicePixelRatioF()) {
            scaled_ = QPixmap::fromImage(image_.scaled(where.size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(devicePixelRatioF());
        }
        painter.drawPixmap(where.topLeft(), scaled_);
    }

private:
    const QImage& image_;
    const QString& problem_;
    const Theme& theme_;
    QPixmap scaled_;
};

ScreenshotViewer::ScreenshotViewer(QWidget* main_window, const Theme& theme, const QString& file, const QString& device, Hooks hooks)
    : QWidget(main_window, Qt::Window), theme_(theme), hooks_(std::move(hooks)), file_(file) {
    QImageReader reader(file);
    image_ = reader.read();
    if (image_.isNull()) problem_ = tr("图片无法解码（%1）").arg(reader.errorString());
    setObjectName(QStringLiteral("screenshot_viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("📸 截屏 - %1").arg(device));
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(16, 14, 16, 14);
    content->setSpacing(10);
    canvas_ = new Canvas(image_, problem_, theme, this);
    canvas_->setObjectName(QStringLiteral("screenshot_picture"));
    content->addWidget(canvas_, 1);

    caption_ = form::make_label(theme, this,
                                problem_.isEmpty() ? QDir::toNativeSeparators(file) : tr("⚠️ 无法显示截图：%1  ·  %2").arg(problem_, QDir::toNativeSeparators(file)),
                                QStringLiteral("text_muted"), QStringLiteral("small"));
    caption_->setObjectName(QStringLiteral("screenshot_caption"));
    caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    caption_->setWordWrap(true);
    content->addWidget(caption_);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    copy_ = new QPushButton(tr("复制"), this);
    copy_->setObjectName(QStringLiteral("screenshot_copy"));
    style_dialog_button(copy_, theme, DialogButtonLook::Secondary);
    save_ = new QPushButton(tr("保存…"), this);
    save_->setObjectName(QStringLiteral("screenshot_save"));
    style_dialog_button(save_, theme, DialogButtonLook::Primary);
    row->addWidget(copy_);
    row->addWidget(save_);
    content->addLayout(row);
    connect(copy_, &QPushButton::clicked, this, [this] { copy_picture(); });
    connect(save_, &QPushButton::clicked, this, [this] { save_picture(); });

    // As tall as a good part of the screen allows, as wide as the picture's proportions ask.
    QRect available(0, 0, 1280, 800);
    if (const QScreen* screen = main_window ? main_window->screen() : QGuiApplication::primaryScreen()) available = screen->availableGeometry();
    const int chrome_h = 14 + 10 + caption_->sizeHint().height() + 10 + save_->sizeHint().height() + 14;
    const int picture_h = std::max(240, std::min(760, available.height() * 85 / 100) - chrome_h);
    const double aspect = image_.isNull() || image_.height() == 0 ? 0.5 : double(image_.width()) / image_.height();
    const int picture_w = std::min(static_cast<int>(std::lround(picture_h * aspect)), available.width() * 8 / 10 - 32);
    const int width = std::max(380, picture_w + 32);
    const int height = picture_h + chrome_h;
    resize(width, height);
    if (main_window) center_window(this, main_window, width, height);
}

QRect ScreenshotViewer::picture_rect() const { return canvas_->target().translated(canvas_->pos()); }

void ScreenshotViewer::copy_picture() {
    if (!problem_.isEmpty()) {
        show_error(this, theme_, tr("错误"), tr("无法复制截图：%1").arg(problem_));
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        show_error(this, theme_, tr("错误"), tr("无法复制截图：系统剪贴板不可用"));
        return;
    }
    clipboard->setImage(image_);
    caption_->setText(tr("✅ 已复制到剪贴板  ·  %1").arg(QDir::toNativeSeparators(file_)));
}

void ScreenshotViewer::save_picture() {
    if (!hooks_.choose_save_path) return;
    const QString path = hooks_.choose_save_path(QFileInfo(file_).fileName());
    if (path.isEmpty() || QFileInfo(path).absoluteFilePath() == QFileInfo(file_).absoluteFilePath()) return;
    // The copy is written beside its name and swapped in: an existing file is replaced whole or not at all.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QString error;
    if (!QFile::copy(file_, partial)) {
        error = tr("无法写入 %1").arg(QDir::toNativeSeparators(path));
    } else {
        QFile::remove(path);
        if (!QFile::rename(partial, path)) error = tr("无法写入 %1").arg(QDir::toNativeSeparators(path));
    }
    if (!error.isEmpty()) {
        QFile::remove(partial);
        show_error(this, theme_, tr("错误"), tr("截图保存失败: %1").arg(error));
        return;
    }
    caption_->setText(tr("✅ 已另存为 %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace quillfern::ui
