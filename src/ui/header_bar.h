#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <future>
#include <optional>

namespace quillfern::ui {

class Theme;

// Scaled sizes of the header bar.
struct HeaderGeometry {
    int height = 70;        // H
    int logo = 40;          // L
    int segment_width = 240;   // W
    int segment_height = 32;   // Hs
    int radius = 12;        // r
    int half_height = 16;   // hr
    int right_offset = 2;
    int title_gap = 12;
};
HeaderGeometry header_geometry(double ui_scale);

// Inputs of one alignment pass, in screen pixels unless noted.
struct HeaderAlignmentInput {
    int control_right = 0;      // right edge of the control panel card
    int header_left = 0;
    int header_height = 70;
    QSize segment;
    QSize status;
    std::optional<int> left_section_right;  // right edge of the title block, when shown
    int header_width = 0;                   // 0: not known
    double ui_scale = 1.0;
};
struct HeaderAlignment {
    QPoint segment;  // header coordinates
    QPoint status;
    int status_width = 0;  // the status group's width: its own, or what is left left of the segments
};
HeaderAlignment compute_header_alignment(const HeaderAlignmentInput& in);
// The header's width at which the title block (ending `left_section_right` from the header's
// left edge), the status and the segments (aligned to a control panel `right_margin` from its
// right edge) all show whole, side by side.
int header_needed_width(int left_section_right, QSize status, QSize segment, double ui_scale, int right_margin);

// The fallback logo: an accent disc with a white diamond.
struct FallbackLogo {
    QRect disc;  // (x0, y0)-(x1, y1) as topLeft/bottomRight
    std::array<QPoint, 4> diamond;
};
FallbackLogo fallback_logo_geometry(int width, int height);

// The round logo of an icon file at width x height: its largest image made round. Null when
// the file is missing or unreadable. Safe on any thread.
QImage load_round_logo(const QString& ico_path, int width, int height);

// A round logo being made on a worker thread: start-up starts it before the window exists, so
// the decoding and resampling overlap the window's construction.
struct PendingLogo {
    QString ico_path;
    int size = 0;  // width and height
    std::shared_future<QImage> image;

    static PendingLogo start(const QString& ico_path, int size);
};

// The round logo of the title block, from logo.ico or drawn as the fallback.
class LogoWidget final : public QWidget {
    Q_OBJECT
public:
    LogoWidget(const Theme& theme, int size, QWidget* parent = nullptr);
    // draw_modern_icon: the icon's largest image made round, or the fallback when the file
    // is missing or unreadable. A pending logo of that file at this widget's size is used
    // instead of decoding the file again.
    void draw_from(const QString& ico_path, const PendingLogo* pending = nullptr);
    bool uses_fallback() const { return image_.isNull(); }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor accent_;
    QImage image_;
};

// The pill-shaped control with three segments; a segment's command runs on the press.
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const Theme& theme, const HeaderGeometry& geometry, std::array<QString, 3> labels,
                     std::array<std::function<void()>, 3> commands, QWidget* parent = nullptr);
    // Segment bounds x1, x2, x3.
    std::array<int, 3> bounds() const { return bounds_; }
    int highlighted() const { return highlighted_; }  // -1: none
    int segment_at(int x) const;
    // Each segment's tooltip; an empty one shows none.
    void set_tool_tips(std::array<QString, 3> tips) { tool_tips_ = std::move(tips); }
    // The segment the keyboard is on while the control has the focus.
    int focus_segment() const { return focus_segment_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HeaderGeometry geometry_;
    std::array<QString, 3> labels_;
    std::array<std::function<void()>, 3> commands_;
    std::array<int, 3> bounds_{};
    QColor pill_;
    QColor hover_;
    QColor text_;
    QFont font_;
    int highlighted_ = -1;
    int pointer_segment_ = -1;
    int focus_segment_ = 0;
    bool keyboard_focus_ = false;  // marked only when the keyboard brought the focus
    std::array<QString, 3> tool_tips_;
};

// A one-line label that ends in "…" when it gets less width than its text (the connection status
// in a narrow header); its tooltip then shows the whole text.
class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    bool elided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The 12 x 12 connection disc.
class StatusIndicator final : public QWidget {
    Q_OBJECT
public:
    StatusIndicator(const Theme& theme, QWidget* parent = nullptr);
    void set_disc(const QColor& color);
    void set_background(const QColor& color);
    QColor disc() const { return disc_; }
    QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor disc_;
    QColor background_;
};

}  // namespace quillfern::ui
