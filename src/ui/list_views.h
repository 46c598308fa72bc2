#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QTreeWidget>

#include <array>
#include <functional>
#include <vector>

class QFrame;
class QLabel;

namespace quillfern::ui {

class Theme;
class ModernScrollBar;

// A row to put into a list: its id, its cells, and whether a filter in force shows it.
struct ListRow {
    QString id;
    QStringList cells;
    bool shown = true;
};

// A list view with row ids, the "even"/"odd" stripes, the theme's rows and a themed scroll bar,
// all held in `container()`, which the caller places.
//
// Rows can be filtered: only some of them are shown, striped by their place among the shown
// rows, while the others are kept aside out of the view (so a filter over thousands of rows
// costs one removal and one insertion, not a change per row).
class StripedListView : public QTreeWidget {
    Q_OBJECT
public:
    StripedListView(const Theme& theme, QWidget* parent);
    ~StripedListView() override;

    QWidget* container() const { return container_; }
    ModernScrollBar* scroll_bar() const { return scroll_bar_; }

    void clear_rows();
    // Appends a row; false when a row with this id exists already. While the rows are filtered,
    // a row that is not `shown` is kept aside.
    bool add_row(const QString& id, const QStringList& cells, bool even, bool shown = true);
    // Puts rows before the first one, in this order (ids present already are skipped). They take
    // the stripes on upwards, so the rows below keep theirs, and the rows in view stay in view
    // unless the view is at the top, where the new rows are to be seen.
    void prepend_rows(const std::vector<ListRow>& rows);
    bool has_row(const QString& id) const { return rows_.contains(id); }
    // Whether the row is in the view now (not kept aside by a filter).
    bool row_shown(const QString& id) const;
    // Every row added since the last clear, shown or not.
    int row_count() const { return static_cast<int>(items_.size()); }

    // Shows only the rows at these positions (valid positions in the order the rows were
    // added, ascending).
    void show_only(const std::vector<int>& positions);
    // Shows every row again, with the stripes it was added with.
    void show_all();
    bool filtered() const { return filtered_; }
    // The quiet line shown in the list while a filter leaves no row.
    void set_no_match_text(const QString& text);
    QLabel* no_match_label() const { return no_match_; }

    // Selects a shown row (raising the selection signal like a click) and scrolls it into view.
    bool select_row(const QString& id);
    // Selects the shown rows among these (the first becomes the current row).
    void select_rows(const QStringList& ids);
    void deselect_all();
    QStringList selected_ids() const;
    QString row_id(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* row(const QString& id) const { return rows_.value(id); }
    int row_height() const { return row_height_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

    QWidget* container_ = nullptr;
    QList<Qt::Alignment> cell_alignment_;
    ModernScrollBar* scroll_bar_ = nullptr;

private:
    void paint_stripe(size_t position, bool even);
    void update_no_match();

    QHash<QString, QTreeWidgetItem*> rows_;
    // All rows in the order they were added, with the stripe each was given and the one it shows.
    std::vector<QTreeWidgetItem*> items_;
    std::vector<char> given_even_;
    std::vector<char> shown_even_;
    bool filtered_ = false;
    std::vector<int> shown_;  // while filtered
    QLabel* no_match_ = nullptr;
    QColor even_;
    QColor odd_;
    int row_height_ = 40;
};

// Small text under a list, a heading and beside it one line or several, which takes its room
// from the list instead of asking the window for more: its size hint has no height, its minimum
// is what its text needs. The list shows a row or two less while it is there; the panels around
// keep their sizes.
class ListFootnote final : public QWidget {
public:
    ListFootnote(const Theme& theme, const QString& heading, QWidget* parent);
    void set_text(const QString& text);
    QLabel* heading() const { return heading_; }
    QLabel* text() const { return text_; }
    // As it reads: the heading, a blank and the lines.
    QString shown_text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
};

// The app list: one column, no heading; once a row is selected, exactly one row stays selected.
class AppListView final : public StripedListView {
    Q_OBJECT
public:
    AppListView(const Theme& theme, QWidget* parent);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void resizeEvent(QResizeEvent* event) override;
};

// The version table with its column separators and near-end report.
class VersionTableView final : public StripedListView {
    Q_OBJECT
public:
    VersionTableView(const Theme& theme, QWidget* parent);

    // Called whenever the view changes and its lower edge lies beyond 0.95 of the content.
    std::function<void()> on_near_end;

    // First and last visible fractions of the vertical range (0..1).
    std::pair<double, double> vertical_fractions() const;
    const std::array<QFrame*, 3>& column_separators() const { return separators_; }

    // Marks the rows of the versions the devices hold (row id -> the tooltip naming the devices):
    // "📱" before the number and the row in the success colour. Replaces the earlier marks.
    void mark_rows(const QHash<QString, QString>& marks);
    QStringList marked_rows() const { return marked_; }
    static QString mark_prefix() { return QStringLiteral("📱 "); }
    // Marks the rows of versions that came while the table was shown: "🆕" before the version
    // and the row in bold. The mark stays with its row.
    void mark_new(const QStringList& row_ids);
    bool marked_new(const QString& row_id) const;
    static QString new_mark_prefix() { return QStringLiteral("🆕 "); }
    void update_column_separators();
    // As wide as its headings, at least: a column never cuts its heading.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void schedule_view_report();
    void report_view();
    void fit_columns();

    std::array<QFrame*, 3> separators_{};
    QColor separator_color_;
    QColor mark_color_;
    QStringList marked_;
    QTimer view_report_;
    // Each column's share of the width; every column stretches with the table.
    std::array<double, 4> column_shares_{};
    bool fitting_ = false;
};

}  // namespace quillfern::ui
