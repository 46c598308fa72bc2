#include "sim_support.h"

#include "core_support.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QDateTime>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QRegularExpression>

namespace quillfern::test {

using nlohmann::json;

SimDevices::SimDevices(const json& config) {
    QFile file(dir_.filePath(QStringLiteral("config.json")));
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(config.dump()));
    had_state_ = qEnvironmentVariableIsSet("HDC_SIM_STATE");
    old_state_ = qgetenv("HDC_SIM_STATE");
    qputenv("HDC_SIM_STATE", dir_.path().toUtf8());
}

SimDevices::~SimDevices() {
    end_readers();
    if (had_state_) qputenv("HDC_SIM_STATE", old_state_);
    else qunsetenv("HDC_SIM_STATE");
}

QString SimDevices::hdc() { return tool_path(QStringLiteral("hdc-sim")); }

QByteArray SimDevices::run(const QString& key, const QStringList& args) const {
    QProcess process;
    process.start(hdc(), key.isEmpty() ? args : QStringList{QStringLiteral("-t"), key} + args);
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

void SimDevices::put_bundle(const QString& key, const QString& bundle, int version_code, const QString& version_name) {
    // A first call makes the device's folder and state.
    run(key, {QStringLiteral("shell"), QStringLiteral("echo ready")});
    const QString path = sim_device_folder(dir_.path(), key) + QStringLiteral("/state.json");
    json state = this->state(key);
    state["installed"][bundle.toStdString()] = {{"versionCode", version_code},
                                                {"versionName", version_name.toStdString()},
                                                {"mainElement", "EntryAbility"},
                                                {"modules", {{{"name", "entry"}, {"type", "entry"}, {"mainElement", "EntryAbility"}}}}};
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(state.dump(2)));
}

void SimDevices::set_install_time(const QString& key, const QString& bundle, qint64 ms) const {
    json state = this->state(key);
    state["installed"][bundle.toStdString()]["installTime"] = ms;
    QFile file(sim_device_folder(dir_.path(), key) + QStringLiteral("/state.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(state.dump(2)));
}

void SimDevices::start_app(const QString& key, const QString& bundle) const {
    shell(key, QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(bundle));
}

void SimDevices::stop_app(const QString& key, const QString& bundle) const { shell(key, QStringLiteral("aa force-stop %1").arg(bundle)); }

json SimDevices::state(const QString& key) const {
    QFile file(sim_device_folder(dir_.path(), key) + QStringLiteral("/state.json"));
    if (!file.open(QIODevice::ReadOnly)) return json::object();
    const json state = json::parse(file.readAll().toStdString(), nullptr, false);
    return state.is_object() ? state : json::object();
}

void SimDevices::set_state(const QString& key, const json& state) const {
    QSaveFile file(sim_device_folder(dir_.path(), key) + QStringLiteral("/state.json"));
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(state.dump(2)));
    file.commit();
}

QString SimDevices::device_file(const QString& key, const QString& device_path) const {
    return sim_device_folder(dir_.path(), key) + QStringLiteral("/files/") + device_path;
}

void SimDevices::append_log_line(const QString& key, const QString& line) const {
    QFile file(sim_device_folder(dir_.path(), key) + QStringLiteral("/hilog.buf"));
    if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

QList<qint64> SimDevices::live_readers() const {
    QList<qint64> pids;
    for (QDirIterator it(dir_.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (QFileInfo(path).dir().dirName() != u"readers") continue;
        const qint64 pid = QFileInfo(path).fileName().toLongLong();
        if (pid > 0 && !process_gone(pid)) pids.append(pid);
    }
    return pids;
}

void SimDevices::end_readers() const {
    for (const qint64 pid : live_readers()) end_process(pid);
}

qint64 sim_clock_ms() { return QDateTime::currentMSecsSinceEpoch() + qgetenv("HDC_SIM_CLOCK_OFFSET_MS").toLongLong(); }

QString put_fault_log(const QString& folder, const QString& kind, const QString& bundle, qint64 ms, int padding) {
    const QDir samples(source_path(QStringLiteral("tests/data/faultlogs")));
    QFile in(samples.filePath(samples.entryList({kind + QStringLiteral("-*.log")}).value(0)));
    if (!in.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(in.readAll()).replace(QStringLiteral("com.quillfern.demo.weather"), bundle);
    text.replace(QRegularExpression(QStringLiteral("Timestamp:[^\n]*")),
                 QStringLiteral("Timestamp:") + QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    text += QString(padding, u'x');
    const QString name = QStringLiteral("%1-%2-20010608-%3.log").arg(kind, bundle).arg(ms);
    QDir().mkpath(folder);
    QFile out(QDir(folder).filePath(name));
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(text.toUtf8());
    return name;
}

QList<qint64> sim_processes(const QString& state_dir) {
    QList<qint64> pids;
#ifdef Q_OS_LINUX
    const QByteArray wanted = "HDC_SIM_STATE=" + state_dir.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || process_gone(pid)) continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile exe(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!exe.open(QIODevice::ReadOnly) || !exe.readAll().contains("hdc-sim")) continue;
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted)) pids.append(pid);
    }
#else
    Q_UNUSED(state_dir);
#endif
    return pids;
}

BundledSim::BundledSim() {
    QDir().mkpath(dir_.filePath(QStringLiteral("resources/hdc_x86")));
    QFile::copy(tool_path(QStringLiteral("hdc-sim")), path());
    env_ = std::make_unique<ScopedEnv>("HDC_SIM_STATE", dir_.filePath(QStringLiteral("state")).toUtf8());
    QDir().mkpath(dir_.filePath(QStringLiteral("state")));
}

void BundledSim::configure(const QByteArray& config) {
    QFile f(dir_.filePath(QStringLiteral("state/config.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(config);
}

json BundledSim::last_record() const {
    QFile f(dir_.filePath(QStringLiteral("state/log.jsonl")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return json::parse(lines.constLast().toStdString(), nullptr, false);
}

}  // namespace quillfern::test
