/*
 * Builds a four-app catalogue, serves it, and drives the program's window through installs against
 * it. serve() has to succeed before start(), because start() takes its base URL from the server
 * that serve() creates. The harness from start() then goes to pick() and install(), which click
 * the real widgets, and to device_commands(), which flattens the simulator's log into a list a
 * test can compare.
 */
#include "install_fixture.h"

#include "ui/list_views.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

namespace quillfern::test {

using nlohmann::json;

namespace {

const QString kSigner = QStringLiteral("demo-release-cert");

// An app whose versions carry real packages; `hsp_signers` gives each version's HSP signer.
json& add_app(CatalogueData& data, int id, const QString& bundle, const QStringList& hsp_signers) {
    json& app = data.add_app(id, QStringLiteral("App %1").arg(id));
    app["bundle_name"] = bundle.toStdString();
    for (int i = 0; i < hsp_signers.size(); ++i) {
        // Ids are id * 100 + i + 1 and names count up from 2.0.0, so app 1 gets 101 (2.0.0) and
        // 102 (2.0.1). start() waits for the first of these pairs by name and id.
        data.add_installable_version(app, id * 100 + i + 1, QStringLiteral("2.0.%1").arg(i), {20000, kSigner, hsp_signers[i]});
    }
    return app;
}

}  // namespace

bool InstallFixture::serve() {
    add_app(data_, 1, QStringLiteral("com.example.one"), {kSigner, QStringLiteral("other-cert")});
    add_app(data_, 2, QStringLiteral("com.x $(touch /tmp/pwned) 'q'"), {kSigner});
    json& three = add_app(data_, 3, QStringLiteral("com.example.three"), {kSigner, kSigner, kSigner});
    three["versions"][0]["deploy_path"] = "data\\local\\tmp\\three";
    three["versions"][1]["deploy_path"] = nullptr;
    // Replaces the 303 that add_app() worked out for this version.
    three["versions"][2]["id"] = 0;
    // One version per kind of device folder.
    json& four = add_app(data_, 4, QStringLiteral("com.example.four"), {kSigner, kSigner, kSigner, kSigner});
    four["versions"][0]["deploy_path"] = "/data/local/tmp/absolute";
    four["versions"][1]["deploy_path"] = "data/local/tmp/relative";
    four["versions"][2]["deploy_path"] = "data/local/tmp/trailing/";
    four["versions"][3]["deploy_path"] = "data/local/tmp/it's a folder";
    // The server is started on the saved file's path, so the edits above have to be made before
    // this save.
    data_.save();
    server_ = std::make_unique<CatalogueServer>(data_.path());
    return server_->running();
}

std::unique_ptr<AppHarness> InstallFixture::start(const QByteArray& device, std::optional<QString> download_dir) const {
    AppHarness::Options options;
    options.server_base_url = server_->base_url();
    options.device_config = device;
    options.download_dir = download_dir;
    auto h = std::make_unique<AppHarness>(options);
    h->app()->install_verify_delay_ms = 0;
    h->wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)"));
    return h;
}

void pick(AppHarness& h, int app_row, int version_row) {
    ModernDesignInstaller* app = h.app();
    if (app_row != 0) {
        QTest::mouseClick(app->app_tree->viewport(), Qt::LeftButton, {},
                          app->app_tree->visualItemRect(app->app_tree->topLevelItem(app_row)).center());
        // With version_row 2 this waits for at least three rows, since topLevelItem() is null for
        // a row not there yet. On a time-out the macro returns from pick(), and no version is
        // clicked.
        QTRY_VERIFY(app->version_tree->topLevelItemCount() > version_row);
    }
    QTest::mouseClick(app->version_tree->viewport(), Qt::LeftButton, {},
                      app->version_tree->visualItemRect(app->version_tree->topLevelItem(version_row)).center());
}

void install(AppHarness& h) {
    QTest::mouseClick(h.app()->install_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!h.app()->install_running(), 60000);
    // Keeps the event loop turning a moment longer, so events still queued when the job ends are
    // handled before the caller looks.
    QTest::qWait(20);
}

QStringList device_commands(const AppHarness& h) {
    QStringList commands;
    for (const json& r : h.device_log()) {
        if (r.contains("sent")) commands.append(QStringLiteral("file send ") + QString::fromStdString(r["sent"]["remote"].get<std::string>()));
        if (!r.contains("words")) continue;
        // A record without "commands" has its words wrapped in a list of one, so single calls and
        // grouped ones go through the same loop.
        for (const json& words : r.contains("commands") ? r["commands"] : json::array({r["words"]})) {
            QStringList command;
            for (const json& word : words) command.append(QString::fromStdString(word.get<std::string>()));
            // Compared word for word, so an echo of any other text stays in the list.
            if (command != QStringList{QStringLiteral("echo"), QStringLiteral("quillfern:part-end")}) commands.append(command.join(u' '));
        }
    }
    return commands;
}

}  // namespace quillfern::test
