// App list of 10,000 apps and 500 appended pages of 20 versions, through the real server.
#include "app/modern_design_installer.h"
#include "common/ui_thread.h"
#include "bench_program.h"
#include "bench_support.h"
#include "ui/list_views.h"
#include "ui/log_view.h"

#include <QtTest/QTest>

#include <numeric>
#include <QtWidgets/QApplication>

using namespace quillfern;
using json = nlohmann::json;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    QTemporaryDir data;
    {
        json apps = json::array();
        json versions = json::array();
        for (int v = 1; v <= 10000; ++v) {
            versions.push_back({{"id", 1000000 + v}, {"version", "1.0." + std::to_string(v)}, {"release_date", "2026-01-01"},
                                {"description", "基准测试版本 / bench build"}, {"files", {{"hap", "a.hap"}, {"hsp", "a.hsp"}}}});
        }
        apps.push_back({{"id", 1}, {"name", "Bench 1"}, {"bundle_name", "com.bench.one"}, {"main_ability", "EntryAbility"},
                        {"versions", versions}});
        for (int a = 2; a <= 10000; ++a) apps.push_back({{"id", a}, {"name", "应用 " + std::to_string(a)}, {"bundle_name", "com.bench.a"}});
        QFile f(data.filePath(QStringLiteral("catalogue.json")));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(json{{"apps", apps}}.dump()));
    }
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    QTemporaryDir home;
    bench::private_home(home, server.url());

    bench::ShownProgram program(home.filePath(QStringLiteral("app")));
    ModernDesignInstaller* controller = program.controller;
    bench::StallMonitor stalls;

    // Parse and populate 10,000 apps.
    QElapsedTimer timer;
    timer.start();
    const CatalogueResult list = fetch_app_list({server.url(), {}, 30000}, apps_url(server.url()));
    const double fetch_ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    controller->apps_config = list.document;
    controller->populate_app_list();
    const double populate_ms = timer.nsecsElapsed() / 1e6;
    bench::report("app_list_fetch_parse_10000", fetch_ms, "ms", QStringLiteral("HTTP + JSON on a worker-style call"));
    bench::report("app_list_populate_10000", populate_ms, "ms", QStringLiteral("%1 rows").arg(controller->app_tree->topLevelItemCount()));

    // 500 pages, one after another.
    QDeadlineTimer first_page(30000);
    while (!(controller->version_tree->topLevelItemCount() >= 20 && !controller->version_pager.loading()) && !first_page.hasExpired()) {
        QTest::qWait(10);
    }
    stalls.reset();
    std::vector<double> per_page;
    for (int page = 2; page <= 500; ++page) {
        timer.restart();
        controller->_load_next_versions_page();
        while (controller->version_pager.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        per_page.push_back(timer.nsecsElapsed() / 1e6);
    }
    auto average = [](auto from, auto to) { return std::accumulate(from, to, 0.0) / std::distance(from, to); };
    bench::report("version_page_first_50", average(per_page.begin(), per_page.begin() + 50), "ms/page",
                  QStringLiteral("request + append, rows 20..1000"));
    bench::report("version_page_last_50", average(per_page.end() - 50, per_page.end()), "ms/page",
                  QStringLiteral("request + append, rows 9000..10000"));
    bench::report("version_pages_longest_ui_stall", stalls.longest_ms(), "ms",
                  QStringLiteral("%1 rows").arg(controller->version_tree->topLevelItemCount()));
    // The table's own cost of one page of 20 rows: on a table of 10,000 rows and on an empty one.
    auto append_page = [&](ui::VersionTableView* table, int from) {
        QElapsedTimer t;
        t.start();
        for (int i = from; i < from + 20; ++i) {
            table->add_row(QStringLiteral("extra_%1").arg(i), {QStringLiteral("n"), QStringLiteral("v"), QStringLiteral("d"), QStringLiteral("x")}, i % 2);
        }
        QCoreApplication::processEvents();
        return t.nsecsElapsed() / 1e6;
    };
    const double on_full = append_page(controller->version_tree, 0);
    ui::Theme theme(96.0);
    QWidget holder;
    auto* fresh = new ui::VersionTableView(theme, &holder);
    holder.resize(600, 400);
    holder.show();
    if (!QTest::qWaitForWindowExposed(&holder)) qFatal("the table was never shown");
    const double on_empty = append_page(fresh, 0);
    bench::report("page_append_on_10000_rows", on_full, "ms", QStringLiteral("20 rows, table only"));
    bench::report("page_append_on_empty_table", on_empty, "ms", QStringLiteral("20 rows, table only"));
    bench::report("catalogue_peak_rss", bench::peak_rss_mib(), "MiB");
    UiThread::shutdown();
    return 0;
}
