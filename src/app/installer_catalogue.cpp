// The controller's catalogue operations: the app list, the version pager and the detail pane.
#include "app/modern_design_installer.h"

#include "catalogue/http_client.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "ui/list_views.h"
#include "ui/workspace.h"

#include <QtWidgets/QPushButton>

#include <utility>

namespace quillfern {

// With no key set the table comes back empty, so a request carries no X-API-Key header at all
// instead of one with an empty value.
QHash<QString, QString> ModernDesignInstaller::_get_api_headers() const {
    QHash<QString, QString> headers;
    if (!api_key.isEmpty()) headers.insert(QStringLiteral("X-API-Key"), api_key);
    return headers;
}

CatalogueConnection ModernDesignInstaller::catalogue_connection(int timeout_ms) const {
    return {server_base_url, api_key, timeout_ms};
}

// --- app list -----------------------------------------------------------------------------

void ModernDesignInstaller::load_apps_list_async() {
    keep_choice_for_next_list();
    const QString url = apps_url(server_base_url);
    log(tr("🌐 获取应用列表: %1").arg(url_for_log(url)));
    show_toast(tr("应用加载中..."));
    // The address, key and URL are copied into the worker here, so it keeps the values from the
    // start of the load and never reads the controller's members off the UI thread. The guarded
    // pointer is tested only in the posted step, back on the UI thread.
    const CatalogueConnection connection = catalogue_connection();
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, connection, url] {
        const CatalogueResult result = fetch_app_list(connection, url);
        UiThread::post([self, result] {
            if (self) self->apply_app_list(result);
        });
    });
}

// A cancelled or failed answer returns before anything is replaced: the previous document, its
// generation and its rows stay in use.
void ModernDesignInstaller::apply_app_list(const CatalogueResult& result) {
    if (result.cancelled) return;  // the program is closing
    if (!result.ok) {
        log(tr("❌ 服务器连接失败: %1").arg(result.message));
        show_toast(tr("应用加载失败"));
        show_error(tr("错误"), result.message);
        return;
    }
    apps_config = result.document;
    // An AppRef pairs this generation with an index, so the same position in two lists never
    // compares equal: index 3 of generation 1 is not index 3 of generation 2. Version answers
    // asked for under the old list are dropped on that ground.
    ++apps_generation_;
    // The count is only for the log line. It stays 0 for a document of the wrong shape, which
    // populate_app_list then reports.
    int count = 0;
    if (apps_config->is_object()) {
        const auto apps = apps_config->find("apps");
        if (apps != apps_config->end() && apps->is_array()) count = static_cast<int>(apps->size());
    }
    log(tr("📱 已从服务器加载 %1 个应用").arg(count));
    show_toast(tr("应用加载完成"));
    populate_app_list();
}

// Rebuilds the rows and the search index from apps_config. A row's id is its array index as
// decimal text, which on_app_select turns back into a position, so ids and array order must stay
// in step. An entry without a name stops the loop with an error: the rows before it stay, and
// nothing is selected.
void ModernDesignInstaller::populate_app_list() {
    if (!apps_config || is_empty_value(*apps_config)) return;
    auto fail = [this](const QString& error) {
        log(tr("❌ 配置加载失败: %1").arg(error));
        show_error(tr("错误"), tr("配置加载失败: %1").arg(error));
    };
    app_tree->clear_rows();
    app_index_.clear();
    const json& document = *apps_config;
    if (!document.is_object() || !document.contains("apps")) return fail(QStringLiteral("'apps'"));
    const json& apps = document.at("apps");
    if (!apps.is_array()) return fail(tr("'apps' 不是数组"));
    app_index_.reserve(static_cast<int>(apps.size()));
    for (size_t i = 0; i < apps.size(); ++i) {
        const json& app = apps[i];
        if (!has_member(app, "name")) return fail(QStringLiteral("'name'"));
        // Added before the row, and for every entry whether the filter shows it or not, so that
        // position i in the index is entry i of the array and the holds() call below can already
        // ask about it.
        app_index_.add(app_search_fields(app));
        const int row = static_cast<int>(i);
        app_tree->add_row(QString::number(i), {u' ' + text_form(app.at("name"))}, i % 2 == 0, app_index_.holds(row, app_query_));
    }
    log(tr("🚀 应用列表已更新"));
    if (apps.empty()) return;
    // The first list after start selects the app chosen last time, when the catalogue still has it.
    if (choice_to_restore_) {
        // The member is emptied as it is read, so the remembered choice is tried once; a later
        // list does not apply it again unless it is set anew.
        const Choice choice = *std::exchange(choice_to_restore_, std::nullopt);
        if (const std::optional<int> index = find_app(apps, choice.app_id); index && app_tree->row(QString::number(*index))) {
            if (!choice.version_id.isEmpty()) {
                // Set before the row is selected, because on_app_select keeps a pending restore
                // only when it names the app being selected. The first page of versions then goes
                // to continue_restore.
                restoring_app_ = AppRef{apps_generation_, *index};
                restoring_version_ = choice.version_id;
            }
            if (app_tree->select_row(QString::number(*index))) {
                app_tree->scrollToItem(app_tree->row(QString::number(*index)), QAbstractItemView::PositionAtCenter);
                return;
            }
            // The row was not selected, so the pending restore must not survive into the fallback
            // below, which could pick the same index and be taken for it.
            restoring_app_.reset();
        }
    }
    // The first app, or the first one the filter shows.
    if (app_tree->topLevelItemCount() > 0) app_tree->select_row(app_tree->row_id(app_tree->topLevelItem(0)));
}

void ModernDesignInstaller::on_app_select() {
    app_select_timer_.stop();
    const QStringList selected = app_tree->selected_ids();
    if (selected.isEmpty()) return;
    // toInt gives 0 for text that is no number, and 0 is a valid index, so the flag is what keeps
    // a bad id from selecting the first app.
    bool is_number = false;
    const int index = selected.constFirst().toInt(&is_number);
    if (!is_number || index < 0 || !apps_config || !apps_config->is_object()) return;
    const auto apps = apps_config->find("apps");
    if (apps == apps_config->end() || !apps->is_array() || static_cast<size_t>(index) >= apps->size()) return;
    // A copy, so the chosen app stays readable after apps_config is replaced; current_app_ref_ is
    // what tells whether it still belongs to the present list.
    current_app = (*apps)[static_cast<size_t>(index)];
    current_app_ref_ = AppRef{apps_generation_, index};
    hidden_version_row_.clear();
    log(tr("📝 已选择: %1").arg(member_text(*current_app, "name")));
    if (restoring_app_ != current_app_ref_) restoring_app_.reset();
    update_control_center();
    load_version_list_async(true, 1, false);
    refresh_installed_versions();
    remember_choice();
}

void ModernDesignInstaller::update_control_center() {
    if (!current_app) return;
    // While an install job runs its button stays disabled: one job at a time.
    if (install_button && !install_running_) install_button->setEnabled(true);
    if (uninstall_button) uninstall_button->setEnabled(true);
}

// --- version pager ------------------------------------------------------------------------

void ModernDesignInstaller::load_version_list_async(bool select_first, int page, bool append) {
    if (!current_app) return;
    const json app_id = has_member(*current_app, "id") ? current_app->at("id") : json();
    // Asked before anything is cleared: when the pager grants no request, the listed versions stay
    // untouched. From here on the request's own page and append flag count, not the arguments.
    const std::optional<VersionPager::Request> request =
        version_pager.request(app_id, current_app_ref_.value_or(AppRef{}), select_first, page, append);
    if (!request) return;
    // A fresh list drops the rows, the pager's entries, the search index, the total and the
    // look-ahead together, since they all describe the same set of versions.
    if (!request->append) {
        hidden_version_row_.clear();
        version_tree->clear_rows();
        version_pager.clear_versions();
        version_index_.clear();
        versions_total_.clear();
        look_ahead_.reset();
        first_match_wanted_ = false;
        restart_new_build_clock();
    }
    const QString url = versions_url(server_base_url, text_form(app_id), request->page, VersionPager::kPageSize);
    log(tr("🌐 正在加载第 %1 页版本列表").arg(request->page));
    const CatalogueConnection connection = catalogue_connection();
    QPointer<ModernDesignInstaller> self(this);
    // Both travel with the request: the run tells an answer overtaken by a later request, the
    // AppRef one whose app or app list has changed.
    const std::optional<AppRef> app = current_app_ref_;
    const quint64 run = request->run;
    const int page_number = request->page;
    start_worker([self, connection, url, run, app, select_first, page_number] {
        const VersionsPageResult result = fetch_versions_page(connection, url, page_number);
        UiThread::post([self, run, app, select_first, result] {
            if (self) self->apply_versions_page(run, app, select_first, result);
        });
    });
    continue_version_search();
}

void ModernDesignInstaller::apply_versions_page(quint64 run, std::optional<AppRef> app, bool select_first,
                                                const VersionsPageResult& result) {
    if (!version_pager.is_current_run(run)) return;  // an earlier app's answer
    // Comes after the run check, so an overtaken answer is not counted as the current request's,
    // and before the next return, so the pager hears of the current answer even when its content
    // is dropped.
    version_pager.answer_arrived();
    if (!current_app_ref_ || current_app_ref_ != app || result.cancelled) return;  // the app list changed meanwhile, or closing
    if (!result.ok) {
        // Looking further by itself would meet the same failure page after page.
        look_ahead_.stop(version_pager.page());
        restoring_app_.reset();
        continue_version_search();
        log(tr("❌ 版本加载失败: %1").arg(result.message));
        show_error(tr("错误"), result.message);
        return;
    }
    const VersionPager::Applied applied = version_pager.apply(result.page);
    versions_total_ = applied.total;
    // The rows have to exist before they can be marked as installed or selected below.
    add_version_rows(applied.rows);
    mark_installed_rows();
    log(tr("📦 已加载第 %1 页，共 %2 个版本 (总计 %3/%4)")
            .arg(QString::number(result.page_number), QString::number(applied.count), QString::number(applied.loaded),
                 applied.total));
    // Two empty optionals compare equal, so the first test is needed to keep "no restore pending"
    // from counting as a match. A restore goes before the plain choice of the first version, which
    // would otherwise select a row and end it.
    if (restoring_app_ && restoring_app_ == current_app_ref_) {
        continue_restore();
    } else if (select_first && result.page_number == 1) {
        select_first_version();
    } else {
        select_first_match();
    }
    continue_version_search();
    // A page of versions listed already (pushed down by new builds put on top) adds no row, so
    // the view that asked for it does not change and would not ask again.
    if (applied.rows.empty() && result.page_number > 1) _on_version_tree_scroll();
}

void ModernDesignInstaller::_on_version_tree_scroll() {
    if (version_pager.loading() || !version_pager.has_more()) return;
    // While filtered, the few rows shown always reach the end: the look-ahead's limit holds.
    if (!version_query_.isEmpty() && !look_ahead_.allows(version_pager.page() + 1)) return;
    // The second fraction is where the view ends within the whole list: at 0.96 the next page is
    // requested, at 0.90 nothing happens.
    if (version_tree->vertical_fractions().second > 0.95) _load_next_versions_page();
}

void ModernDesignInstaller::_load_next_versions_page() {
    if (version_pager.loading() || !version_pager.has_more()) return;
    // Appending keeps the rows already listed, and passing false for select_first leaves the
    // user's selection alone when the page arrives.
    load_version_list_async(false, version_pager.page() + 1, true);
}

void ModernDesignInstaller::select_first_version() {
    // While a version filter is typed, the first version it shows (which may come with a later page).
    if (!version_query_.isEmpty()) {
        // Set before looking, so the wish outlasts a page without a match; selecting a version or
        // starting a fresh list clears it.
        first_match_wanted_ = true;
        select_first_match();
        return;
    }
    if (const std::optional<QString> row = version_pager.first_version_row()) version_tree->select_row(*row);
}

// An entry that is unknown, no object or without version text is ignored before any state changes,
// so a running restore and the details shown are left as they were.
void ModernDesignInstaller::on_version_select() {
    const QStringList selected = version_tree->selected_ids();
    if (selected.isEmpty()) return;
    const json* entry = version_pager.entry(selected.constFirst());
    if (!entry || !entry->is_object() || member_text(*entry, "version").isEmpty()) return;
    // A missing id becomes null: it is logged as None and no details are requested, yet the
    // buttons are updated and the choice is remembered.
    const json id = entry->contains("id") ? entry->at("id") : json();
    // A version picked while the remembered one is still looked for ends the search.
    restoring_app_.reset();
    hidden_version_row_.clear();
    first_match_wanted_ = false;
    log(QStringLiteral("📝 Selected version: %1 (version_id=%2)")
            .arg(member_text(*entry, "version"), id.is_null() ? QStringLiteral("None") : text_form(id)));
    if (!is_empty_value(id)) show_version_info_by_id(id);
    update_control_center();
    remember_choice();
}

// Returns only when the request is done, so the log is flushed beforehand and after each line to
// make progress visible during the wait.
std::optional<json> ModernDesignInstaller::get_version_info_by_id(const json& version_id) {
    flush_log();
    return fetch_version_info(catalogue_connection(), version_id, [this](const QString& line) {
        log(line);
        flush_log();
    });
}

void ModernDesignInstaller::show_version_info_by_id(const json& version_id) {
    if (!current_app || is_empty_value(version_id)) return;
    // Taken before the request and compared after it. If the user moves from index 0 to index 5
    // meanwhile, the references differ and the answer is dropped, so one app's version is never
    // shown under another's name.
    const std::optional<AppRef> app = current_app_ref_;
    const std::optional<json> info = get_version_info_by_id(version_id);
    // The request keeps painting and timers going; drop it if the app changed meanwhile.
    if (!info || !current_app || current_app_ref_ != app) return;
    shown_version_info_ = read_version(*info);
    app_info_text->setPlainText(version_detail_text(read_app(*current_app), *shown_version_info_));
}

}  // namespace quillfern
