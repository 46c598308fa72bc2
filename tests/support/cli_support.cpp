#include "cli_support.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <utility>

namespace quillfern::test {

using nlohmann::json;

namespace {
const QString kSignature = QStringLiteral("lab-cert");
}  // namespace

CliRunner::CliRunner(QString program) : program_(std::move(program)) {}

CliRunner::~CliRunner() {
    for (const QString& home : homes_) QDir(home).removeRecursively();
}

void CliRunner::start_catalogue() {
    CatalogueData& data = data_;
    data.add_app(1, QStringLiteral("长列表 Many"), 45);
    json& app = data.add_app(2, QStringLiteral("实验室 Lab"));
    app["bundle_name"] = "com.example.lab";
    for (int v = 1; v <= 2; ++v) data.add_installable_version(app, 200 + v, QStringLiteral("3.0.%1").arg(v), {4096, kSignature});
    data.save();
#ifndef Q_OS_WIN
    // A package under a folder whose name holds double quotes, where hdc would split it (no
    // Windows file system allows such a name).
    QVERIFY(QDir().mkpath(data.path() + QStringLiteral("/packages/say \"hi\"")));
    QVERIFY(QFile::copy(data.path() + QStringLiteral("/packages/201/entry-201.hap"), data.path() + QStringLiteral("/packages/say \"hi\"/entry.hap")));
#endif
    server_ = std::make_unique<CatalogueServer>(data.path());
    keyed_server_ = std::make_unique<CatalogueServer>(data.path(), QStringLiteral("s3cret-key"));
    QVERIFY(server_->running() && keyed_server_->running());
}

QProcessEnvironment CliRunner::environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const auto& [name, value] : PrivateFolders::variables(home)) env.insert(QString::fromLatin1(name), value);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // The program's own texts, whatever the machine's language; a test that wants another says so.
#ifdef Q_OS_WIN
    // Windows reads no variable for it: the interface language comes from the settings, else from
    // the system (English on an English Windows). A home's first settings name it.
    const QString settings = QDir(home).filePath(QStringLiteral("config/Quillfern/settings.json"));
    if (!QFileInfo::exists(settings) && QDir().mkpath(QFileInfo(settings).absolutePath())) {
        QFile file(settings);
        if (file.open(QIODevice::WriteOnly)) file.write(R"({"language": "zh"})");
    }
#else
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
#endif
    return env;
}

QString CliRunner::new_home() {
    QTemporaryDir fresh;
    fresh.setAutoRemove(false);
    homes_.push_back(fresh.path());
    return fresh.path();
}

void CliRunner::start(QProcess& process, QStringList args, const QByteArray& devices, const QProcessEnvironment& extra, bool again) {
    const QDir home(again ? homes_.back() : new_home());
    QDir().mkpath(home.filePath(QStringLiteral("devices")));
    QFile config(home.filePath(QStringLiteral("devices/config.json")));
    config.open(QIODevice::WriteOnly);
    config.write(devices);
    config.close();
    launch(process, std::move(args), home.path(), home.filePath(QStringLiteral("devices")), extra);
}

void CliRunner::start(QProcess& process, QStringList args, const SimDevices& sim, const QProcessEnvironment& extra) {
    launch(process, std::move(args), new_home(), sim.state_dir(), extra);
}

void CliRunner::launch(QProcess& process, QStringList args, const QString& home, const QString& devices, const QProcessEnvironment& extra) {
    args.replaceInStrings(QStringLiteral("{server}"), server_->base_url());
    args.replaceInStrings(QStringLiteral("{keyed}"), keyed_server_->base_url());
    args.replaceInStrings(QStringLiteral("{downloads}"), QDir(home).filePath(QStringLiteral("downloads")));
    args.replaceInStrings(QStringLiteral("{packages}"), data_.path() + QStringLiteral("/packages"));
    // No launch check unless the test asks for one: a suite's many installs would each wait for it.
    if ((args.contains(QStringLiteral("install")) || args.contains(QStringLiteral("install-local"))) && !args.contains(QStringLiteral("--launch-check"))) {
        args << QStringLiteral("--launch-check") << QStringLiteral("0");
    }
    args.prepend(tool_path(QStringLiteral("hdc-sim")));
    args.prepend(QStringLiteral("--hdc"));

    QProcessEnvironment env = environment(home);
    env.insert(QStringLiteral("HDC_SIM_STATE"), devices);
    env.remove(QStringLiteral("QUILLFERN_API_KEY"));
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(program_, args);
    last_home_devices_ = devices;
}

Run CliRunner::finish(QProcess& process) {
    Run result;
    if (!process.waitForFinished(120000)) return result;
    result.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    result.document = json::parse(result.out.toStdString(), nullptr, false);
    return result;
}

Run CliRunner::run(const QStringList& args, const QByteArray& devices, const QProcessEnvironment& extra) {
    QProcess process;
    start(process, args, devices, extra);
    return finish(process);
}

Run CliRunner::run(const QStringList& args, const SimDevices& sim, const QProcessEnvironment& extra) {
    QProcess process;
    start(process, args, sim, extra);
    return finish(process);
}

Run CliRunner::run_again(const QStringList& args, const QByteArray& devices) {
    QProcess process;
    start(process, args, devices, {}, true);
    return finish(process);
}

std::optional<Run> CliRunner::interrupt(QProcess& process, const QString& reached) {
    process.waitForStarted(10000);
    QString err;
    QDeadlineTimer deadline(30000);
    while (!err.contains(reached) && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    if (!err.contains(reached)) return Run{-1, {}, {}, err};
    QTest::qWait(300);  // into the step: the request sent, the child started
    if (!test::interrupt(process.processId())) return std::nullopt;
    Run result = finish(process);
    result.err = err + result.err;
    return result;
}

int CliRunner::starts_on(const QString& key, const char* bundle) const {
    QFile f(sim_device_folder(last_home_devices_, key) + QStringLiteral("/state.json"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const json state = json::parse(f.readAll().toStdString(), nullptr, false);
    return state["installed"].contains(bundle) ? state["installed"][bundle].value("starts", 0) : 0;
}

}  // namespace quillfern::test
