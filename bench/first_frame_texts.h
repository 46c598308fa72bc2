#pragma once

// The texts a window shows in its first frame, with their fonts and places, as a JSON object:
// the program's start-up writes them once, and the text yardstick (bench_text_window) lays out
// and draws the same texts in the same fonts, so the comparison leaves font loading out of the
// program's own cost. A label's, a button's or a field's text is taken with its widget's box;
// a text another widget paints itself (the console's lines, a table's headings, the header's
// segments) is taken where and in the font it was drawn, by painting that widget alone onto a
// device that keeps what is drawn.
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quillfern::bench {

namespace first_frame_detail {

inline QString shown_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    return {};
}

// A text drawn at `at` (its baseline's start, in the window) in `font`.
struct PaintedText {
    QString text;
    QFont font;
    QPointF at;
    qreal width = 0;
};

// Keeps the texts drawn on it and draws nothing; the pieces of one text that fallback fonts
// draw (a pictograph, Chinese, Latin) are joined again.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(const QWidget& window) : size_(window.size()), dpi_(window.logicalDpiY()) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<PaintedText>& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return dpi_;
            case PdmDepth: return 32;
            case PdmNumColors: return INT_MAX;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        std::vector<PaintedText> texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QPointF at = painter()->deviceTransform().map(p);
            if (!texts.empty()) {
                PaintedText& last = texts.back();
                if (last.font == item.font() && qAbs(last.at.y() - at.y()) < 0.5 && qAbs(last.at.x() + last.width - at.x()) < 0.5) {
                    last.text += item.text();
                    last.width += item.width();
                    return;
                }
            }
            texts.push_back({item.text(), item.font(), at, item.width()});
        }
        Type type() const override { return User; }
    };
    QSize size_;
    int dpi_;
    mutable Engine engine_;
};

// What a widget draws itself, without its children and its background.
inline std::vector<PaintedText> painted_texts(const QWidget& window, QWidget* widget) {
    TextRecorder recorder(window);
    widget->render(&recorder, widget->mapTo(&window, QPoint()), QRegion(widget->rect()), QWidget::RenderFlags());
    return recorder.texts();
}

}  // namespace first_frame_detail

inline QJsonObject describe_first_frame(const QWidget& window) {
    QJsonArray texts;
    QJsonArray painted;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        const QString text = first_frame_detail::shown_text(widget);
        if (text.isEmpty()) {
            for (const first_frame_detail::PaintedText& item : first_frame_detail::painted_texts(window, widget)) {
                if (item.text.trimmed().isEmpty()) continue;
                painted.append(QJsonObject{
                    {QStringLiteral("text"), item.text},
                    {QStringLiteral("font"), item.font.toString()},
                    {QStringLiteral("families"), QJsonArray::fromStringList(item.font.families())},
                    {QStringLiteral("at"), QJsonArray{item.at.x(), item.at.y()}},
                });
            }
            continue;
        }
        const QPoint at = widget->mapTo(&window, QPoint());
        const auto* label = qobject_cast<const QLabel*>(widget);
        QJsonArray families;
        for (const QString& family : widget->font().families()) families.append(family);
        texts.append(QJsonObject{
            {QStringLiteral("text"), text},
            {QStringLiteral("font"), widget->font().toString()},
            {QStringLiteral("families"), families},
            {QStringLiteral("rich"), label && label->textFormat() == Qt::RichText},
            {QStringLiteral("wrap"), label && label->wordWrap()},
            {QStringLiteral("align"), label ? static_cast<int>(label->alignment()) : static_cast<int>(Qt::AlignCenter)},
            {QStringLiteral("rect"), QJsonArray{at.x(), at.y(), widget->width(), widget->height()}},
        });
    }
    return {
        {QStringLiteral("place"), QJsonArray{window.x(), window.y(), window.width(), window.height()}},
        {QStringLiteral("texts"), texts},
        {QStringLiteral("painted"), painted},
    };
}

namespace first_frame_detail {

inline QFont described_font(const QJsonObject& item) {
    QFont font;
    font.fromString(item.value(QStringLiteral("font")).toString());
    QStringList families;
    for (const QJsonValue& family : item.value(QStringLiteral("families")).toArray()) families.append(family.toString());
    if (!families.isEmpty()) font.setFamilies(families);
    return font;
}

// Draws the described painted texts, each at its baseline in its font.
class PaintedTexts final : public QWidget {
public:
    PaintedTexts(const QJsonArray& items, QWidget* window) : QWidget(window) {
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QJsonArray at = item.value(QStringLiteral("at")).toArray();
            texts_.push_back({item.value(QStringLiteral("text")).toString(), described_font(item), QPointF(at.at(0).toDouble(), at.at(1).toDouble())});
        }
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const PaintedText& text : texts_) {
            painter.setFont(text.font);
            painter.drawText(text.at, text.text);
        }
    }

private:
    std::vector<PaintedText> texts_;
};

}  // namespace first_frame_detail

// Lays the described texts out as labels in `window`, placed and sized as the described one.
inline void build_text_window(const QJsonObject& description, QWidget& window) {
    const QJsonArray place = description.value(QStringLiteral("place")).toArray();
    window.resize(place.at(2).toInt(), place.at(3).toInt());
    window.move(place.at(0).toInt(), place.at(1).toInt());
    new first_frame_detail::PaintedTexts(description.value(QStringLiteral("painted")).toArray(), &window);
    for (const QJsonValue& value : description.value(QStringLiteral("texts")).toArray()) {
        const QJsonObject item = value.toObject();
        auto* label = new QLabel(&window);
        label->setFont(first_frame_detail::described_font(item));
        label->setTextFormat(item.value(QStringLiteral("rich")).toBool() ? Qt::RichText : Qt::PlainText);
        label->setWordWrap(item.value(QStringLiteral("wrap")).toBool());
        label->setAlignment(static_cast<Qt::Alignment>(item.value(QStringLiteral("align")).toInt()));
        label->setText(item.value(QStringLiteral("text")).toString());
        const QJsonArray rect = item.value(QStringLiteral("rect")).toArray();
        label->setGeometry(rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt());
    }
}

// Writes the description of the window of `painted` to `path` once `painted` has drawn its first
// frame, and ends the process.
class FirstFrameTexts final : public QObject {
public:
    FirstFrameTexts(QWidget* painted, QString path) : window_(painted->window()), path_(std::move(path)) { painted->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || seen_) return false;
        seen_ = true;
        QTimer::singleShot(0, [this] {
            QFile file(path_);
            const bool written = file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(describe_first_frame(*window_)).toJson()) > 0;
            file.close();
            std::_Exit(written ? 0 : 1);
        });
        return false;
    }

private:
    QWidget* window_;
    QString path_;
    bool seen_ = false;
};

}  // namespace quillfern::bench
