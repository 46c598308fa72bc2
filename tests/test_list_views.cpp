// Styled list views: stripes, selection, column separators and the near-end report.
#include "ui/list_views.h"
#include "ui/scroll_bar.h"
#include "ui/theme.h"
#include "ui_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

using namespace quillfern;

class TestListViews final : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ui::Theme> theme_;

    struct Table {
        QWidget window;
        ui::VersionTableView* view = nullptr;
        int near_end = 0;
    };
    // A table whose data area is exactly `width` wide (plus its scroll bar).
    std::unique_ptr<Table> make_table(int width, int height) {
        auto t = std::make_unique<Table>();
        auto* layout = new QVBoxLayout(&t->window);
        layout->setContentsMargins(0, 0, 0, 0);
        t->view = new ui::VersionTableView(*theme_, &t->window);
        layout->addWidget(t->view->container());
        t->view->on_near_end = [raw = t.get()] { ++raw->near_end; };
        t->window.resize(width + t->view->scroll_bar()->width(), height);
        t->window.show();
        if (!QTest::qWaitForWindowExposed(&t->window)) return nullptr;
        QTest::qWait(120);
        return t;
    }
    void add_rows(ui::VersionTableView* view, int from, int count) {
        for (int i = from; i < from + count; ++i) {
            view->add_row(QStringLiteral("ver_%1").arg(i),
                          {QStringLiteral("%1").arg(i), QStringLiteral("1.0.%1").arg(i), QStringLiteral("2026-01-01"),
                           QStringLiteral("描述")},
                          i % 2 == 0);
        }
    }

    // The colour painted in the middle of a row's right end (away from text and separators).
    static QColor row_colour(QTreeWidget* view, int row) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect rect = view->visualItemRect(view->topLevelItem(row));
        return shot.pixelColor(view->viewport()->width() - 6, rect.center().y());
    }
    QColor colour(const char* role) const { return theme_->color(QString::fromLatin1(role)); }

private Q_SLOTS:
    void initTestCase() { theme_ = std::make_unique<ui::Theme>(96.0); }

    void separators_stand_at_the_column_boundaries() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        const QHeaderView* h = t->view->header();
        QCOMPARE((QList<int>{h->sectionSize(0), h->sectionSize(1), h->sectionSize(2), h->sectionSize(3)}),
                 (QList<int>{120, 100, 140, 200}));
        const auto& lines = t->view->column_separators();
        QTRY_VERIFY(lines[0]->isVisible());
        QCOMPARE(lines[0]->x() - t->view->x(), 120);
        QCOMPARE(lines[1]->x() - t->view->x(), 220);
        QCOMPARE(lines[2]->x() - t->view->x(), 360);
        QCOMPARE(lines[0]->height(), t->view->height());
        QCOMPARE(lines[0]->width(), 1);

        // A resized column moves the lines at once.
        t->view->header()->resizeSection(0, 150);
        QCOMPARE(lines[0]->x() - t->view->x(), 150);
        QCOMPARE(lines[1]->x() - t->view->x(), 250);
    }

    // The style sheet keeps the heading's viewport, which paints the labels, from inheriting
    // the heading's font; the labels must still come out in the heading font.
    void headings_are_painted_in_the_heading_font() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        const QFont painted = t->view->header()->viewport()->font();
        QCOMPARE(painted.families(), theme_->heading_font().families());
        QCOMPARE(painted.pointSizeF(), 11.0);
        QVERIFY(painted.bold());
    }

    void a_separator_that_would_reach_the_scroll_bar_is_hidden() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        QTRY_VERIFY(t->view->column_separators()[2]->isVisible());
        t->view->header()->resizeSection(0, 500);  // pushes boundaries 2 and 3 past the data area
        const auto& lines = t->view->column_separators();
        QVERIFY(lines[0]->isVisible());
        QVERIFY(!lines[1]->isVisible());
        QVERIFY(!lines[2]->isVisible());
    }

    void a_click_on_a_separator_selects_the_row_beneath() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        add_rows(t->view, 0, 5);
        QFrame* line = t->view->column_separators()[0];
        QTRY_VERIFY(line->isVisible());
        const int row_y = t->view->visualItemRect(t->view->topLevelItem(2)).center().y() +
                          t->view->viewport()->mapTo(&t->window, QPoint(0, 0)).y();
        const QPoint on_line(line->mapTo(&t->window, QPoint(0, 0)).x(), row_y);
        QTest::mouseClick(t->window.windowHandle(), Qt::LeftButton, {}, on_line);
        QCOMPARE(t->view->selected_ids(), QStringList{QStringLiteral("ver_2")});
        // Painted: the stripes, and the selection colour untinted by the focus the click gave.
        QVERIFY(t->view->hasFocus());
        QCOMPARE(row_colour(t->view, 0), colour("bg_secondary"));
        QCOMPARE(row_colour(t->view, 1), colour("bg_card"));
        QCOMPARE(row_colour(t->view, 2), colour("bg_selection"));
    }

    void near_end_is_reported_while_the_view_reaches_the_end() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        // All rows fit: every change reports.
        t->near_end = 0;
        add_rows(t->view, 0, 3);
        QTRY_COMPARE(t->near_end, 1);
        add_rows(t->view, 3, 2);
        QTRY_COMPARE(t->near_end, 2);

        // Many rows, view at the top: no report.
        add_rows(t->view, 5, 95);
        QTest::qWait(50);
        const int after_fill = t->near_end;
        QVERIFY(t->view->vertical_fractions().second < 0.95);
        t->view->verticalScrollBar()->setValue(t->view->row_height() * 10);
        QTest::qWait(50);
        QCOMPARE(t->near_end, after_fill);
        // Scrolled to the end: a report.
        t->view->verticalScrollBar()->setValue(t->view->verticalScrollBar()->maximum());
        QTRY_COMPARE(t->near_end, after_fill + 1);
        QCOMPARE(t->view->vertical_fractions().second, 1.0);
    }

    // A filter shows some rows, striped among themselves; the others wait aside and come back
    // with the stripes they were added with.
    void filtered_rows_are_striped_among_themselves() {
        auto t = make_table(560, 400);
        QVERIFY(t);
        ui::VersionTableView* view = t->view;
        view->set_no_match_text(QStringLiteral("没有匹配的版本"));
        add_rows(view, 0, 6);
        auto ids = [view] {
            QStringList list;
            for (int i = 0; i < view->topLevelItemCount(); ++i) list.append(view->row_id(view->topLevelItem(i)));
            return list;
        };
        view->show_only({1, 2, 5});
        QCOMPARE(ids(), (QStringList{QStringLiteral("ver_1"), QStringLiteral("ver_2"), QStringLiteral("ver_5")}));
        QCOMPARE(row_colour(view, 0), colour("bg_secondary"));
        QCOMPARE(row_colour(view, 1), colour("bg_card"));
        QCOMPARE(row_colour(view, 2), colour("bg_secondary"));
        QVERIFY(!view->select_row(QStringLiteral("ver_3")));  // aside: not selectable
        // Rows arriving while filtered: a shown one joins the stripes, the other waits aside.
        view->add_row(QStringLiteral("ver_6"), {QStringLiteral("6")}, true, false);
        view->add_row(QStringLiteral("ver_7"), {QStringLiteral("7")}, false, true);
        QCOMPARE(ids().last(), QStringLiteral("ver_7"));
        QCOMPARE(row_colour(view, 3), colour("bg_card"));
        QCOMPARE(view->row_count(), 8);
        // Nothing shown: the quiet line.
        view->show_only({});
        QCOMPARE(view->topLevelItemCount(), 0);
        QVERIFY(view->no_match_label()->isVisible());
        QCOMPARE(view->no_match_label()->text(), QStringLiteral("没有匹配的版本"));
        view->show_all();
        QVERIFY(!view->no_match_label()->isVisible());
        QCOMPARE(view->topLevelItemCount(), 8);
        QCOMPARE(row_colour(view, 2), colour("bg_secondary"));
        QCOMPARE(row_colour(view, 3), colour("bg_card"));
        QCOMPARE(row_colour(view, 6), colour("bg_secondary"));  // as added: even
        QCOMPARE(row_colour(view, 7), colour("bg_card"));
        // Cleared while filtered: rows set aside go too, and the filter holds for new rows.
        view->show_only({0});
        view->clear_rows();
        QCOMPARE(view->row_count(), 0);
        QVERIFY(view->no_match_label()->isVisible());
        view->add_row(QStringLiteral("ver_a"), {QStringLiteral("a")}, false, true);
        QCOMPARE(view->topLevelItemCount(), 1);
        QCOMPARE(row_colour(view, 0), colour("bg_secondary"));
    }

    // Rows put on top (new builds) take the stripes on upwards, so the rows below keep theirs;
    // under a filter, a shown one joins the shown rows and the other waits aside. The rows in
    // view stay in view, unless the view is at the top.
    void rows_put_on_top_take_the_stripes_on_upwards() {
        auto t = make_table(560, 200);
        QVERIFY(t);
        ui::VersionTableView* view = t->view;
        add_rows(view, 0, 6);
        auto ids = [view] {
            QStringList list;
            for (int i = 0; i < view->topLevelItemCount(); ++i) list.append(view->row_id(view->topLevelItem(i)));
            return list;
        };
        auto top_row = [](const QString& id, bool shown = true) { return ui::ListRow{id, {id}, shown}; };
        view->prepend_rows({top_row(QStringLiteral("ver_a")), top_row(QStringLiteral("ver_b")), top_row(QStringLiteral("ver_0"))});
        QCOMPARE(ids().mid(0, 3), (QStringList{QStringLiteral("ver_a"), QStringLiteral("ver_b"), QStringLiteral("ver_0")}));
        QCOMPARE(view->row_count(), 8);  // ver_0 was there already
        QCOMPARE(row_colour(view, 0), colour("bg_secondary"));
        QCOMPARE(row_colour(view, 1), colour("bg_card"));
        QCOMPARE(row_colour(view, 2), colour("bg_secondary"));  // ver_0, as it was added

        view->show_only({3, 5});  // ver_1, ver_3
        view->prepend_rows({top_row(QStringLiteral("ver_c")), top_row(QStringLiteral("ver_d"), false)});
        QCOMPARE(ids(), (QStringList{QStringLiteral("ver_c"), QStringLiteral("ver_1"), QStringLiteral("ver_3")}));
        QCOMPARE(row_colour(view, 0), colour("bg_card"));
        QCOMPARE(row_colour(view, 1), colour("bg_secondary"));
        QVERIFY(!view->row_shown(QStringLiteral("ver_d")));
        view->show_only({0, 5});  // positions count the new rows: ver_c, ver_1
        QCOMPARE(ids(), (QStringList{QStringLiteral("ver_c"), QStringLiteral("ver_1")}));
        view->show_all();
        QCOMPARE(ids().mid(0, 4), (QStringList{QStringLiteral("ver_c"), QStringLiteral("ver_d"), QStringLiteral("ver_a"), QStringLiteral("ver_b")}));
        QCOMPARE(row_colour(view, 0), colour("bg_secondary"));
        QCOMPARE(row_colour(view, 1), colour("bg_card"));
        QCOMPARE(row_colour(view, 2), colour("bg_secondary"));

        // Scrolled down: the rows in view stay; at the top: the new row is what shows.
        add_rows(view, 6, 40);
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QTreeWidgetItem* seen = view->itemAt(5, 5);
        view->prepend_rows({top_row(QStringLiteral("ver_e")), top_row(QStringLiteral("ver_f"))});
        QCOMPARE(view->itemAt(5, 5), seen);
        bar->setValue(0);
        view->prepend_rows({top_row(QStringLiteral("ver_g"))});
        QCOMPARE(bar->value(), 0);
        QCOMPARE(view->row_id(view->itemAt(5, 5)), QStringLiteral("ver_g"));
    }

    void stripes_ids_and_single_selection_of_the_app_list() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        ui::AppListView list(*theme_, &window);
        layout->addWidget(list.container());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 3; ++i) list.add_row(QString::number(i), {QStringLiteral(" App %1").arg(i)}, i % 2 == 0);
        QVERIFY(!list.add_row(QStringLiteral("1"), {QStringLiteral("dup")}, true));
        QCOMPARE(list.topLevelItemCount(), 3);
        QVERIFY(list.isHeaderHidden());
        int signals_seen = 0;
        connect(&list, &QTreeWidget::itemSelectionChanged, this, [&] { ++signals_seen; });
        QVERIFY(list.select_row(QStringLiteral("2")));
        QCOMPARE(signals_seen, 1);
        // Painted, with the list focused from the keyboard (as after Tab).
        window.activateWindow();
        list.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list.hasFocus());
        QCOMPARE(row_colour(&list, 0), colour("bg_secondary"));
        QCOMPARE(row_colour(&list, 1), colour("bg_card"));
        QCOMPARE(row_colour(&list, 2), colour("bg_selection"));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list.visualItemRect(list.topLevelItem(0)).center());
        QCOMPARE(list.selected_ids(), QStringList{QStringLiteral("0")});
        // Ctrl+click on the selected row keeps it selected: one row always is.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list.visualItemRect(list.topLevelItem(0)).center());
        QCOMPARE(list.selected_ids(), QStringList{QStringLiteral("0")});
    }
};

QTEST_MAIN(TestListViews)
#include "test_list_views.moc"
