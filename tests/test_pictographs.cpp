// Every pictograph of the program's texts, in every font role, on the font engine this run has
// (FreeType on Linux and offscreen; DirectWrite and GDI when run on the windows platform): drawn
// by a face the program lists (not a box, not nothing, not a fallback Qt picked) and no taller
// than its line (a bitmap face drawn at its own size was about 130 px).
#include "core_support.h"
#include "ui/theme.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>

#include <set>

using namespace quillfern;

namespace {

// Texts as lupdate keeps them: each source text and its translation.
QString program_texts() {
    QFile file(test::source_path(QStringLiteral("translations/quillfern_en.ts")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// What emoji faces draw: the symbols from U+2100 on, less the shapes and braille every text face
// carries (the texts' ● and ■ come from those), and ℹ, a letter by its category; and the
// mathematical letters (the detail mark 𝓋), which only a few faces have.
bool is_pictograph(char32_t c) {
    if (c == 0x2139 || c >= 0x1F000 || (c >= 0x1D400 && c <= 0x1D7FF)) return true;
    const bool text_sign = (c >= 0x2500 && c <= 0x25FF) || (c >= 0x2800 && c <= 0x28FF);
    return c >= 0x2100 && c < 0x2C00 && !text_sign && QChar::category(c) == QChar::Symbol_Other;
}

std::set<char32_t> pictographs_of(const QString& texts) {
    std::set<char32_t> found;
    for (const char32_t c : texts.toUcs4()) {
        if (is_pictograph(c)) found.insert(c);
    }
    return found;
}

// The face that draws the largest glyph of the text's `length` characters from `from` (the
// pictograph; the selector after it has no ink), or "a box of …" where that glyph is the face's
// missing-glyph box.
QString face_of(const QString& text, const QFont& font, int from, int length) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1000);
    layout.endLayout();
    QString face;
    qreal largest = -1;
    for (const QGlyphRun& run : layout.glyphRuns(from, length)) {
        const QRawFont raw = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes()) {
            const QRectF ink = raw.boundingRect(glyph);
            if (ink.width() * ink.height() > largest) {
                largest = ink.width() * ink.height();
                face = glyph == 0 ? QStringLiteral("a box of ") + raw.familyName() : raw.familyName();
            }
        }
    }
    return face;
}

// The text as a label paints it, white on transparent, in a canvas four lines tall.
QImage painted(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(4, metrics.height() + metrics.ascent()), text);
    return image;
}

// Rows of the canvas that carry ink.
int ink_height(const QImage& image) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 40) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

}  // namespace

class TestPictographs final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_texts_have_pictographs() {
        // The rows below come from the texts: a moved file would leave them empty.
        QVERIFY(pictographs_of(program_texts()).size() > 30);
    }

    // Alone and amid Chinese text: there Qt falls back only to the faces that have Chinese, none of
    // which has 𝓋 (on Windows a box, as in "隐藏 𝓋 详情").
    void drawn_by_a_listed_face_at_the_text_size_data() {
        QTest::addColumn<QString>("pictograph");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("around");  // the text, %1 the pictograph
        const ui::Theme theme(96.0);
        for (const char32_t c : pictographs_of(program_texts())) {
            const QString text = QString::fromUcs4(&c, 1);
            for (const char* role : {"body", "small", "button", "title", "mono"}) {
                QTest::addRow("U+%04X %s", unsigned(c), role) << text << QString::fromLatin1(role) << QStringLiteral("%1");
                QTest::addRow("U+%04X %s, amid Chinese", unsigned(c), role) << text << QString::fromLatin1(role) << QStringLiteral("隐藏 %1 详情");
            }
        }
    }
    void drawn_by_a_listed_face_at_the_text_size() {
        QFETCH(QString, pictograph);
        QFETCH(QString, role);
        QFETCH(QString, around);
        const ui::Theme theme(96.0);
        const QFont font = theme.font(role);
        // With the emoji presentation selector, as most of the texts write them.
        const QString text = around.arg(pictograph + QChar(0xFE0F));
        const QString face = face_of(text, font, static_cast<int>(around.indexOf(u'%')), static_cast<int>(pictograph.size()) + 1);
        QVERIFY2(font.families().contains(face, Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("drawn by %1; %2 lists %3").arg(face, role, font.families().join(u", "))));
        const QImage image = painted(text, font);
        const int height = ink_height(image);
        const int size = font.pixelSize();
        QVERIFY2(height >= size * 0.4 && height <= size * 1.5,
                 qPrintable(QStringLiteral("%1 px of ink in a %2 px font (%3)").arg(height).arg(size).arg(face)));
    }

    // The program's own face has every pictograph of the texts (scripts/make-pictograph-font).
    void the_programs_face_has_every_pictograph() {
        const ui::Theme theme(96.0);
        const QStringList families = ui::Theme::ui_families();
        QVERIFY(families.contains(QStringLiteral("Quillfern Pictographs")));
        QFont font(QStringLiteral("Quillfern Pictographs"));
        font.setPixelSize(20);
        const QRawFont own = QRawFont::fromFont(font);
        QCOMPARE(own.familyName(), QStringLiteral("Quillfern Pictographs"));
        QStringList missing;
        for (const char32_t c : pictographs_of(program_texts())) {
            if (!own.supportsCharacter(c)) missing.append(QString::fromUcs4(&c, 1));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(u' ')));
    }
};

QTEST_MAIN(TestPictographs)
#include "test_pictographs.moc"
