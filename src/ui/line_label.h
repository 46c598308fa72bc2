#pragma once

#include <QtCore/QMargins>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

#include <optional>

namespace quillfern::ui {

// A label of one line of plain text, as big as QLabel makes it. QLabel lays its text out three
// times for its hints (as it stands, and wrapped at the widest and the narrowest width), which
// for a line that never wraps come to the same size, and again whenever it is asked after its
// hints went stale; this one lays it out once per text, font and box. With a pictograph every
// layout decodes the pictograph's colour bitmap again. Anything else (no text, rich text,
// wrapping, a picture, a buddy's shortcut) is measured by QLabel.
class LineLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the size depends on, and the size.
    struct Measured {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        QSize minimum;
        int frame = 0;
        QSize size;
        bool same_input(const Measured& other) const;
    };
    bool plain_line() const;
    Measured input() const;
    mutable std::optional<Measured> measured_;
};

}  // namespace quillfern::ui
