/*
 * Builds the modal message boxes and the shared look of the small dialogs. show_error(),
 * show_warning() and ask_yesno() go through show_modal_dialog(), which makes a ModalDialog on the
 * stack, blocks in exec() and then reads the stored answer. The ModalDialog constructor does its
 * layout and sizing up front: it measures the message and the buttons, fixes the window size and
 * places the window. The answer stays empty until a button is clicked, so closing the dialog
 * another way gives no value.
 */
#include "ui/dialogs.h"

#include "common/numbers.h"
#include "ui/theme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quillfern::ui {
namespace {

// The ModalDialog constructor lays out with these and also adds the vertical ones up for its
// height, while dialog_wrap_length() subtracts the horizontal ones from the width. A spacing
// changed in the layout alone would make those sums wrong.
constexpr int kMarginX = 20;
constexpr int kMarginY = 14;
constexpr int kRowGap = 14;
constexpr int kIconGap = 14;
constexpr int kPrimaryGap = 10;

// No variant is rejected: "question" and any unknown name end up with the accent colour.
QColor disc_color(const Theme& theme, const QString& variant) {
    if (variant == u"error") return theme.color(QStringLiteral("bg_danger"));
    if (variant == u"warning") return theme.color(QStringLiteral("bg_warning"));
    return theme.color(QStringLiteral("bg_accent"));
}

}  // namespace

namespace form {

QLabel* make_label(const Theme& theme, QWidget* parent, const QString& text, const QString& color_role, const QString& font_role) {
    auto* label = new QLabel(text, parent);
    // Keeps Qt from detecting rich text, so angle brackets in the text show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.font(font_role));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: 0;").arg(theme.hex(color_role)));
    return label;
}

QComboBox* make_combo(const Theme& theme, QWidget* parent, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->setFont(theme.font(QStringLiteral("body")));
    combo->setView(new QListView(combo));  // so the style sheet reaches the drop-down
    combo->view()->setFont(combo->font());
    // All six colours go in through one arg() call, which fills both uses of %2 and %3 and does
    // not search the inserted values for further place markers.
    combo->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 5px 6px; }"
                                        "QComboBox:focus { border-color: %4; }"
                                        "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3;"
                                        "  selection-background-color: %6; outline: 0; }"
                                        "QComboBox QAbstractItemView::item { min-height: 26px; padding: 0 8px; }")
                             .arg(theme.hex(QStringLiteral("bg_primary")), theme.hex(QStringLiteral("text_primary")),
                                  theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("bg_accent")),
                                  theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("bg_selection"))));
    return combo;
}

}  // namespace form

// The caller passes the event on to its base class only when this returns false. Escape is
// accepted without any action because QDialog's own handler would reject the dialog.
bool take_dialog_key(QKeyEvent* event, const std::function<void()>& primary) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        primary();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return false;
}

// Derives the shapes from the icon size alone. For 44: the centre c is 22, the cross reaches p =
// 11 from it, and t = 18 and h = 22 put the triangle at (22,0), (4,33) and (40,33). The bar runs
// from (20,12) to (24,20), and the dot starts at 20 + 4 + 2 = 26. The std::max calls keep strokes
// at least 2 pixels wide and the question mark at least 10 points on small icons.
DialogIconGeometry dialog_icon_geometry(int icon_size) {
    DialogIconGeometry g;
    const int I = icon_size;
    g.size = I;
    g.c = floor_div(I, 2);
    g.p = round_half_even(I * 0.25);
    g.cross_width = std::max(2, round_half_even(I * 0.08));
    const int c = g.c;
    const int t = round_half_even(I * 0.4);
    const int h = round_half_even(t * 1.2);
    g.triangle = {QPoint(c, c - h), QPoint(c - t, c + floor_div(h, 2)), QPoint(c + t, c + floor_div(h, 2))};
    const int bw = std::max(2, round_half_even(I * 0.08));
    const int bh = round_half_even(I * 0.3);
    const int top = c - floor_div(bh, 2) - 4;
    const int bottom = c + floor_div(bh, 6) - 4;
    g.bar = QRect(QPoint(c - floor_div(bw, 2), top), QPoint(c + floor_div(bw, 2), bottom));
    const int d = std::max(2, round_half_even(I * 0.08));
    const int dot_top = bottom + d + 2;
    g.dot = QRect(QPoint(c - d, dot_top), QPoint(c + d, dot_top + 2 * d));
    g.question_points = std::max(10, round_half_even(I * 0.28));
    g.info_points = round_half_even(I * 0.5);
    return g;
}

int dialog_icon_size(double ui_scale) { return round_half_even(44.0 * ui_scale); }

// The width left for the message beside the icon: with a 44 pixel icon, 620 - 58 - 40 = 522. The
// minimum of 320 takes over once the icon is larger than 246 pixels.
int dialog_wrap_length(int icon_size) {
    return std::max(320, kDialogWidth - (icon_size + kIconGap) - 2 * kMarginX);
}

// For a main window at (100,100) of 1200 x 800 and a 620 x 200 dialog, x is 100 + 600 - 310 = 390
// and y is 100 + 200 + 60 = 360. Negative results become 0.
QPoint center_position(const QRect& main_geometry, int width, int height) {
    int x = main_geometry.x() + floor_div(main_geometry.width(), 2) - floor_div(width, 2);
    int y = main_geometry.y() + floor_div(main_geometry.height() - height, 3) + 60;
    return {std::max(0, x), std::max(0, y)};
}

// Without a main window the empty rectangle stands in for it, which puts the window near the
// screen origin: a 620 x 150 one goes to (0,10).
void center_window(QWidget* window, const QWidget* main_window, int width, int height) {
    if (window->layout()) window->layout()->activate();
    const QRect main_geometry = main_window ? main_window->geometry() : QRect();
    window->resize(width, height);
    window->move(center_position(main_geometry, width, height));
}

// Converts 10 points to pixels: 13 at 96 dpi, 20 at 144. A dpi of zero or less counts as 96, so
// the font size cannot collapse.
int dialog_button_pixel_size(double system_dpi) {
    const double dpi = system_dpi > 0 ? system_dpi : 96.0;
    return std::max(9, round_half_even(10.0 * dpi / 72.0));
}

void style_dialog_button(QPushButton* button, const Theme& theme, DialogButtonLook look) {
    const bool primary = look == DialogButtonLook::Primary;
    const QString bg = primary ? theme.hex(QStringLiteral("bg_accent")) : theme.hex(QStringLiteral("bg_selection"));
    const QString fg = primary ? QStringLiteral("#ffffff") : theme.hex(QStringLiteral("text_primary"));
    const QString active_bg = primary ? theme.hex(QStringLiteral("hover")) : QStringLiteral("#343A3F");
    const QString border = primary ? QStringLiteral("0px solid %1").arg(bg)
                                   : QStringLiteral("1px solid %1").arg(theme.hex(QStringLiteral("border")));
    button->setFont(Theme::make_font(Theme::ui_families(), dialog_button_pixel_size(theme.system_dpi()), primary));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; padding: 7px 14px; }"
                                         "QPushButton:hover, QPushButton:pressed { background: %4; color: %2; }")
                              .arg(bg, fg, border, active_bg));
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default by default, which lets Return press one of them.
    // Both settings are turned off so that ModalDialog::keyPressEvent() and take_dialog_key()
    // decide what Return does.
    button->setAutoDefault(false);
    button->setDefault(false);
}

// The geometry is worked out once here, which holds because the widget's size is fixed to the same
// value.
DialogIcon::DialogIcon(const Theme& theme, const QString& variant, int size, QWidget* parent)
    : QWidget(parent), variant_(variant), disc_(disc_color(theme, variant)), geometry_(dialog_icon_geometry(size)) {
    setFixedSize(size, size);
}

void DialogIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const DialogIconGeometry& g = geometry_;
    const int I = g.size;
    p.setBrush(disc_);
    p.drawEllipse(QRectF(2, 2, I - 4, I - 4));
    if (variant_ == u"error") {
        QPen pen(Qt::white, g.cross_width, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(g.c - g.p, g.c - g.p), QPointF(g.c + g.p, g.c + g.p));
        p.drawLine(QPointF(g.c + g.p, g.c - g.p), QPointF(g.c - g.p, g.c + g.p));
        return;
    }
    if (variant_ == u"warning") {
        p.setBrush(Qt::white);
        p.drawPolygon(g.triangle.data(), 3);
        // The exclamation mark takes the disc's colour, so it looks cut out of the white triangle.
        p.setBrush(disc_);
        // QRect::width() counts both edge pixels and would be one too large for these corner
        // pairs, so the extent is right minus left: 4 x 8 for a 44 pixel icon.
        p.drawRect(QRectF(g.bar.left(), g.bar.top(), g.bar.right() - g.bar.left(), g.bar.bottom() - g.bar.top()));
        p.drawEllipse(QRectF(g.dot.left(), g.dot.top(), g.dot.right() - g.dot.left(), g.dot.bottom() - g.dot.top()));
        return;
    }
    const bool question = variant_ == u"question";
    QFont font = Theme::make_point_font(Theme::ui_families(), question ? g.question_points : g.info_points, true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, question ? QStringLiteral("?") : QStringLiteral("i"));
}

ModalDialog::ModalDialog(QWidget* main_window, const Theme& theme, const QString& title,
                         const QString& message, const QString& variant, QList<DialogButton> buttons)
    : QDialog(main_window) {
    setObjectName(QStringLiteral("modal_dialog"));
    setWindowTitle(title);
    setModal(true);
    const QString bg = theme.hex(QStringLiteral("bg_secondary"));
    const int border = std::max(1, round_half_even(theme.ui_scale()));
    const int icon_size = dialog_icon_size(theme.ui_scale());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("dialog_frame"));
    // The selector names this one frame. A bare QFrame rule would also reach the labels and the
    // scroll area inside it, since both classes derive from QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#dialog_frame { background: %1; border: %2px solid #3B4045; }")
                             .arg(bg)
                             .arg(border));
    outer->addWidget(frame);

    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(kMarginX, kMarginY, kMarginX, kMarginY);
    content->setSpacing(kRowGap);

    auto* top = new QHBoxLayout();
    top->setSpacing(kIconGap);
    auto* icon = new DialogIcon(theme, variant, icon_size, frame);
    icon->setObjectName(QStringLiteral("dialog_icon"));
    auto* icon_box = new QVBoxLayout();
    icon_box->setContentsMargins(0, 2, 0, 0);
    icon_box->addWidget(icon);
    icon_box->addStretch(1);
    top->addLayout(icon_box);

    const int wrap = dialog_wrap_length(icon_size);
    // Made without a parent, because its place depends on the height measured below. Each branch
    // there gives it an owner: the scroll area through setWidget(), or the frame.
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("dialog_message"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(theme.font(QStringLiteral("body")));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 0;")
                             .arg(theme.hex(QStringLiteral("text_primary")), bg));
    label->setFixedWidth(wrap);

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    // A dialog with no buttons could not be answered, so an empty list gets one that returns true.
    // The list was passed by value, so the caller's copy stays unchanged.
    if (buttons.isEmpty()) buttons.append({QCoreApplication::translate("Dialogs", "确定"), true});
    for (int i = 0; i < buttons.size(); ++i) {
        // The last button is the primary one and sits at the far right, so callers choose the
        // emphasis by the order of the list.
        const bool primary = i == buttons.size() - 1;
        auto* button = new QPushButton(buttons[i].label, frame);
        style_dialog_button(button, theme, primary ? DialogButtonLook::Primary : DialogButtonLook::Secondary);
        // Copied for the lambda, which runs long after the constructor's button list is gone.
        const bool value = buttons[i].value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            answer_ = value;
            accept();
        });
        if (primary && i > 0) row->addSpacing(kPrimaryGap);
        row->addWidget(button);
        buttons_.append(button);
    }

    // Fit the message; one too tall for the height cap scrolls inside its cell.
    const int label_h = label->heightForWidth(wrap);
    int button_h = 0;
    for (QPushButton* b : buttons_) button_h = std::max(button_h, b->sizeHint().height());
    // The height taken by everything but the message row. With a 1 pixel border and 30 pixel
    // buttons it is 28 + 2 + 14 + 30 = 74. A 20 pixel message gives 74 + 46 = 120, raised to 150
    // by clamp_dialog_height(); a 600 pixel one gives 674, so it scrolls in 520 - 74 = 446 pixels.
    // The 2 added to the icon size is the top margin of its box.
    const int chrome = 2 * kMarginY + 2 * border + kRowGap + button_h;
    const int natural = chrome + std::max(icon_size + 2, label_h);
    if (natural > 520) {
        auto* scroll = new QScrollArea(frame);
        scroll->setObjectName(QStringLiteral("dialog_message_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: 0; }").arg(bg));
        scroll->viewport()->setStyleSheet(QStringLiteral("background: %1;").arg(bg));
        scroll->setWidget(label);
        scroll->setFixedWidth(wrap + 16);
        label->setFixedWidth(wrap);
        scroll->setFixedHeight(520 - chrome);
        top->addWidget(scroll, 1, Qt::AlignTop);
    } else {
        label->setParent(frame);
        top->addWidget(label, 1, Qt::AlignTop);
    }
    content->addLayout(top);
    content->addLayout(row);

    setFixedWidth(kDialogWidth);
    const int height = clamp_dialog_height(std::min(natural, 520));
    // Width and height are both fixed, so the user cannot resize the dialog and the measured
    // layout keeps holding. The same height goes to center_window() to place it.
    setFixedHeight(height);
    center_window(this, main_window, kDialogWidth, height);
}

// These keys must not reach QDialog, whose handler rejects on Escape and looks for a default
// button on Return. Keys not listed keep their usual handling.
void ModalDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();  // no keyboard shortcuts: only a click answers
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// The dialog lives until the end of this call, so its answer is read after exec() returns and
// before it is destroyed. An empty result means it was closed without a button.
std::optional<bool> show_modal_dialog(QWidget* main_window, const Theme& theme, const QString& title,
                                      const QString& message, const QString& variant,
                                      const QList<DialogButton>& buttons) {
    ModalDialog dialog(main_window, theme, title, message, variant, buttons);
    dialog.exec();
    return dialog.answer();
}

void show_error(QWidget* main_window, const Theme& theme, const QString& title, const QString& message) {
    show_modal_dialog(main_window, theme, title, message, QStringLiteral("error"), {{QCoreApplication::translate("Dialogs", "确定"), true}});
}

void show_warning(QWidget* main_window, const Theme& theme, const QString& title, const QString& message) {
    show_modal_dialog(main_window, theme, title, message, QStringLiteral("warning"), {{QCoreApplication::translate("Dialogs", "确定"), true}});
}

// The affirmative button comes last and so gets the primary look. Closing the dialog without an
// answer counts as no.
bool ask_yesno(QWidget* main_window, const Theme& theme, const QString& title, const QString& message) {
    const auto answer = show_modal_dialog(main_window, theme, title, message, QStringLiteral("question"),
                                          {{QCoreApplication::translate("Dialogs", "否"), false}, {QCoreApplication::translate("Dialogs", "是"), true}});
    return answer.value_or(false);
}

}  // namespace quillfern::ui
