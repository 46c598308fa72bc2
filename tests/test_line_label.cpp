// A one-line label measured once: its hints are the ones QLabel gives for the same text, font
// and box, and they follow a change of any of them.
#include "ui/line_label.h"
#include "ui/theme.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace quillfern;

class TestLineLabel final : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ui::Theme> theme_;

    // The same set-up on both kinds of label.
    static void set_up(QLabel& label, const QString& text, const QFont& font, int margin, int indent, Qt::Alignment alignment,
                       QMargins contents, int min_width) {
        label.setTextFormat(Qt::PlainText);
        label.setText(text);
        label.setFont(font);
        label.setMargin(margin);
        label.setIndent(indent);
        label.setAlignment(alignment);
        label.setContentsMargins(contents);
        label.setMinimumWidth(min_width);
    }

private Q_SLOTS:
    void initTestCase() { theme_ = std::make_unique<ui::Theme>(96.0); }

    void its_hints_are_qlabels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("indent");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QMargins>("contents");
        QTest::addColumn<int>("min_width");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        QTest::newRow("Latin") << QStringLiteral("Quillfern") << "title" << 0 << -1 << left << QMargins() << 0;
        QTest::newRow("Chinese, heading") << QStringLiteral("版本列表") << "heading" << 0 << -1 << left << QMargins() << 0;
        QTest::newRow("pictograph and Chinese") << QStringLiteral("💻 控制台输出") << "heading" << 0 << -1 << left << QMargins() << 0;
        QTest::newRow("empty") << QString() << "small" << 0 << -1 << left << QMargins() << 0;
        QTest::newRow("margin, indent, top") << QStringLiteral("⚙️ 已加载本地设置") << "small" << 3 << 7 << int(Qt::AlignLeft | Qt::AlignTop)
                                             << QMargins() << 0;
        QTest::newRow("right, contents margins") << QStringLiteral("23:59:59") << "small" << 1 << 4 << int(Qt::AlignRight | Qt::AlignBottom)
                                                 << QMargins(2, 3, 5, 7) << 0;
        QTest::newRow("centred, wider minimum") << QStringLiteral("就绪") << "body" << 0 << -1 << int(Qt::AlignCenter) << QMargins() << 300;
        QTest::newRow("right to left") << QStringLiteral("שלום 123") << "body" << 2 << 5 << left << QMargins(1, 1, 1, 1) << 0;
    }
    void its_hints_are_qlabels() {
        QFETCH(QString, text);
        QFETCH(QString, role);
        QFETCH(int, margin);
        QFETCH(int, indent);
        QFETCH(int, alignment);
        QFETCH(QMargins, contents);
        QFETCH(int, min_width);
        const QFont font = theme_->font(role);
        QLabel plain;
        ui::LineLabel line;
        set_up(plain, text, font, margin, indent, Qt::Alignment(alignment), contents, min_width);
        set_up(line, text, font, margin, indent, Qt::Alignment(alignment), contents, min_width);
        QCOMPARE(line.sizeHint(), plain.sizeHint());
        QCOMPARE(line.minimumSizeHint(), plain.minimumSizeHint());
    }

    // Kept between calls, measured again after the text, the font or the margins changed.
    void its_hints_follow_what_they_depend_on() {
        ui::LineLabel line(QStringLiteral("就绪"));
        QLabel plain(QStringLiteral("就绪"));
        plain.setTextFormat(Qt::PlainText);
        QCOMPARE(line.sizeHint(), plain.sizeHint());
        for (QLabel* label : {static_cast<QLabel*>(&line), &plain}) label->setText(QStringLiteral("📊 下载进度: 42.0%"));
        QCOMPARE(line.sizeHint(), plain.sizeHint());
        for (QLabel* label : {static_cast<QLabel*>(&line), &plain}) label->setFont(theme_->font(QStringLiteral("title")));
        QCOMPARE(line.sizeHint(), plain.sizeHint());
        for (QLabel* label : {static_cast<QLabel*>(&line), &plain}) label->setMargin(6);
        QCOMPARE(line.sizeHint(), plain.sizeHint());
        // Rich text is QLabel's to measure.
        for (QLabel* label : {static_cast<QLabel*>(&line), &plain}) {
            label->setTextFormat(Qt::RichText);
            label->setText(QStringLiteral("<b>粗体</b> text"));
        }
        QCOMPARE(line.sizeHint(), plain.sizeHint());
    }
};

QTEST_MAIN(TestLineLabel)
#include "test_line_label.moc"
