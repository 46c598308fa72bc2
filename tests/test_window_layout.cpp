// The main window on a common screen (QUILLFERN_TEST_SCREEN; ctest runs it for 1366x768,
// 1920x1080 and 2560x1440, the last also at 200 %), in both languages, as devices are attached:
// every control shows its whole text, the console keeps its three lines, and the cards fit in the
// window without the workspace scrolling.
#include "app/startup.h"
#include "app_support.h"
#include "common/language.h"
#include "ui/device_selector.h"
#include "ui/header_bar.h"
#include "ui/list_views.h"
#include "ui/log_view.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

using namespace quillfern;
using test::AppHarness;

namespace {

// The offscreen display's one screen, as QUILLFERN_TEST_SCREEN names it ("1366x768").
QSize test_screen() {
    const QStringList sides = qEnvironmentVariable("QUILLFERN_TEST_SCREEN", QStringLiteral("1366x768")).split(u'x');
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize(1366, 768);
}

// n devices as the lab has them: USB ones and a network one, whose name is longer than the box.
QByteArray devices(int n) {
    const QStringList all{QStringLiteral("\"FMR0223C13000649\""),
                          QStringLiteral(R"({"key": "127.0.0.1:5555", "connection": "TCP"})"),
                          QStringLiteral("\"FMR0223C13000653\""), QStringLiteral("\"FMR0223C13000654\"")};
    return QStringLiteral("{\"devices\": [%1]}").arg(all.mid(0, n).join(QStringLiteral(", "))).toUtf8();
}

QString describe(const QWidget* w) {
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) text = combo->currentText();
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return QStringLiteral("%1 \"%2\" %3x%4").arg(name, text.left(40)).arg(w->width()).arg(w->height());
}

// What the user would see cut short: a control lower or narrower than its text asks (where its
// size policy does not say it may be), or one lying partly outside a widget that holds it. A
// scroll area's viewport shows part of its content by design: from there the viewport counts.
QStringList cut_controls(QWidget* window) {
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A field's own icons are placed by the field.
        if (w->isWindow() || !w->isVisibleTo(window) || qobject_cast<QLineEdit*>(w->parentWidget())) continue;
        if (auto* heading = qobject_cast<QHeaderView*>(w)) {
            for (int c = 0; c < heading->count(); ++c) {
                if (!heading->isSectionHidden(c) && heading->sectionSize(c) < heading->sectionSizeHint(c)) {
                    cut.append(QStringLiteral("heading \"%1\" %2 wide, needs %3")
                                   .arg(heading->model()->headerData(c, heading->orientation()).toString())
                                   .arg(heading->sectionSize(c))
                                   .arg(heading->sectionSizeHint(c)));
                }
            }
            continue;
        }
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<ui::LogView*>(w) || qobject_cast<ui::SegmentedControl*>(w);
        if (!control) continue;
        const QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
        const QSizePolicy policy = w->sizePolicy();
        if ((policy.horizontalPolicy() != QSizePolicy::Ignored && w->width() < need.width()) ||
            (policy.verticalPolicy() != QSizePolicy::Ignored && w->height() < need.height())) {
            cut.append(QStringLiteral("%1 needs %2x%3").arg(describe(w)).arg(need.width()).arg(need.height()));
            continue;
        }
        QRect box = w->rect();
        for (const QWidget* child = w; child != window; child = child->parentWidget()) {
            const QWidget* parent = child->parentWidget();
            box.translate(child->pos());
            const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            if (area && area->viewport() == parent) {
                box = parent->rect();
            } else if (!parent->rect().contains(box)) {
                cut.append(QStringLiteral("%1 lies outside %2").arg(describe(w), describe(parent)));
                break;
            }
        }
    }
    return cut;
}

}  // namespace

class TestWindowLayout final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;

    // The window as the user sees it after n devices are attached.
    static void check(AppHarness& h, int n, const QString& when) {
        ModernDesignInstaller* app = h.app();
        MainWindow* root = h.root();
        // The cards fit: the workspace does not scroll, so the console shows on the screen. (The
        // waits let posted layout work, the window's growth and the header's alignment run,
        // slowly under Wine.)
        auto* workspace = root->findChild<QScrollArea*>(QStringLiteral("workspace_scroll"));
        const QWidget* grid = workspace->widget();
        QTRY_VERIFY2(!workspace->verticalScrollBar()->isVisible() && !workspace->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("%1: the workspace scrolls, %2x%3 for a grid of at least %4x%5 in a window %6x%7 (sized %8x%9, needs %10x%11)")
                                    .arg(when).arg(workspace->width()).arg(workspace->height())
                                    .arg(grid->minimumSizeHint().width()).arg(grid->minimumSizeHint().height())
                                    .arg(root->width()).arg(root->height())
                                    .arg(root->sized_by_program.value_or(QSize()).width()).arg(root->sized_by_program.value_or(QSize()).height())
                                    .arg(app->window_need().width()).arg(app->window_need().height())));
        QTRY_VERIFY(!app->header_align_pending());
        const QStringList cut = cut_controls(root);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1, window %2x%3:\n%4").arg(when).arg(root->width()).arg(root->height()).arg(cut.join(u'\n'))));
        // Three lines of the console, at least.
        QVERIFY2(app->log_text->viewport()->height() >= 3 * QFontMetrics(app->log_text->font()).height(), qPrintable(when));
        // The app list's names end in "…" at its edge, not past it.
        QCOMPARE(app->app_tree->header()->sectionSize(0), app->app_tree->viewport()->width());
        // The status group ends left of the segments.
        const QWidget* status = app->header_status_container;
        QVERIFY2(status->x() + status->width() <= app->header_segment_container->x(),
                 qPrintable(QStringLiteral("%1: status at %2, %3 wide; segments at %4; title block ends at %5; header %6 wide")
                                .arg(when).arg(status->x()).arg(status->width()).arg(app->header_segment_container->x())
                                .arg(app->header_left_section->geometry().right()).arg(app->header_frame->width())));
        // A window that can grow shows the whole status.
        QVERIFY2(!static_cast<ui::ElidingLabel*>(app->status_text.data())->elided(), qPrintable(when));
        QCOMPARE(app->device_selector->isVisibleTo(root), n >= 2);
    }

    // Attaches n devices and waits until the window shows them and what each holds.
    static void attach(AppHarness& h, int n) {
        ModernDesignInstaller* app = h.app();
        const QString loaded = ModernDesignInstaller::tr("🚀 应用列表已更新");
        const int loads = h.count_log(loaded);
        h.configure_device(devices(n));
        app->refresh_all();
        QTRY_VERIFY_WITH_TIMEOUT(h.count_log(loaded) > loads, 20000);
        if (n > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(app->installed_label->isVisible(), 20000);
            const QString pending = ModernDesignInstaller::tr("查询中…");
            QTRY_VERIFY_WITH_TIMEOUT(!app->installed_label->text()->text().contains(pending) &&
                                         app->installed_label->text()->text().count(u'\n') == std::max(0, n - 1),
                                     20000);
        }
        QTest::qWait(100);  // posted layout work and the window's growth
    }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), test_screen());
        data_.add_app(1, QStringLiteral("鸿蒙天气 Weather"), 25);
        data_.add_app(2, QStringLiteral("云笔记 CloudNotes"), 3);
        data_.save();
        server_ = std::make_unique<test::CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }
    void cleanup() { install_translation(Language::Chinese); }

    void controls_keep_their_text_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("english");
        const QSize screen = test_screen();
        // 200 % on the largest screen, as Windows laptops with such screens have it.
        QList<double> dpis{96.0};
        if (screen.width() >= 2560) dpis.append(192.0);
        for (const double dpi : dpis) {
            for (const bool english : {false, true}) {
                QTest::addRow("%dx%d at %d %%, %s", screen.width(), screen.height(), qRound(dpi / 96 * 100), english ? "English" : "Chinese")
                    << dpi << english;
            }
        }
    }
    // The window opens where start-up opens it, the devices come one by one, and then it is
    // maximised.
    void controls_keep_their_text() {
        QFETCH(double, dpi);
        QFETCH(bool, english);
        QVERIFY(install_translation(english ? Language::English : Language::Chinese));
        AppHarness::Options options;
        options.server_base_url = server_->base_url();
        options.device_config = devices(0);
        options.dpi = dpi;
        options.show = false;
        AppHarness h(options);
        MainWindow* root = h.root();
        const QRect opening = opening_geometry(root, h.app()->window_need());
        root->resize(opening.size());
        root->move(opening.topLeft());
        root->sized_by_program = opening.size();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        root->window_visible = true;
        QVERIFY(h.wait_for_log(ModernDesignInstaller::tr("🚀 应用列表已更新")));
        for (int n = 0; n <= 4; ++n) {
            attach(h, n);
            if (QTest::currentTestFailed()) return;
            check(h, n, QStringLiteral("%1 device(s)").arg(n));
            if (QTest::currentTestFailed()) return;
        }
        // Maximised, as the window manager does it: the window with its frame fills the work area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        root->setGeometry(area.marginsRemoved(root->windowHandle()->frameMargins()));
        QTest::qWait(100);
        check(h, 4, QStringLiteral("maximised"));
    }
};

int main(int argc, char** argv) {
    // An offscreen display with the one screen. The file lies in the working folder: Qt splits
    // the platform's options at colons, which a Windows path has.
    QTemporaryFile config(QStringLiteral("test_window_layout-XXXXXX.json"));
    const QSize size = test_screen();
    const QJsonArray screens{QJsonObject{{QStringLiteral("name"), QStringLiteral("screen")}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
                                         {QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
                                         {QStringLiteral("logicalDpi"), 96}, {QStringLiteral("logicalBaseDpi"), 96}, {QStringLiteral("dpr"), 1}}};
    if (!config.open() || config.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson()) < 0) return 1;
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QDir::current().relativeFilePath(config.fileName()).toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_layout.moc"
