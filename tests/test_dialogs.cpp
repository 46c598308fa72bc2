// The program's own modal dialogs under the offscreen platform.
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

using namespace quillfern;
using test::DialogAnswerer;

// Opens modal dialogs over one shared main window and checks their answers, buttons, size and
// place. A call that shows a dialog returns only when the dialog is closed, so each test first
// queues what a DialogAnswerer should do, and what must be measured is copied out while the dialog
// still exists. Queued actions serve one dialog each, in order, so a test that opens two dialogs
// queues two.
class TestDialogs final : public QObject {
    Q_OBJECT
private:
    QWidget main_;
    std::unique_ptr<ui::Theme> theme_;

private Q_SLOTS:
    // Runs once, before the first test. The window must be on screen with its final geometry,
    // because the dialogs are placed by it.
    void initTestCase() {
        theme_ = std::make_unique<ui::Theme>(96.0);
        main_.setGeometry(200, 100, 1280, 864);
        main_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main_));
    }

    void buttons_read_in_list_order_with_the_last_primary() {
        DialogAnswerer answerer;
        QList<QRect> geometry;
        QStringList sheets;
        answerer.handle([&](QDialog* dialog) {
            // The cast is unchecked and relies on show_modal_dialog opening a ModalDialog.
            // Positions are mapped to the dialog, so buttons can be compared even if their parents
            // differ.
            for (QPushButton* b : static_cast<ui::ModalDialog*>(dialog)->buttons()) {
                geometry.append(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size()));
                sheets.append(b->styleSheet());
            }
            // B is the only button that stands for false, so the answer can come neither from A or
            // C nor from a dialog closed without one.
            QTest::mouseClick(DialogAnswerer::find_button(dialog, QStringLiteral("B")), Qt::LeftButton);
        });
        const auto answer = ui::show_modal_dialog(&main_, *theme_, QStringLiteral("T"), QStringLiteral("m"),
                                                  QStringLiteral("info"),
                                                  {{QStringLiteral("A"), true}, {QStringLiteral("B"), false},
                                                   {QStringLiteral("C"), true}});
        QCOMPARE(answer, std::optional<bool>(false));
        QCOMPARE(geometry.size(), 3);
        // QRect::right() is the last pixel inside, hence the + 1: a button at 0 that is 80 wide
        // has right() 79, and a touching neighbour starts at 80.
        QCOMPARE(geometry[0].right() + 1, geometry[1].left());  // the first two touch
        QCOMPARE(geometry[2].left() - (geometry[1].right() + 1), 10);
        // A and C carry the same answer, true, yet only C is accented: the place in the list
        // decides the style, not the value.
        QVERIFY(sheets[2].contains(QStringLiteral("#3a86b8")));  // primary: accent
        QVERIFY(sheets[0].contains(QStringLiteral("#2a2f33")));  // secondary: selection colour
        QCOMPARE(answerer.seen().constFirst().title, QStringLiteral("T"));
    }

    void close_control_answers_nothing() {
        DialogAnswerer answerer;
        answerer.close_window();
        const auto answer = ui::show_modal_dialog(&main_, *theme_, QStringLiteral("T"), QStringLiteral("m"),
                                                  QStringLiteral("warning"), {{QStringLiteral("确定"), true}});
        QCOMPARE(answer, std::nullopt);
        answerer.close_window();
        // Closing gives no answer, and ask_yesno turns that into false, so a question that is
        // dismissed counts as a no.
        QVERIFY(!ui::ask_yesno(&main_, *theme_, QStringLiteral("Q"), QStringLiteral("?")));
    }

    void ask_yesno_is_true_only_for_yes() {
        DialogAnswerer answerer;
        answerer.click(QStringLiteral("是"));
        QVERIFY(ui::ask_yesno(&main_, *theme_, QStringLiteral("Q"), QStringLiteral("?")));
        answerer.click(QStringLiteral("否"));
        QVERIFY(!ui::ask_yesno(&main_, *theme_, QStringLiteral("Q"), QStringLiteral("?")));
        QCOMPARE(answerer.seen().constFirst().buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    }

    void return_and_escape_do_not_answer() {
        DialogAnswerer answerer;
        bool still_open = false;
        answerer.handle([&](QDialog* dialog) {
            // A plain QDialog would close on Escape, and Return could press a default button.
            // Visibility is read before the click that ends the dialog, without which show_error
            // would not return.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTest::keyClick(dialog, Qt::Key_Return);
            still_open = dialog->isVisible();
            QTest::mouseClick(DialogAnswerer::find_button(dialog, QStringLiteral("确定")), Qt::LeftButton);
        });
        ui::show_error(&main_, *theme_, QStringLiteral("E"), QStringLiteral("x"));
        QVERIFY(still_open);
    }

    void height_is_held_between_150_and_520() {
        DialogAnswerer answerer;
        int short_height = 0;
        int tall_height = 0;
        bool scrolls = false;
        answerer.handle([&](QDialog* d) {
            short_height = d->height();
            d->close();
        });
        answerer.handle([&](QDialog* d) {
            tall_height = d->height();
            scrolls = d->findChild<QScrollArea*>() != nullptr;
            d->close();
        });
        ui::show_warning(&main_, *theme_, QStringLiteral("W"), QStringLiteral("one line"));
        QStringList many;
        // 80 lines need more than 520 pixels even at 7 pixels a line (560), so the upper limit has
        // to take effect.
        for (int i = 0; i < 80; ++i) many.append(QStringLiteral("line %1").arg(i));
        ui::show_warning(&main_, *theme_, QStringLiteral("W"), many.join(u'\n'));
        QCOMPARE(short_height, 150);
        QCOMPARE(tall_height, 520);
        QVERIFY(scrolls);
    }

    void dialog_is_centred_a_third_down_the_main_window() {
        DialogAnswerer answerer;
        QRect geometry;
        int d_width = 0;
        answerer.handle([&](QDialog* d) {
            geometry = d->frameGeometry();
            d_width = d->width();
            d->close();
        });
        ui::show_error(&main_, *theme_, QStringLiteral("E"), QStringLiteral("x"));
        const QRect main = main_.geometry();
        QCOMPARE(d_width, 620);
        // Half of the 620 width is 310. With the window at 200, 100 and 1280 by 864 large, x is
        // 200 + 640 - 310 = 530, and y is 100 + (864 - 150) / 3 + 60 = 398, where 150 is the
        // height of a one-line dialog.
        QCOMPARE(geometry.x(), main.x() + main.width() / 2 - 310);
        QCOMPARE(geometry.y(), main.y() + (main.height() - 150) / 3 + 60);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
