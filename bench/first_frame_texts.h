#pragma once

// The texts a window shows in its first frame, with their fonts and places, as a JSON object:
// the program's start-up writes them once, and the text yardstick (bench_text_window) lays out
// and draws the same texts in the same fonts, so the comparison leaves font loading out of the
// program's own cost. Texts a widget paints itself (no QLabel, button or field) are not seen.
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <utility>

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

}  // namespace first_frame_detail

inline QJsonObject describe_first_frame(const QWidget& window) {
    QJsonArray texts;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        const QString text = first_frame_detail::shown_text(widget);
        if (text.isEmpty()) continue;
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
    };
}

// Lays the described texts out as labels in `window`, placed and sized as the described one.
inline void build_text_window(const QJsonObject& description, QWidget& window) {
    const QJsonArray place = description.value(QStringLiteral("place")).toArray();
    window.resize(place.at(2).toInt(), place.at(3).toInt());
    window.move(place.at(0).toInt(), place.at(1).toInt());
    for (const QJsonValue& value : description.value(QStringLiteral("texts")).toArray()) {
        const QJsonObject item = value.toObject();
        auto* label = new QLabel(&window);
        QFont font;
        font.fromString(item.value(QStringLiteral("font")).toString());
        QStringList families;
        for (const QJsonValue& family : item.value(QStringLiteral("families")).toArray()) families.append(family.toString());
        if (!families.isEmpty()) font.setFamilies(families);
        label->setFont(font);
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
