// The controller's filters over the app list and the version table, the pager's look-ahead and
// the choice remembered between runs. The rules themselves live in catalogue_filter.
#include "app/modern_design_installer.h"

#include "settings/settings_store.h"
#include "ui/filter_field.h"
#include "ui/list_views.h"
#include "ui/workspace.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <utility>

namespace quillfern {
namespace {

// The choice is written this long after the last change: a quick run through the list (or a
// filter moving the selection) writes the file once.
constexpr int kChoiceSaveDelayMs = 800;
// How long typing in the app filter pauses before the app it moved to is chosen.
constexpr int kFilterSelectDelayMs = 150;

}  // namespace

// --- the fields ---------------------------------------------------------------------------

QWidget* ModernDesignInstaller::create_app_filter(QWidget* parent) {
    app_filter_ = new ui::FilterField(*theme_, tr("🔍 搜索应用"), parent);
    app_filter_->setObjectName(QStringLiteral("app_filter"));
    connect(app_filter_, &QLineEdit::textChanged, this, [this] { apply_app_filter(); });
    app_filter_->on_down = [this] { app_tree->setFocus(Qt::TabFocusReason); };
    return app_filter_;
}

QWidget* ModernDesignInstaller::create_version_filter(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("version_filter_row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    version_filter_ = new ui::FilterField(*theme_, tr("🔍 搜索版本"), row);
    version_filter_->setObjectName(QStringLiteral("version_filter"));
    connect(version_filter_, &QLineEdit::textChanged, this, [this] { apply_version_filter(); });
    // Into the table, on the first version shown when none is selected.
    version_filter_->on_down = [this] {
        version_tree->setFocus(Qt::TabFocusReason);
        if (version_tree->selected_ids().isEmpty() && version_tree->topLevelItemCount() > 0) {
            version_tree->select_row(version_tree->row_id(version_tree->topLevelItem(0)));
        }
    };
    layout->addWidget(version_filter_, 1);

    // How far the pager looked, while a filter is typed.
    version_search_note_ = new QLabel(row);
    version_search_note_->setObjectName(QStringLiteral("version_search_note"));
    version_search_note_->setTextFormat(Qt::PlainText);
    version_search_note_->setFont(theme_->font(QStringLiteral("small")));
    version_search_note_->setStyleSheet(QStringLiteral("color: %1;").arg(theme_->hex(QStringLiteral("text_secondary"))));
    version_search_note_->hide();
    layout->addWidget(version_search_note_);

    version_search_more_ = new QPushButton(tr("继续查找"), row);
    version_search_more_->setObjectName(QStringLiteral("version_search_more"));
    version_search_more_->setFont(theme_->font(QStringLiteral("small")));
    version_search_more_->setCursor(Qt::PointingHandCursor);
    version_search_more_->setFocusPolicy(Qt::TabFocus);
    version_search_more_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid transparent; padding: 2px 4px; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:focus { border-color: %1; }")
            .arg(theme_->hex(QStringLiteral("bg_accent"))));
    version_search_more_->hide();
    connect(version_search_more_, &QPushButton::clicked, this, [this] {
        look_ahead_.extend(version_pager.page());
        continue_version_search();
    });
    layout->addWidget(version_search_more_);
    return row;
}

// --- app filter ---------------------------------------------------------------------------

void ModernDesignInstaller::apply_app_filter() {
    const QString query = search_query(app_filter_->text());
    if (query == app_query_) return;
    app_query_ = query;
    std::optional<int> current;
    if (current_app_ref_ && current_app_ref_->list == apps_generation_) current = current_app_ref_->index;
    // The row the user sees selected: the current app, or one a keystroke before moved to.
    std::optional<int> selected = current;
    const QStringList selected_ids = app_tree->selected_ids();
    if (!selected_ids.isEmpty()) selected = selected_ids.constFirst().toInt();

    // Rows taken out and put back are not the user's selection changing.
    const QSignalBlocker quiet(app_tree.data());
    std::optional<int> target = selected;
    if (query.isEmpty()) {
        app_tree->show_all();
    } else {
        const std::vector<int> shown = app_index_.find(query);
        app_tree->show_only(shown);
        target = selection_after_filter(shown, selected, true);
    }
    if (target) app_tree->select_row(QString::number(*target));
    // Back in the whole list, the selected app stands amid its neighbours.
    if (target && query.isEmpty()) {
        app_tree->scrollToItem(app_tree->row(QString::number(*target)), QAbstractItemView::PositionAtCenter);
    }
    // Another app is chosen as a click would choose it (its versions load) once the typing
    // pauses, so quick typing neither waits for nor asks for every app it passes.
    if (target && target != current) {
        app_select_timer_.start(kFilterSelectDelayMs);
    } else {
        app_select_timer_.stop();
    }
}

// --- version filter and look-ahead --------------------------------------------------------

void ModernDesignInstaller::add_version_rows(const std::vector<VersionRow>& rows) {
    for (const VersionRow& row : rows) {
        version_index_.add(row.cells);
        version_tree->add_row(row.id, row.cells, row.even, version_index_.holds(version_index_.size() - 1, version_query_));
    }
}

void ModernDesignInstaller::apply_version_filter() {
    const QString query = search_query(version_filter_->text());
    if (query == version_query_) return;
    version_query_ = query;
    QStringList selected = version_tree->selected_ids();
    if (selected.isEmpty() && version_choice_hidden()) selected = {hidden_version_row_};
    {
        const QSignalBlocker quiet(version_tree.data());
        if (query.isEmpty()) {
            version_tree->show_all();
        } else {
            version_tree->show_only(version_index_.find(query));
        }
        // Selected rows that are still shown stay selected; a hidden one is no longer chosen.
        version_tree->select_rows(selected);
        if (query.isEmpty() && !selected.isEmpty()) {
            version_tree->scrollToItem(version_tree->row(selected.constFirst()), QAbstractItemView::PositionAtCenter);
        }
    }
    const bool still_selected = !version_tree->selected_ids().isEmpty();
    if (!selected.isEmpty() && !still_selected && !version_choice_hidden()) {
        hide_version_choice(selected.constFirst());
    } else if (still_selected && version_choice_hidden()) {
        show_version_choice_again();
    }
    select_first_match();
    continue_version_search();
}

void ModernDesignInstaller::select_first_match() {
    if (!first_match_wanted_ || version_tree->topLevelItemCount() == 0) return;
    first_match_wanted_ = false;
    version_tree->select_row(version_tree->row_id(version_tree->topLevelItem(0)));
}

void ModernDesignInstaller::look_further() {
    if (!version_pager.loading() && version_pager.has_more()) load_version_list_async(false, version_pager.page() + 1, true);
}

void ModernDesignInstaller::continue_version_search() {
    if (!version_search_note_) return;
    const bool filtering = !version_query_.isEmpty();
    version_search_note_->setVisible(filtering);
    if (!filtering) {
        version_search_more_->hide();
        return;
    }
    const int matches = version_tree->topLevelItemCount();
    VersionLookAhead::Next next = VersionLookAhead::Next::Found;
    if (current_app) {
        next = look_ahead_.next(matches >= VersionPager::kPageSize, version_pager.page(), version_pager.has_more());
        if (next == VersionLookAhead::Next::Load) look_further();
        if (version_pager.loading()) next = VersionLookAhead::Next::Load;
    }
    version_search_note_->setText(version_search_note(
        {matches, static_cast<int>(version_pager.current_versions().size()), versions_total_, version_pager.page(), next}));
    version_search_more_->setVisible(next == VersionLookAhead::Next::AtLimit);
}

// --- remembered choice --------------------------------------------------------------------

void ModernDesignInstaller::continue_restore() {
    const QString row = QStringLiteral("ver_%1").arg(restoring_version_);
    const json* entry = version_pager.entry(row);
    const bool found = entry && has_member(*entry, "id") && text_form(entry->at("id")) == restoring_version_;
    if (look_ahead_.next(found, version_pager.page(), version_pager.has_more()) == VersionLookAhead::Next::Load) {
        look_further();
        return;
    }
    restoring_app_.reset();
    if (found && version_tree->select_row(row)) {
        version_tree->scrollToItem(version_tree->row(row), QAbstractItemView::PositionAtCenter);
        return;
    }
    select_first_version();  // not in the pages looked through: the first version, as always
}

std::optional<ModernDesignInstaller::Choice> ModernDesignInstaller::current_choice() const {
    if (!current_app) return std::nullopt;
    Choice choice{member_text(*current_app, "id"), {}};
    QStringList selected = version_tree->selected_ids();
    if (selected.isEmpty() && version_choice_hidden()) selected = {hidden_version_row_};
    if (!selected.isEmpty()) {
        const json* entry = version_pager.entry(selected.constFirst());
        if (entry && has_member(*entry, "id") && !entry->at("id").is_null()) choice.version_id = text_form(entry->at("id"));
    }
    return choice;
}

void ModernDesignInstaller::remember_choice() {
    if (restoring_app_) return;
    const std::optional<Choice> choice = current_choice();
    if (!choice) return;
    choice_to_save_ = *choice;
    choice_save_timer_.start(kChoiceSaveDelayMs);
}

void ModernDesignInstaller::keep_choice_for_next_list() {
    // A choice still to be restored (the start's, or one kept before) is the one meant.
    if (choice_to_restore_) return;
    choice_to_restore_ = current_choice();
}

void ModernDesignInstaller::hide_version_choice(const QString& row) {
    hidden_version_row_ = row;
    hidden_pane_text_ = app_info_text->toPlainText();
    const json* entry = version_pager.entry(row);
    app_info_text->setPlainText(tr("所选版本 %1 不在搜索结果中，未选择版本。\n清除搜索可重新选中它，或另选一个版本。")
                                    .arg(entry ? member_text(*entry, "version") : QString()));
    if (install_button) install_button->setEnabled(false);
    if (install_all_button) install_all_button->setEnabled(false);
}

void ModernDesignInstaller::show_version_choice_again() {
    hidden_version_row_.clear();
    app_info_text->setPlainText(std::exchange(hidden_pane_text_, QString()));
    update_control_center();
    if (install_all_button && !install_running_) install_all_button->setEnabled(true);
}

void ModernDesignInstaller::save_choice(bool quiet) {
    choice_save_timer_.stop();
    if (choice_to_save_.app_id == remembered_.app_id && choice_to_save_.version_id == remembered_.version_id) return;
    QString error;
    const LogFn log_line = quiet ? LogFn() : LogFn([this](const QString& line) { log(line); });
    if (!settings_store_->save_choice(choice_to_save_.app_id, choice_to_save_.version_id, &error, log_line)) {
        if (!quiet) log(tr("⚠️ 无法记住当前选择: %1").arg(error));
        return;
    }
    remembered_ = choice_to_save_;
}

}  // namespace quillfern
