// Pure computations of the shell, the theme, the workspace and the dialogs, against worked numbers.
#include "common/numbers.h"
#include "common/window_geometry.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/workspace.h"

#include <QtTest/QTest>

using namespace quillfern;

class TestNumbersGeometry final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("3.5") << 3.5 << 4;
        QTest::newRow("87.5") << 87.5 << 88;
        QTest::newRow("13.5") << 13.5 << 14;
        QTest::newRow("16.5") << 16.5 << 16;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("2.4999") << 2.4999 << 2;
    }
    void rounding() {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(round_half_even(value), rounded);
    }

    void float_text_reads_like_a_decimal() {
        QCOMPARE(float_text(96.0), QStringLiteral("96.0"));
        QCOMPARE(float_text(1.25), QStringLiteral("1.25"));
        QCOMPARE(float_text(110.6), QStringLiteral("110.6"));
    }

    void window_placement_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<std::optional<QRect>>("work_area");
        QTest::addColumn<QSize>("need");   // what the content needs
        QTest::addColumn<QSize>("frame");  // the window frame's extra width and height
        QTest::addColumn<QRect>("window");
        const std::optional<QRect> none;
        QTest::newRow("1080p with task bar") << QSize(1920, 1080) << std::optional<QRect>(QRect(0, 0, 1920, 1040)) << QSize()
                                             << QSize() << QRect(320, 88, 1280, 864);
        QTest::newRow("1080p no work area") << QSize(1920, 1080) << none << QSize() << QSize() << QRect(320, 108, 1280, 864);
        QTest::newRow("1366x768") << QSize(1366, 768) << none << QSize() << QSize() << QRect(228, 77, 910, 614);
        QTest::newRow("1080p, content that fits") << QSize(1920, 1080) << none << QSize(1200, 800) << QSize(16, 39)
                                                  << QRect(320, 108, 1280, 864);
        QTest::newRow("1366x768, taller content") << QSize(1366, 768) << none << QSize(900, 734) << QSize()
                                                  << QRect(228, 17, 910, 734);
        // 1366 x 768 on Windows: a 40 px task bar and a frame of 8 + 8 by 31 + 8
        QTest::newRow("content taller than the work area") << QSize(1366, 768) << std::optional<QRect>(QRect(0, 0, 1366, 728))
                                                           << QSize(1240, 856) << QSize(16, 39) << QRect(63, 0, 1240, 689);
        QTest::newRow("content wider than the screen") << QSize(1366, 768) << none << QSize(1500, 600) << QSize()
                                                       << QRect(0, 77, 1366, 614);
    }
    void window_placement() {
        QFETCH(QSize, screen);
        QFETCH(std::optional<QRect>, work_area);
        QFETCH(QSize, need);
        QFETCH(QSize, frame);
        QFETCH(QRect, window);
        const QRect available = work_area.value_or(QRect(QPoint(0, 0), screen));
        QCOMPARE(opening_window_geometry(QRect(QPoint(0, 0), screen), work_area, available, need, frame), window);
        if (need.isEmpty()) QCOMPARE(initial_window_size(screen), window.size());
    }

    void scale_factors() {
        QCOMPARE(ui::Theme::compute_ui_scale(144.0), 1.5);
        QCOMPARE(ui::Theme::compute_ui_scale(120.0), 1.25);
        QCOMPARE(ui::Theme::compute_ui_scale(std::nullopt), 1.0);
        QCOMPARE(ui::Theme::compute_ui_scale(0.0), 1.0);
        QCOMPARE(ui::Theme::compute_system_dpi(144.0, 110.6), 144.0);
        QCOMPARE(ui::Theme::compute_system_dpi(std::nullopt, 110.6), 110.6);
        QCOMPARE(ui::Theme::compute_system_dpi(std::nullopt, std::nullopt), 96.0);
    }

    void point_to_pixel_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QList<int>>("pixels");  // title, heading, body, small, mono, button
        QTest::newRow("96") << 96.0 << QList<int>{29, 19, 15, 12, 13, 16};
        QTest::newRow("120") << 120.0 << QList<int>{37, 23, 18, 15, 17, 20};
        QTest::newRow("144") << 144.0 << QList<int>{44, 28, 22, 18, 20, 24};
        QTest::newRow("48") << 48.0 << QList<int>{15, 9, 9, 9, 9, 9};
        QTest::newRow("108") << 108.0 << QList<int>{33, 21, 16, 14, 15, 18};
    }
    void point_to_pixel() {
        QFETCH(double, dpi);
        QFETCH(QList<int>, pixels);
        const double points[] = {22, 14, 11, 9, 10, 12};
        for (int i = 0; i < 6; ++i) QCOMPARE(ui::Theme::px(points[i], dpi), pixels[i]);
    }

    void list_metrics() {
        QCOMPARE(ui::Theme::row_height(0.5), 28);
        QCOMPARE(ui::Theme::row_height(1.0), 40);
        QCOMPARE(ui::Theme::row_height(1.25), 50);
        QCOMPARE(ui::Theme::row_height(1.5), 60);
        QCOMPARE(ui::Theme::row_height(0.0), 40);
        QCOMPARE(ui::Theme::heading_padding(40, 19), 11);
        QCOMPARE(ui::Theme::heading_padding(40, 22), 9);
        QCOMPARE(ui::Theme::heading_padding(40, 45), 0);
        QCOMPARE(ui::Theme::heading_padding(40, 0), 4);
    }

    void installed_families_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("named");
        const QStringList wanted{"Segoe UI", "Noto Sans CJK SC", "Noto Color Emoji"};
        QTest::newRow("some missing") << QStringList{"Noto Color Emoji", "DejaVu Sans", "Noto Sans CJK SC"}
                                      << QStringList{"Noto Sans CJK SC", "Noto Color Emoji"};
        QTest::newRow("case of the name") << QStringList{"segoe ui"} << QStringList{"Segoe UI"};
        QTest::newRow("none installed") << QStringList{"DejaVu Sans"} << wanted;
        // The program's own pictographs stand in for a colour face; Symbola is no longer added.
        QTest::newRow("Symbola, no colour emoji face: left out") << QStringList{"Symbola", "Segoe UI"} << QStringList{"Segoe UI"};
    }
    void installed_families() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, named);
        QCOMPARE(ui::Theme::installed_families({"Segoe UI", "Noto Sans CJK SC", "Noto Color Emoji"}, installed), named);
    }

    void panel_header_data() {
        QTest::addColumn<int>("label_h");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("bar");
        QTest::newRow("30 @1.0") << 30 << 1.0 << 40 << 4;
        QTest::newRow("50 @1.25") << 50 << 1.25 << 54 << 5;
        QTest::newRow("61 @1.0") << 61 << 1.0 << 65 << 6;
        QTest::newRow("61 @2.0") << 61 << 2.0 << 69 << 7;
        QTest::newRow("row of 45") << 41 << 1.0 << 45 << 4;
        QTest::newRow("unknown label") << 0 << 1.0 << 40 << 4;
    }
    void panel_header() {
        QFETCH(int, label_h);
        QFETCH(double, scale);
        QFETCH(int, row);
        QFETCH(int, bar);
        const ui::PanelHeaderSizes sizes = ui::panel_header_sizes(label_h, scale);
        QCOMPARE(sizes.title_row_h, row);
        QCOMPARE(sizes.bar_h, bar);
    }

    void workspace_cells_data() {
        QTest::addColumn<QSize>("size");
        // column minimums (3), top request, need, minimum, bottom request, minimum
        QTest::addColumn<QList<int>>("demand");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QList<int>>("cells");  // the three widths, the upper and the lower height
        QTest::newRow("the spare height shared") << QSize(1230, 700) << QList<int>{0, 0, 0, 400, 0, 0, 200, 0} << false
                                                 << QList<int>{300, 630, 300, 450, 250};
        QTest::newRow("on macOS the console keeps 200") << QSize(1230, 500) << QList<int>{0, 0, 0, 500, 0, 0, 200, 0} << true
                                                         << QList<int>{300, 630, 300, 300, 200};
        // 550 by the share alone
        QTest::newRow("the upper row keeps its minimum") << QSize(1230, 700) << QList<int>{0, 0, 0, 700, 0, 590, 300, 0} << false
                                                         << QList<int>{300, 630, 300, 590, 110};
        // 484 by the share, which would leave the console 116
        QTest::newRow("the console keeps its lines") << QSize(1230, 600) << QList<int>{0, 0, 0, 678, 420, 220, 311, 185} << false
                                                     << QList<int>{300, 630, 300, 415, 185};
        // 400 by the share: the console gives what the controls need, down to its minimum
        QTest::newRow("the controls before more console lines") << QSize(1230, 700) << QList<int>{0, 0, 0, 500, 480, 220, 400, 150}
                                                                << false << QList<int>{300, 630, 300, 480, 220};
        QTest::newRow("a side column at its minimum") << QSize(1000, 700) << QList<int>{0, 0, 290, 400, 0, 0, 200, 0} << false
                                                      << QList<int>{229, 481, 290, 450, 250};
        QTest::newRow("the middle column at its minimum") << QSize(1000, 700) << QList<int>{0, 600, 0, 400, 0, 0, 200, 0} << false
                                                          << QList<int>{200, 600, 200, 450, 250};
        QTest::newRow("every column at its minimum") << QSize(800, 700) << QList<int>{300, 300, 300, 400, 0, 0, 200, 0} << false
                                                     << QList<int>{300, 300, 300, 450, 250};
    }
    void workspace_cells() {
        QFETCH(QSize, size);
        QFETCH(QList<int>, demand);
        QFETCH(bool, mac);
        QFETCH(QList<int>, cells);
        ui::GridDemand d;
        d.column_minimum = {demand[0], demand[1], demand[2]};
        d.top_request = demand[3];
        d.top_need = demand[4];
        d.top_minimum = demand[5];
        d.bottom_request = demand[6];
        d.bottom_minimum = demand[7];
        const ui::GridCells grid = ui::compute_grid_cells(size, d, mac);
        QCOMPARE((QList<int>{grid.top[0].width(), grid.top[1].width(), grid.top[2].width(), grid.top[0].height(), grid.bottom.height()}),
                 cells);
        QCOMPARE(grid.bottom.top(), grid.top[0].bottom() + 1);
    }

    void dialog_icon_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("expected");
        // c, p, cross, triangle (6), bar (4), dot (4), "?" pt, "i" pt
        QTest::newRow("44") << 44 << QList<int>{22, 11, 4, 22, 0, 4, 33, 40, 33, 20, 12, 24, 20, 18, 26, 26, 34, 12, 22};
        QTest::newRow("55") << 55 << QList<int>{27, 14, 4, 27, 1, 5, 40, 49, 40, 25, 15, 29, 25, 23, 31, 31, 39, 15, 28};
        QTest::newRow("66") << 66 << QList<int>{33, 16, 5, 33, 2, 7, 48, 59, 48, 31, 19, 35, 32, 28, 39, 38, 49, 18, 33};
    }
    void dialog_icon() {
        QFETCH(int, size);
        QFETCH(QList<int>, expected);
        const ui::DialogIconGeometry g = ui::dialog_icon_geometry(size);
        const QList<int> actual{g.c, g.p, g.cross_width,
                                g.triangle[0].x(), g.triangle[0].y(), g.triangle[1].x(), g.triangle[1].y(),
                                g.triangle[2].x(), g.triangle[2].y(),
                                g.bar.left(), g.bar.top(), g.bar.right(), g.bar.bottom(),
                                g.dot.left(), g.dot.top(), g.dot.right(), g.dot.bottom(),
                                g.question_points, g.info_points};
        QCOMPARE(actual, expected);
    }

    void dialog_placement() {
        QCOMPARE(ui::center_position(QRect(200, 100, 1280, 864), 620, 200), QPoint(530, 381));
        QCOMPARE(ui::center_position(QRect(-500, -400, 300, 200), 620, 200), QPoint(0, 0));
        QCOMPARE(ui::clamp_dialog_height(90), 150);
        QCOMPARE(ui::clamp_dialog_height(300), 300);
        QCOMPARE(ui::clamp_dialog_height(900), 520);
        QCOMPARE(ui::dialog_icon_size(1.5), 66);
        QCOMPARE(ui::dialog_wrap_length(44), 522);
        QCOMPARE(ui::dialog_wrap_length(66), 500);
        QCOMPARE(ui::dialog_button_pixel_size(96), 13);
        QCOMPARE(ui::dialog_button_pixel_size(144), 20);
    }
};

QTEST_MAIN(TestNumbersGeometry)
#include "test_numbers_geometry.moc"
