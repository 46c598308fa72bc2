#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace quillfern::ui {

// The one dark look: scale factors, palette, font roles, list and button styles.
class Theme final {
public:
    // recorded_dpi: what start-up measured on the main window; measured_dpi: the toolkit's
    // pixels per inch on that window's screen, asked for only when nothing was recorded.
    explicit Theme(std::optional<double> recorded_dpi,
                   const std::function<std::optional<double>()>& measured_dpi = {});

    static double compute_ui_scale(std::optional<double> recorded_dpi);
    static double compute_system_dpi(std::optional<double> recorded_dpi,
                                     std::optional<double> measured_dpi);
    // Point size to pixel height at the given DPI: halves to even, at least 9.
    static int px(double points, double dpi);
    // List row height: max(28, round(40 x scale)); a scale of 0 counts as 1.0.
    static int row_height(double ui_scale);
    // Vertical padding of a list heading so it is at least a row tall.
    static int heading_padding(int row_height, int line_spacing);

    double ui_scale() const { return ui_scale_; }
    double system_dpi() const { return system_dpi_; }
    // A size at scale 1.0 multiplied by ui_scale, halves to even.
    int scaled(double size) const;

    QColor color(const QString& role) const;
    QString hex(const QString& role) const { return color(role).name(); }
    QFont font(const QString& role) const;
    const QHash<QString, QColor>& colors() const { return colors_; }
    const QHash<QString, QFont>& fonts() const { return fonts_; }

    int list_row_height() const { return row_height_; }
    int heading_vpad() const { return heading_vpad_; }
    QFont heading_font() const;  // "Segoe UI" 11 pt bold, in points

    // The palette of everything the program does not style itself (menus, file choosers).
    QPalette application_palette() const;

    // Style sheets of the themed widgets.
    QString list_style_sheet() const;
    QString text_area_style_sheet() const;

    // A filled, flat action button: white bold text on bg, hover colour while pointed at.
    QPushButton* create_modern_button(QWidget* parent, const QString& text,
                                      std::function<void()> command, const QString& bg_color,
                                      const QString& hover_color);
    // Recolours a button between its normal and hover colours as the pointer enters and leaves.
    void bind_button_hover(QPushButton* button, const QString& normal_color,
                           const QString& hover_color);

    // Families tried in order so Chinese text and emoji render where Segoe UI/Consolas are absent;
    // only the installed ones are named.
    static QStringList ui_families();
    static QStringList mono_families();
    // The wanted families that are installed, in order; all of them when none is.
    static QStringList installed_families(const QStringList& wanted, const QStringList& installed);
    static QFont make_font(const QStringList& families, int pixel_size, bool bold);
    static QFont make_point_font(const QStringList& families, double points, bool bold);

private:
    double ui_scale_ = 1.0;
    double system_dpi_ = 96.0;
    QHash<QString, QColor> colors_;
    QHash<QString, QFont> fonts_;
    int row_height_ = 40;
    int heading_vpad_ = 4;
    // Button style cache: one style sheet per (colour, hover colour, font) triple.
    QHash<QString, QString> dynamic_button_styles_;
};

// Paints a widget's background in one colour (its Window role).
void fill_background(QWidget* widget, const QColor& color);

}  // namespace quillfern::ui
