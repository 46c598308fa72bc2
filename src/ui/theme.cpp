#include "ui/theme.h"

#include "common/numbers.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace quillfern::ui {
namespace {

struct FontRole {
    const char* name;
    bool mono;
    double points;
    bool bold;
};

constexpr FontRole kFontRoles[] = {
    {"title", false, 22, true},  {"subtitle", false, 16, true}, {"heading", false, 14, true},
    {"body", false, 11, false},  {"small", false, 9, false},    {"mono", true, 10, false},
    {"button", false, 12, true},
};

}  // namespace

Theme::Theme(std::optional<double> recorded_dpi,
             const std::function<std::optional<double>()>& measured_dpi) {
    ui_scale_ = compute_ui_scale(recorded_dpi);
    std::optional<double> measured;
    if (!(recorded_dpi && *recorded_dpi != 0.0) && measured_dpi) measured = measured_dpi();
    system_dpi_ = compute_system_dpi(recorded_dpi, measured);

    const std::pair<const char*, const char*> palette[] = {
        {"bg_primary", "#0B0F13"},   {"bg_secondary", "#15191C"}, {"bg_card", "#1C2126"},
        {"bg_accent", "#3A86B8"},    {"bg_selection", "#2A2F33"}, {"bg_success", "#00BA7C"},
        {"bg_warning", "#F7931A"},   {"bg_danger", "#F4212E"},    {"text_primary", "#E7E9EA"},
        {"text_secondary", "#71767B"}, {"text_muted", "#536471"}, {"border", "#2F3336"},
        {"hover", "#2F6F98"},        {"shadow", "#000000"},
    };
    for (const auto& [role, hex] : palette) colors_.insert(QString::fromLatin1(role), QColor(QString::fromLatin1(hex)));

    for (const FontRole& role : kFontRoles) {
        const int pixels = px(role.points, system_dpi_);
        fonts_.insert(QString::fromLatin1(role.name),
                      make_font(role.mono ? mono_families() : ui_families(), pixels, role.bold));
    }

    row_height_ = row_height(ui_scale_);
    const QFontMetrics metrics(heading_font());
    heading_vpad_ = heading_padding(row_height_, metrics.lineSpacing());
}

double Theme::compute_ui_scale(std::optional<double> recorded_dpi) {
    if (!recorded_dpi || *recorded_dpi == 0.0 || !std::isfinite(*recorded_dpi)) return 1.0;
    return *recorded_dpi / 96.0;
}

double Theme::compute_system_dpi(std::optional<double> recorded_dpi,
                                 std::optional<double> measured_dpi) {
    if (recorded_dpi && *recorded_dpi != 0.0) return *recorded_dpi;
    if (measured_dpi && *measured_dpi > 0.0) return *measured_dpi;
    return 96.0;
}

int Theme::px(double points, double dpi) {
    const double pixels = points * (dpi / 72.0);
    if (!std::isfinite(pixels)) return static_cast<int>(points);
    return std::max(9, round_half_even(pixels));
}

int Theme::row_height(double ui_scale) {
    const double scale = ui_scale == 0.0 ? 1.0 : ui_scale;
    return std::max(28, round_half_even(40.0 * scale));
}

int Theme::heading_padding(int row_height, int line_spacing) {
    if (line_spacing <= 0) return 4;
    return std::max(0, static_cast<int>(std::ceil((row_height - line_spacing) / 2.0)));
}

int Theme::scaled(double size) const { return round_half_even(size * ui_scale_); }

QColor Theme::color(const QString& role) const { return colors_.value(role, QColor(Qt::white)); }

QFont Theme::font(const QString& role) const { return fonts_.value(role, make_point_font(ui_families(), 10, false)); }

QFont Theme::heading_font() const { return make_point_font(ui_families(), 11, true); }

QStringList Theme::installed_families(const QStringList& wanted, const QStringList& installed) {
    QStringList found;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) found.append(family);
    }
    return found.isEmpty() ? wanted : found;
}

namespace {

// Windows draws no bitmap-only colour face such as Noto Color Emoji: its GDI finds no outlines
// in one, and Qt's engine then reads outline metrics that are not there (a crash under Wine,
// which sees the host's fonts).
QStringList colour_emoji_families() {
#ifdef Q_OS_WIN
    return {QStringLiteral("Segoe UI Emoji")};
#else
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};
#endif
}

// The colour face where there is one, then the program's own outlines of every pictograph its
// texts use (resources/fonts): what the colour face lacks (🧾 and 🧹 before Windows 10 1809, all
// of them where there is none) is drawn from those at the text's size by every font engine,
// instead of Qt's fallback finding a box, nothing, or a bitmap face at its full size.
QStringList pictograph_families() {
    static const QString own = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/quillfern-pictographs.ttf"));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QStringList families = colour_emoji_families();
    if (!own.isEmpty()) families.append(own);
    return families;
}

QStringList narrowed(const QStringList& wanted) {
    const QStringList listed = wanted + pictograph_families();  // registers the program's face first
    return Theme::installed_families(listed, QFontDatabase::families());
}

}  // namespace

// No black-and-white symbol face is named (Symbola was, where no colour face is): the program's
// own face draws the pictographs, and Symbola's deeper lines moved the panel's buttons by a pixel
// while the spinner's braille came from it. Each list is narrowed to the installed families once:
// Qt looks a missing family up again (a fontconfig substitution, match and sort) for every size
// and weight that names it, and what it finds for one stands in no differently than the next
// listed family that is present.
QStringList Theme::ui_families() {
    static const QStringList families =
        narrowed({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                  QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC")});
    return families;
}

// Chinese text in the console takes the window's CJK face: its ideographs and full-width signs
// are the same glyphs as in the monospaced CJK face (one collection, shared outlines and widths),
// and one face of the collection is opened instead of two.
QStringList Theme::mono_families() {
    static const QStringList families =
        narrowed({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans CJK SC"),
                  QStringLiteral("Menlo"), QStringLiteral("Microsoft YaHei")});
    return families;
}

QFont Theme::make_font(const QStringList& families, int pixel_size, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(std::max(1, pixel_size));
    font.setBold(bold);
    return font;
}

QFont Theme::make_point_font(const QStringList& families, double points, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QPalette Theme::application_palette() const {
    QPalette pal;
    pal.setColor(QPalette::Window, color(QStringLiteral("bg_secondary")));
    pal.setColor(QPalette::WindowText, color(QStringLiteral("text_primary")));
    pal.setColor(QPalette::Base, color(QStringLiteral("bg_primary")));
    pal.setColor(QPalette::AlternateBase, color(QStringLiteral("bg_card")));
    pal.setColor(QPalette::Text, color(QStringLiteral("text_primary")));
    pal.setColor(QPalette::Button, color(QStringLiteral("bg_selection")));
    pal.setColor(QPalette::ButtonText, color(QStringLiteral("text_primary")));
    pal.setColor(QPalette::Highlight, color(QStringLiteral("hover")));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, color(QStringLiteral("bg_card")));
    pal.setColor(QPalette::ToolTipText, color(QStringLiteral("text_primary")));
    pal.setColor(QPalette::PlaceholderText, color(QStringLiteral("text_secondary")));
    pal.setColor(QPalette::Disabled, QPalette::Text, color(QStringLiteral("text_muted")));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, color(QStringLiteral("text_muted")));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, color(QStringLiteral("text_muted")));
    return pal;
}

QString Theme::list_style_sheet() const {
    return QStringLiteral(
               // No rule for every ::item: with one, Qt paints all items from it and the
               // rows' own stripe backgrounds never show.
               "QTreeView { background: %1; color: %2; border: 0; outline: 0; }"
               "QTreeView::item:selected { background: %3; color: %2; }"
               "QHeaderView { background: %4; border: 0; }"
               "QHeaderView::section { background: %4; color: %2; border: 0;"
               " padding: %5px 6px %5px 6px; }"
               "QHeaderView::section:hover { background: %4; color: %2; }")
        .arg(hex(QStringLiteral("bg_card")), hex(QStringLiteral("text_primary")),
             hex(QStringLiteral("bg_selection")), hex(QStringLiteral("bg_secondary")))
        .arg(heading_vpad_);
}

QString Theme::text_area_style_sheet() const {
    return QStringLiteral(
               "QTextEdit { background: #0F1419; color: %1; border: 0; padding: 0;"
               " selection-background-color: %2; }")
        .arg(hex(QStringLiteral("text_primary")), hex(QStringLiteral("hover")));
}

QPushButton* Theme::create_modern_button(QWidget* parent, const QString& text,
                                         std::function<void()> command, const QString& bg_color,
                                         const QString& hover_color) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font(QStringLiteral("button")));
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab (a click leaves the focus where it was) and marked by a ring when it has it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    bind_button_hover(button, bg_color, hover_color);
    if (command) QObject::connect(button, &QPushButton::clicked, button, [command] { command(); });
    return button;
}

void Theme::bind_button_hover(QPushButton* button, const QString& normal_color,
                              const QString& hover_color) {
    const QString key = normal_color + u'|' + hover_color + u'|' + font(QStringLiteral("button")).toString();
    auto it = dynamic_button_styles_.find(key);
    if (it == dynamic_button_styles_.end()) {
        const QString sheet =
            QStringLiteral(
                "QPushButton { background: %1; color: white; border: 0; padding: 12px 15px; }"
                "QPushButton:hover, QPushButton:pressed { background: %2; color: white; }"
                "QPushButton:disabled { background: %1; color: rgba(255, 255, 255, 140); }"
                "QPushButton:focus { border: 2px solid rgba(255, 255, 255, 200); padding: 10px 13px; }")
                .arg(normal_color, hover_color);
        it = dynamic_button_styles_.insert(key, sheet);
    }
    button->setStyleSheet(*it);
}

void fill_background(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
}

}  // namespace quillfern::ui
