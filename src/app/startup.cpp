#include "app/startup.h"

#include "common/platform.h"
#include "common/resource_dir.h"
#include "common/ui_thread.h"
#include "common/window_geometry.h"
#include "ui/header_bar.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <future>

#ifdef QUILLFERN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace quillfern {
namespace {

constexpr int kFirstFrameWaitLimitMs = 2000;

void post_show_finalize(MainWindow* root, ModernDesignInstaller* controller);

void retry_foreground(MainWindow* root) {
    const quintptr handle = root->winId();
    if (!platform::force_foreground(handle)) {
        QTimer::singleShot(250, root, [root] { platform::force_foreground(root->winId()); });
    }
}

void post_show_finalize(MainWindow* root, ModernDesignInstaller* controller) {
    if (root->post_show_finalized) return;
    if (!root->is_mapped()) {
        QTimer::singleShot(30, root, [root, controller] { post_show_finalize(root, controller); });
        return;
    }
    root->post_show_finalized = true;
    controller->align_header_segment();
    root->setWindowOpacity(1.0);
    root->raise();
    root->activateWindow();
    retry_foreground(root);
    root->window_visible = true;
    QTimer::singleShot(0, controller, [controller] { controller->first_frame_shown(); });
}

// Places the header's groups when the window is first exposed, just before Qt paints it, so the
// first frame already shows them where the finalize step would put them.
class AlignOnFirstExpose final : public QObject {
public:
    AlignOnFirstExpose(QWindow* window, ModernDesignInstaller* controller) : QObject(window), controller_(controller) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            controller_->align_header_segment();
            deleteLater();
        }
        return false;
    }

private:
    ModernDesignInstaller* controller_;
};

void show_root(MainWindow* root, ModernDesignInstaller* controller) {
    root->winId();  // the native window, to watch for its first exposure
    new AlignOnFirstExpose(root->windowHandle(), controller);
    root->show();
    QTimer::singleShot(0, root, [root, controller] { post_show_finalize(root, controller); });
    QTimer::singleShot(30, root, [root, controller] { post_show_finalize(root, controller); });
}

std::optional<double> measure_dpi(MainWindow* root) {
#ifdef Q_OS_WIN
    if (auto native = platform::native_window_dpi(root->winId()); native && *native != 0.0) return native;
#endif
    if (const QScreen* screen = root->screen()) {
        const double dpi = screen->logicalDotsPerInch();
        if (dpi != 0.0) return dpi;
    }
    return std::nullopt;
}

QString window_icon_path(const QString& resource_dir) { return QDir(resource_dir).filePath(QStringLiteral("logo.png")); }

// logo.png decoded, with what tells one version of the file from another.
struct DecodedIcon {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QImage image;

    bool is_of(const QFileInfo& file) const {
        return path == file.filePath() && size == file.size() && modified == file.lastModified();
    }
};

DecodedIcon decode_window_icon(const QString& path) {
    const QFileInfo file(path);
    QImage image = QImageReader(path).read();
    if (!image.isNull() && image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    return {file.filePath(), file.size(), file.lastModified(), image};
}

// Start-up and the controller both apply the icon: the file is decoded once per version of it,
// on a worker thread when start-up asked for it before building the window, and a window that
// has the icon already is not sent it again.
DecodedIcon decoded_icon;
QIcon applied_icon;
std::shared_future<DecodedIcon> pending_icon;

// The font configuration, loaded ahead of Qt, which would load it at the first font use on the
// main thread.
std::future<void> font_config_loaded;

}  // namespace

void apply_window_icon(QWidget* window, const QString& resource_dir) {
    const QFileInfo file(window_icon_path(resource_dir));
    if (!file.exists()) return;
    if (!decoded_icon.is_of(file)) {
        if (pending_icon.valid()) {
            decoded_icon = pending_icon.get();
            pending_icon = {};
        }
        if (!decoded_icon.is_of(file)) decoded_icon = decode_window_icon(file.filePath());
        applied_icon = decoded_icon.image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(decoded_icon.image));
    }
    if (applied_icon.isNull()) return;
    if (window->windowIcon().cacheKey() != applied_icon.cacheKey()) window->setWindowIcon(applied_icon);
    if (QApplication::windowIcon().cacheKey() != applied_icon.cacheKey()) QApplication::setWindowIcon(applied_icon);
}

void prepare_process() {
    platform::prepare_regular_expressions();
#ifdef Q_OS_WIN
    // Qt's GDI font engine reads the outline metrics of every face it loads, and a face without
    // outlines (a bitmap-only colour emoji face such as Noto Color Emoji, which Qt's fallback
    // reaches for a pictograph no listed face has) gives none: it crashed. DirectWrite reads
    // such faces, draws Segoe UI Emoji in colour, and is the engine Windows itself uses. A
    // platform the user names is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
#endif
    // Sizes follow the display's DPI through ui_scale; Qt must not scale them a second time.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    platform::enable_dpi_awareness();
#ifdef QUILLFERN_HAVE_FONTCONFIG
    // Loaded on a second thread, the font configuration overlaps the display connection and
    // the window's construction; start_application waits for it before the first font use.
    font_config_loaded = std::async(std::launch::async, [] { FcInit(); });
#endif
}

void prepare_application() {
    QApplication::setApplicationName(QStringLiteral("Quillfern"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    UiThread::install();
}

QRect opening_geometry(const QWidget* root, QSize need) {
    const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QRect screen_rect = screen ? screen->geometry() : QRect(0, 0, 1400 * 3 / 2, 900 * 5 / 4);
    const std::optional<QRect> work_area = platform::work_area();
    const QRect available = work_area.value_or(screen ? screen->availableGeometry() : QRect());
    // Known once the native window exists (on Windows, before it is shown); else taken as none.
    const QWindow* window = root->windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    return opening_window_geometry(screen_rect, work_area, available, need,
                                   QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
}

Application start_application(InstallerEnvironment environment) {
    environment.settle_after_first_frame = true;
    Application app;
    app.root = std::make_unique<MainWindow>();
    MainWindow* root = app.root.get();
    root->hide();
    root->resize(1400, 900);
    root->system_dpi = measure_dpi(root);
    // Both logos are decoded on worker threads while the window is built.
    const QString resource_dir = resource_location(environment.app_dir).dir;
    if (QFileInfo::exists(window_icon_path(resource_dir))) {
        pending_icon = std::async(std::launch::async, decode_window_icon, window_icon_path(resource_dir)).share();
    }
    environment.header_logo = ui::PendingLogo::start(QDir(resource_dir).filePath(QStringLiteral("logo.ico")),
                                                     ui::header_geometry(ui::Theme::compute_ui_scale(root->system_dpi)).logo);

    const QRect initial = opening_geometry(root, {});
    root->resize(initial.size());
    root->move(initial.topLeft());

    if (font_config_loaded.valid()) font_config_loaded.get();
    app.controller = new ModernDesignInstaller(root, environment);
    // Two thirds by four fifths of a small screen (1366 x 768, or any at 200 %) is too little:
    // the window opens at what its content needs, as far as the work area goes; what does not
    // fit then scrolls.
    const QRect opening = opening_geometry(root, app.controller->window_need());
    if (opening != initial) {
        root->resize(opening.size());
        root->move(opening.topLeft());
    }
    root->sized_by_program = opening.size();
    apply_window_icon(root, resource_dir);
    root->window_visible = false;
    ModernDesignInstaller* controller = app.controller;
    QTimer::singleShot(0, root, [root, controller] { show_root(root, controller); });
    // A window that is not exposed (started minimised) holds the deferred start-up work back
    // only this long.
    QTimer::singleShot(kFirstFrameWaitLimitMs, controller, [controller] { controller->first_frame_shown(); });
    return app;
}

}  // namespace quillfern
