// The controller's look for new builds of the selected app: the clock, the check on a worker,
// the new versions put on top of the table with their mark, and the notice that selects one.
// Which versions count as new is decided in catalogue/new_builds.
#include "app/modern_design_installer.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "ui/filter_field.h"
#include "ui/list_views.h"

#include <QtCore/QSignalBlocker>

namespace quillfern {
namespace {

// How many pages one check reads while every version on them is new; beyond, the table is
// loaded afresh.
constexpr int kMaxNewBuildPages = 10;

QString version_text(const json& entry) {
    return member_text(entry, "version", member_text(entry, "version_no", member_text(entry, "id")));
}

}  // namespace

void ModernDesignInstaller::restart_new_build_clock() {
    ++new_build_generation_;
    const int interval = new_build_check_override_ms.value_or(new_build_check_minutes * 60 * 1000);
    if (!current_app || interval <= 0) {
        new_build_timer_.stop();
        return;
    }
    new_build_timer_.start(interval);
}

bool ModernDesignInstaller::new_build_check_allowed() const {
    // Hidden or minimised, nobody would see what it finds; a job or a page under way changes
    // the table itself.
    return current_app && current_app_ref_ && !install_running_ && !version_pager.loading() && !restoring_app_ && root &&
           root->isVisible() && !root->isMinimized();
}

void ModernDesignInstaller::check_new_builds() {
    if (new_build_check_running_ || !new_build_check_allowed()) return;
    const QSet<QString> listed = version_pager.listed_ids();
    if (listed.isEmpty()) return;  // nothing to be newer than
    new_build_check_running_ = true;
    const quint64 generation = new_build_generation_;
    const CatalogueConnection connection = catalogue_connection();
    const QString app_id = text_form(has_member(*current_app, "id") ? current_app->at("id") : json());
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, connection, app_id, listed, generation] {
        const NewBuildsResult result = find_new_builds(connection, app_id, listed, VersionPager::kPageSize, kMaxNewBuildPages);
        UiThread::post([self, generation, result] {
            if (self) self->apply_new_builds(generation, result);
        });
    });
}

void ModernDesignInstaller::apply_new_builds(quint64 generation, const NewBuildsResult& result) {
    new_build_check_running_ = false;
    // Another app or a reload meanwhile; or a job, a page or a hidden window since it was asked:
    // the next check asks again.
    if (result.cancelled || generation != new_build_generation_ || !new_build_check_allowed()) return;
    if (!result.ok) {
        // Every few minutes would fill the console: once, until a check works again.
        if (!std::exchange(new_build_failure_said_, true)) log(tr("⚠️ 新版本检查失败，将在下次检查时重试: %1").arg(result.message));
        return;
    }
    new_build_failure_said_ = false;
    if (result.entries.empty()) return;
    for (auto it = result.entries.rbegin(); it != result.entries.rend(); ++it) log(tr("🆕 新版本 %1 已发布").arg(version_text(*it)));
    const QString newest = version_text(result.entries.front());
    if (result.complete) {
        versions_total_ = text_form(result.total);
        add_new_builds(result.entries);
    } else {
        // More new builds than one check reads: the table starts over from the first page, the
        // selection kept as a refresh keeps it.
        if (const std::optional<Choice> choice = current_choice(); choice && !choice->version_id.isEmpty()) {
            restoring_app_ = current_app_ref_;
            restoring_version_ = choice->version_id;
        }
        load_version_list_async(true, 1, false);
    }
    // The newest is the first row once its page is there.
    const QString row = VersionPager::make_row(read_version(result.entries.front()), 0).id;
    QPointer<ModernDesignInstaller> self(this);
    show_toast(tr("🆕 新版本 %1 已发布").arg(newest), [self, table = new_build_generation_, row] {
        if (self) self->select_new_build(table, row);
    });
}

void ModernDesignInstaller::add_new_builds(const std::vector<json>& entries) {
    const std::vector<VersionRow> rows = version_pager.prepend(entries);
    std::vector<QStringList> fields;
    std::vector<ui::ListRow> list_rows;
    QStringList ids;
    for (const VersionRow& row : rows) fields.push_back(row.cells);
    version_index_.prepend(fields);
    for (size_t i = 0; i < rows.size(); ++i) {
        list_rows.push_back({rows[i].id, rows[i].cells, version_index_.holds(static_cast<int>(i), version_query_)});
        ids.append(rows[i].id);
    }
    {
        // Rows put on top are no change of the user's selection.
        const QSignalBlocker quiet(version_tree.data());
        version_tree->prepend_rows(list_rows);
    }
    version_tree->mark_new(ids);
    mark_installed_rows();
    continue_version_search();
}

void ModernDesignInstaller::select_new_build(quint64 generation, const QString& row) {
    // The notice outlived its table (another app, a refresh).
    if (generation != new_build_generation_ || row.isEmpty() || !version_tree->has_row(row)) return;
    // Asked for by name: a filter that hides it gives way.
    if (!version_tree->row_shown(row) && version_filter_) version_filter_->clear();
    version_tree->select_row(row);
}

}  // namespace quillfern
