// Toast notifications and the install button's spinner.
#include "ui/install_spinner.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

using namespace quillfern;

class TestToastSpinner final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toast_geometry_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("1.0") << 1.0 << QList<int>{180, 36, 18};
        // 18 * 1.25 is 22.5, and the radius has to come out as 22, not 23.
        QTest::newRow("1.25") << 1.25 << QList<int>{225, 45, 22};
        QTest::newRow("1.5") << 1.5 << QList<int>{270, 54, 27};
        QTest::newRow("0.5 keeps the minimum") << 0.5 << QList<int>{180, 36, 18};
    }
    void toast_geometry() {
        QFETCH(double, scale);
        QFETCH(QList<int>, sizes);
        const ui::ToastGeometry g = ui::toast_geometry(scale);
        QCOMPARE((QList<int>{g.width, g.height, g.radius}), sizes);
    }

    void toast_shape_has_straight_runs_and_rounded_corners() {
        const QPainterPath shape = ui::toast_shape({180, 36, 18});
        QVERIFY(shape.contains(QPointF(90, 18)));
        // A circular corner of radius 18 would leave this point out: it lies about 19 from the
        // centre (18, 18).
        QVERIFY(shape.contains(QPointF(9.5, 1)));     // the top edge is straight from x = R/2 on
        QVERIFY(!shape.contains(QPointF(1, 1)));      // the corner itself is cut off
        QVERIFY(shape.contains(QPointF(170.5, 18)));  // right edge
        QCOMPARE(shape.boundingRect(), QRectF(0, 0, 180, 36));
    }

    void toast_sits_on_the_header_or_the_window() {
        const ui::ToastGeometry g{180, 36, 18};
        // Centred on the header: x = 100 + (1280 - 180) / 2 = 650, y = 50 + (70 - 36) / 2 = 67.
        QCOMPARE(ui::toast_position(QRect(100, 50, 1280, 864), QRect(100, 50, 1280, 70), g), QPoint(650, 67));
        QCOMPARE(ui::toast_position(QRect(100, 50, 1280, 864), std::nullopt, g), QPoint(650, 464));
        // A header of height 0 counts as no header, so y is the window's middle: 50 + (864 - 36) /
        // 2 = 464.
        QCOMPARE(ui::toast_position(QRect(100, 50, 1280, 864), QRect(100, 50, 1280, 0), g), QPoint(650, 464));
    }

    void a_second_message_replaces_the_first_and_restarts_the_time() {
        ui::Theme theme(96.0);
        QWidget owner;
        owner.show();
        ui::Toast toast(theme, ui::toast_geometry(1.0), &owner);
        toast.show_message(QStringLiteral("应用加载中..."), QPoint(10, 10), ui::toast_geometry(1.0));
        QVERIFY(toast.isVisible());
        QTest::qWait(1000);
        toast.show_message(QStringLiteral("应用加载完成"), QPoint(10, 10), ui::toast_geometry(1.0));
        QCOMPARE(toast.message(), QStringLiteral("应用加载完成"));
        QVERIFY(toast.remaining_ms() > 2500);  // restarted, not the 2 s left of the first
        QTest::qWait(2500);  // 3.5 s after the first call
        QVERIFY(toast.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 2000);
        QVERIFY(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(toast.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    }

    // A notice to act on takes the click a plain toast lets through, lives long enough to be
    // reached, waits while the pointer is on it, and is as wide as its text.
    void a_notice_takes_a_click_and_shows_its_whole_text() {
        ui::Theme theme(96.0);
        QWidget owner;
        owner.show();
        const ui::ToastGeometry base = ui::toast_geometry(1.0);
        ui::Toast toast(theme, base, &owner);
        int clicks = 0;
        const QString text = QStringLiteral("🆕 新版本 12.4.0-beta.3+build.20260301 已发布");
        const ui::ToastGeometry wide = toast.notice_geometry(text, base);
        QCOMPARE(wide.width, QFontMetrics(theme.font(QStringLiteral("body"))).horizontalAdvance(text) + 2 * base.radius);
        QVERIFY(wide.width > base.width);
        toast.show_notice(text, QPoint(10, 10), wide, [&clicks] { ++clicks; });
        QCOMPARE(toast.width(), wide.width);
        QVERIFY(!toast.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(toast.remaining_ms() > ui::Toast::kLifeMs);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
        QApplication::sendEvent(&toast, &enter);
        QCOMPARE(toast.remaining_ms(), -1);  // held while the pointer is on it
        // The whole text is painted: its last glyphs reach near the right end.
        const QImage shot = toast.grab().toImage();
        bool text_near_end = false;
        for (int y = 0; y < shot.height(); ++y) text_near_end |= shot.pixelColor(wide.width - base.radius - 4, y).lightness() > 150;
        QVERIFY(text_near_end);

        QTest::mouseClick(&toast, Qt::LeftButton, {}, toast.rect().center());
        QCOMPARE(clicks, 1);
        QVERIFY(!toast.isVisible());
        QVERIFY(!toast.clickable());

        // A plain message after it: the usual size, and the mouse goes through again.
        toast.show_message(QStringLiteral("应用加载完成"), QPoint(10, 10), base);
        QCOMPARE(toast.width(), base.width);
        QVERIFY(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(&toast, Qt::LeftButton, {}, toast.rect().center());
        QCOMPARE(clicks, 1);
    }

    void spinner_turns_while_the_button_is_disabled() {
        QPushButton button(QStringLiteral("🚀 安装选中版本"));
        ui::InstallSpinner spinner(&button);
        // Without a saved base text, stop() must not overwrite the label.
        spinner.stop();  // a stop without a start changes nothing
        QCOMPARE(button.text(), QStringLiteral("🚀 安装选中版本"));

        spinner.start();
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.text(), QStringLiteral("⠋ 正在安装..."));
        QTRY_COMPARE(button.text(), QStringLiteral("⠙ 正在安装..."));
        // The index runs on past ten and is one ahead of the frame shown: at 11 the button shows
        // number 10, which wraps to 0.
        QTRY_COMPARE_WITH_TIMEOUT(spinner.index(), 11, 3000);
        QCOMPARE(button.text(), QStringLiteral("⠋ 正在安装..."));  // the eleventh frame is the first again

        spinner.start(QStringLiteral("稍候"));  // restart at the first frame; the base text stays
        QCOMPARE(button.text(), QStringLiteral("⠋ 稍候"));
        QCOMPARE(spinner.base_text(), std::optional<QString>(QStringLiteral("🚀 安装选中版本")));

        button.setEnabled(true);  // someone else enables it: the chain ends on its frame
        QTRY_VERIFY(!spinner.ticking());
        // Which frame was last depends on timing, so only the text behind it is checked.
        const QString last = button.text();
        QVERIFY(last.endsWith(QStringLiteral(" 稍候")));
        // stop() must restore the label even though the ticking has already ended by itself.
        spinner.stop();
        QCOMPARE(button.text(), QStringLiteral("🚀 安装选中版本"));
    }

    void spinner_frames_are_the_ten_braille_patterns() {
        const QString expected = QStringLiteral("⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏");
        // Each Braille pattern is a single UTF-16 unit, so at(i) yields a whole character.
        for (int i = 0; i < 10; ++i) QCOMPARE(ui::InstallSpinner::frame(i), QString(expected.at(i)));
    }
};

QTEST_MAIN(TestToastSpinner)
#include "test_toast_spinner.moc"
