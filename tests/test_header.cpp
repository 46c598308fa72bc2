// Header bar: geometry, alignment, logo, segments, status indicator and the window drag.
#include "app/modern_design_installer.h"
#include "app/startup.h"
#include "common/ui_thread.h"
#include "ui/header_bar.h"
#include "ui/lanczos.h"
#include "app_support.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <future>

using namespace quillfern;

// Tests the header bar at two levels. The geometry, alignment, logo and segment tests call the ui
// functions and widgets directly with fixed inputs. The tests of the assembled header first call
// start(), which builds the app through the harness and waits until the header is laid out, and
// cleanup() takes that app down again. The first-frame test starts the application itself, because
// it has to watch the header before any waiting has been done. Layout, colour pulses and window
// moves can settle later in the event loop, so such results are mostly polled with the QTRY
// macros.
class TestHeader final : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::AppHarness> harness_;
    // Both pointers are borrowed from harness_ and are not cleared by cleanup(), so they may be
    // used only after start() in the same test.
    MainWindow* root_ = nullptr;
    ModernDesignInstaller* app_ = nullptr;

    void start() {
        harness_ = std::make_unique<test::AppHarness>();
        root_ = harness_->root();
        root_->move(100, 50);
        app_ = harness_->app();
        // A child widget sits at x 0 until something moves it, so a positive x shows that an
        // alignment pass has placed the segments. Tests that measure positions rely on this wait.
        QTRY_VERIFY(app_->header_segment_container->x() > 0);
    }

    // Signed distance from the card's right edge to the segments' right edge; positive means the
    // segments reach further right. Both edges are taken in global coordinates, so the result
    // doesn't depend on which parents the two widgets have.
    int segment_right_gap() const {
        const QWidget* seg = app_->header_segment_container;
        const QWidget* card = app_->control_panel_frame;
        return (seg->mapToGlobal(QPoint(0, 0)).x() + seg->width()) - (card->mapToGlobal(QPoint(0, 0)).x() + card->width());
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and data row, also after a failed one. For tests
    // that did not call start() the pointer is empty and the reset does nothing.
    void cleanup() { harness_.reset(); }

    void geometry_follows_the_scale_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("sizes");  // H, L, W, Hs, r, hr, right offset, title gap
        QTest::newRow("1.0") << 1.0 << QList<int>{70, 40, 240, 32, 12, 16, 2, 12};
        // This row pins the rounding of halves: 70 * 1.25 = 87.5 is expected as 88, but 2 * 1.25 =
        // 2.5 as 2, so a tie goes to the even neighbour. Rounding halves up would give 3 for the
        // right offset.
        QTest::newRow("1.25") << 1.25 << QList<int>{88, 50, 300, 40, 15, 20, 2, 15};
        QTest::newRow("1.5") << 1.5 << QList<int>{105, 60, 360, 48, 18, 24, 3, 18};
        QTest::newRow("2.0") << 2.0 << QList<int>{140, 80, 480, 64, 24, 32, 4, 24};
    }
    void geometry_follows_the_scale() {
        QFETCH(double, scale);
        QFETCH(QList<int>, sizes);
        const ui::HeaderGeometry g = ui::header_geometry(scale);
        // The extra parentheses keep the list together as one macro argument; the preprocessor
        // would otherwise split it at the commas inside the braces.
        QCOMPARE((QList<int>{g.height, g.logo, g.segment_width, g.segment_height, g.radius, g.half_height,
                             g.right_offset, g.title_gap}),
                 sizes);
    }

    void alignment_places_both_groups() {
        ui::HeaderAlignmentInput in;
        in.control_right = 1260;
        in.header_left = 0;
        in.header_height = 70;
        in.segment = QSize(240, 32);
        in.status = QSize(120, 24);
        in.left_section_right = 200;
        const ui::HeaderAlignment wide = ui::compute_header_alignment(in);
        // The segments end 2 px beyond the control's right edge: 1260 + 2 - 240 = 1022. Vertically
        // they are centred: (70 - 32) / 2 = 19.
        QCOMPARE(wide.segment, QPoint(1022, 19));
        // The status group ends 14 px left of the segments, so x is 888, and it is centred by its
        // own height: (70 - 24) / 2 = 23.
        QCOMPARE(wide.status, QPoint(1022 - 14 - 120, 23));
        // Too narrow: the status group starts at the title block plus the gap.
        in.control_right = 500;
        const ui::HeaderAlignment narrow = ui::compute_header_alignment(in);
        QCOMPARE(narrow.segment.x(), 262);
        // Right-aligned, the status group would start at 262 - 14 - 120 = 128, inside the title
        // block that ends at 200. The lower limit 200 + 12 = 212 wins.
        QCOMPARE(narrow.status.x(), 212);
        QCOMPARE(wide.status_width, 120);
        QCOMPARE(narrow.status_width, 262 - 14 - 212);  // it gives way rather than cover the segments
        // Wide enough for both, side by side: the title block, 12, the status, 14, the segments.
        QCOMPARE(ui::header_needed_width(200, in.status, in.segment, 1.0, 20), 200 + 12 + 120 + 14 + 240 - 2 + 20);
        // Negative x is not clamped.
        in.control_right = 100;
        // With no left section given, only the control's edge decides: 100 + 2 - 240 = -138.
        in.left_section_right.reset();
        QCOMPARE(ui::compute_header_alignment(in).segment.x(), -138);
        // A control panel scrolled past the header's right edge: the segments end 20 px inside it.
        in.control_right = 1600;
        in.header_width = 1280;
        QCOMPARE(ui::compute_header_alignment(in).segment.x(), 1280 - 20 - 240 + 2);
        in.control_right = 1260;
        // 1260 is exactly 1280 - 20, the furthest right edge allowed, so the limit changes nothing
        // here and the result equals the one without a header width.
        QCOMPARE(ui::compute_header_alignment(in).segment.x(), 1022);
    }

    void fallback_logo_geometry_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("expected");  // disc x0 y0 x1 y1, diamond 4 points
        QTest::newRow("40") << 40 << QList<int>{2, 2, 38, 38, 20, 8, 11, 20, 20, 32, 29, 20};
        // The inset of the disc is 2 at size 50 and 3 at size 60. The diamond's points run top,
        // left, bottom, right, and the expected list depends on that order.
        QTest::newRow("50") << 50 << QList<int>{2, 2, 48, 48, 25, 10, 13, 25, 25, 40, 37, 25};
        QTest::newRow("60") << 60 << QList<int>{3, 3, 57, 57, 30, 13, 16, 30, 30, 47, 44, 30};
    }
    void fallback_logo_geometry() {
        QFETCH(int, size);
        QFETCH(QList<int>, expected);
        const ui::FallbackLogo logo = ui::fallback_logo_geometry(size, size);
        QList<int> actual{logo.disc.left(), logo.disc.top(), logo.disc.right(), logo.disc.bottom()};
        // Flattening the points after the disc's four edges gives twelve numbers, so one
        // comparison covers the whole shape and a failure names the index that differs.
        for (const QPoint& p : logo.diamond) actual << p.x() << p.y();
        QCOMPARE(actual, expected);
    }

    void round_logo_is_smooth_and_transparent_outside_the_circle() {
        // The source is opaque everywhere, so any transparency in the result comes from the round
        // mask and not from the icon.
        QImage icon(256, 256, QImage::Format_ARGB32);
        icon.fill(QColor(58, 134, 184));
        const QImage logo = ui::make_round_logo(icon, 40, 40);
        // A 40 px box leaves 2 px free on each side, which matches the disc from 2 to 38 in the
        // fallback's row for 40.
        QCOMPARE(logo.size(), QSize(36, 36));
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(logo.pixel(18, 18)), 255);
        // Red is 58 and blue is 184 in the source, so swapped colour channels would show up here.
        QCOMPARE(QColor(logo.pixel(18, 18)).blue(), 184);
        // The rim is anti-aliased: some pixels lie strictly between transparent and opaque.
        int partial = 0;
        for (int x = 0; x < 36; ++x) {
            const int a = qAlpha(logo.pixel(x, 18));
            if (a > 0 && a < 255) ++partial;
        }
        // The middle row crosses the rim once on the left and once on the right, hence at least
        // two partly covered pixels.
        QVERIFY(partial >= 2);
        // A flat image stays flat through the resampler.
        const QImage flat = ui::lanczos_resize(icon, 17, 9);
        // The colour survives only if the filter weights add up to one at a scale that is not a
        // whole number, here 256 to 17 and 256 to 9.
        QCOMPARE(flat.pixelColor(8, 4).rgb(), QColor(58, 134, 184).rgb());
    }

    void missing_or_broken_logo_falls_back() {
        QTemporaryDir dir;
        ui::Theme theme(96.0);
        ui::LogoWidget logo(theme, 40);
        logo.draw_from(dir.filePath(QStringLiteral("logo.ico")));
        QVERIFY(logo.uses_fallback());
        QFile broken(dir.filePath(QStringLiteral("broken.ico")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not an icon");
        // Closing flushes the bytes, so draw_from() reads the broken content and not an empty
        // file.
        broken.close();
        logo.draw_from(broken.fileName());
        QVERIFY(logo.uses_fallback());
        // The same widget is used again on purpose: a successful load has to clear the fallback
        // state left by the two failures.
        logo.draw_from(test::source_path(QStringLiteral("resources/logo.ico")));
        QVERIFY(!logo.uses_fallback());
    }

    void a_pending_logo_stands_in_only_for_its_file_at_the_widget_size() {
        ui::Theme theme(96.0);
        const QString ico = test::source_path(QStringLiteral("resources/logo.ico"));
        ui::LogoWidget logo(theme, 40);
        logo.draw_from(ico);
        const QImage decoded = logo.image();
        // get() blocks until the worker has finished, so the comparison needs no event loop.
        QCOMPARE(ui::PendingLogo::start(ico, 40).image.get(), decoded);  // the worker makes the same pixels

        // Plain red can't be mistaken for the decoded icon, so the image tells which source was
        // used. Its size is what a 40 px widget shows.
        QImage marker(36, 36, QImage::Format_RGBA8888);
        marker.fill(Qt::red);
        std::promise<QImage> made;
        // The value is set before any use, so the future is ready and taking it can't block.
        made.set_value(marker);
        const std::shared_future<QImage> image = made.get_future().share();
        // The two mismatches differ from the widget's request in one field each. The size 36
        // equals the marker's own width, which must not count as a match for the widget's 40.
        const ui::PendingLogo right{ico, 40, image}, other_size{ico, 36, image}, other_file{ico + u'x', 40, image};
        logo.draw_from(ico, &right);
        QCOMPARE(logo.image(), marker);
        logo.draw_from(ico, &other_size);
        // The widget held the marker just before, so getting the decoded pixels back shows that
        // the file was drawn and the pending image ignored.
        QCOMPARE(logo.image(), decoded);
        logo.draw_from(ico, &other_file);
        QCOMPARE(logo.image(), decoded);
    }

    void a_segment_runs_its_command_on_the_press() {
        ui::Theme theme(96.0);
        int runs[3] = {0, 0, 0};
        ui::SegmentedControl control(theme, ui::header_geometry(1.0),
                                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                     {[&] { ++runs[0]; }, [&] { ++runs[1]; }, [&] { ++runs[2]; }});
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        // The values are the right edges of three equal segments, 240 / 3 = 80 each. The pointer
        // at x 100 therefore lies in segment 1, between 80 and 160.
        QCOMPARE(control.bounds(), (std::array<int, 3>{80, 160, 240}));
        QTest::mouseMove(&control, QPoint(100, 10));
        QCOMPARE(control.highlighted(), 1);
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(runs[1], 1);  // before the release
        QCOMPARE(control.highlighted(), 1);
        QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(control.highlighted(), -1);  // hidden although still pointed at
        QCOMPARE((QList<int>{runs[0], runs[1], runs[2]}), (QList<int>{0, 1, 0}));
    }

    void header_lines_up_with_the_control_panel() {
        start();
        QCOMPARE(segment_right_gap(), 2);
        const QWidget* seg = app_->header_segment_container;
        const QWidget* status = app_->header_status_container;
        // Detection may still change the status text; the pass after it keeps the gap.
        QTRY_COMPARE(seg->x() - (status->x() + status->width()), 14);
        QCOMPARE(seg->y(), 19);

        // A longer status text moves the status group so the gap stays 14 px.
        app_->status_text->setText(QStringLiteral("一段明显更长的连接状态文字"));
        // Polled because the new text changes the status group's width first and the alignment
        // follows in a later pass.
        QTRY_COMPARE(seg->x() - (status->x() + status->width()), 14);

        // The window shrinks: the header follows the card again.
        root_->resize(1000, 800);
        QTRY_COMPARE(segment_right_gap(), 2);
    }

    void the_first_frame_of_start_up_already_shows_the_header_groups_in_place() {
        QTemporaryDir home;
        const test::PrivateFolders folders(home.path());
        test::AppHarness::write_settings(home.filePath(QStringLiteral("config/Quillfern/settings.json")),
                                         QStringLiteral("http://127.0.0.1:9"), home.filePath(QStringLiteral("downloads")));
        UiThread::install();
        test::DialogAnswerer dialogs;
        Application running = start_application({home.filePath(QStringLiteral("program"))});
        ModernDesignInstaller* app = running.controller;
        // Where the groups stand when the workspace is painted for the first time.
        struct FirstPaint final : QObject {
            ModernDesignInstaller* app;
            std::optional<QPoint> segment, status;
            // Sees events before the frame itself does, so the positions are read before anything
            // is painted. Returning false lets the paint go on as usual.
            bool eventFilter(QObject*, QEvent* event) override {
                // The empty optional marks that no paint has been seen; later paints must not
                // overwrite the first positions.
                if (event->type() == QEvent::Paint && !segment) {
                    segment = app->header_segment_container->pos();
                    status = app->header_status_container->pos();
                }
                return false;
            }
        } first_paint;
        first_paint.app = app;
        // Has to be in place before the wait below runs the event loop, or the first paint would
        // be missed.
        app->main_frame->installEventFilter(&first_paint);
        QTRY_VERIFY(running.root->window_visible);
        // Stops the test here if no paint was seen; the lines below dereference both optionals,
        // which are set together.
        QVERIFY(first_paint.segment);
        QVERIFY(first_paint.segment->x() > 0);
        QVERIFY(first_paint.status->x() > 0);
        // Equal to the position now, so the groups did not jump after the first frame.
        QCOMPARE(*first_paint.segment, app->header_segment_container->pos());
        running.root->close();
        UiThread::shutdown();
    }

    void a_burst_of_requests_gives_one_pass() {
        start();
        // Start-up's own work moves widgets too: detection's status text resizes the status group,
        // then the app list fails with its error dialog.
        QTRY_VERIFY(app_->status_text->text() != QStringLiteral("连接检测中..."));
        QVERIFY(harness_->dialogs().wait_for_count(1, 10000));
        QTest::qWait(50);
        QTRY_VERIFY(!app_->header_align_pending());
        // Taken only once nothing is pending, so a pass left over from start-up can't be counted
        // as the burst's.
        const int before = app_->header_align_passes();
        // No events are processed between these calls, so all twenty requests are waiting together
        // when the event loop runs again.
        for (int i = 0; i < 20; ++i) app_->schedule_header_segment_align();
        // A fixed wait instead of polling: polling would stop at the first pass and miss a surplus
        // one that comes later.
        QTest::qWait(100);
        QCOMPARE(app_->header_align_passes(), before + 1);
    }

    void success_pulses_the_indicator_for_half_a_second() {
        start();
        app_->update_status_indicator(QStringLiteral("success"));
        QCOMPARE(app_->status_indicator->disc(), app_->theme().color(QStringLiteral("bg_success")));
        QCOMPARE(app_->status_indicator->background(), app_->theme().color(QStringLiteral("bg_success")));
        // The pulse ends through the event loop, so the timeout leaves ample room beyond its half
        // second on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(app_->status_indicator->background(), app_->theme().color(QStringLiteral("bg_secondary")), 1500);
        // An unknown state takes the warning colour for the disc and starts no pulse, so the
        // background stays at its resting colour.
        app_->update_status_indicator(QStringLiteral("something else"));
        QCOMPARE(app_->status_indicator->disc(), app_->theme().color(QStringLiteral("bg_warning")));
        QCOMPARE(app_->status_indicator->background(), app_->theme().color(QStringLiteral("bg_secondary")));
    }

    void dragging_the_header_moves_the_window_but_not_the_workspace() {
        start();
        // Mouse events go to the native window, so Qt picks the widget under the pointer as it
        // does for real input; positions are therefore mapped to root_ first.
        QWindow* window = root_->windowHandle();
        const QPoint start_pos = root_->pos();
        QWidget* title = root_->findChild<QWidget*>(QStringLiteral("header_title"));
        const QPoint in_title = title->mapTo(root_, QPoint(5, 5));
        QTest::mousePress(window, Qt::LeftButton, {}, in_title);
        QTest::mouseMove(window, in_title + QPoint(30, 20));
        QTRY_COMPARE(root_->pos(), start_pos + QPoint(30, 20));
        // The window moved under the pointer: on the screen the pointer is where the move left it.
        QTest::mouseRelease(window, Qt::LeftButton, {}, in_title);
        QCOMPARE(root_->pos(), start_pos + QPoint(30, 20));

        const QPoint here = root_->pos();
        QWidget* grid = root_->findChild<QWidget*>(QStringLiteral("workspace_grid"));
        const QPoint in_grid = grid->mapTo(root_, QPoint(5, 5));
        QTest::mousePress(window, Qt::LeftButton, {}, in_grid);
        QTest::mouseMove(window, in_grid + QPoint(40, 40));
        QTest::mouseRelease(window, Qt::LeftButton, {}, in_grid + QPoint(40, 40));
        // Gives a late move time to show itself; comparing at once could pass before it happened.
        QTest::qWait(50);
        QCOMPARE(root_->pos(), here);
    }
};

// The tests create widgets, so the generated main has to set up a QApplication before any of them
// runs.
QTEST_MAIN(TestHeader)
#include "test_header.moc"
