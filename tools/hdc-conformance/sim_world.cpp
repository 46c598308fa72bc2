#include "conformance.h"

#include "processes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <nlohmann/json.hpp>

// The simulator as a world: its devices and their faults are members of its state files.
namespace quillfern::conformance {

using json = nlohmann::ordered_json;

namespace {

json read_json_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return json::object();
    const QByteArray bytes = f.readAll();
    json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return value.is_object() ? value : json::object();
}

void write_json_file(const QString& path, const json& value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::fromStdString(value.dump(2)));
}

}  // namespace

SimWorld::SimWorld(QString hdc_sim, QString state_dir, int connect_fail_ms)
    : program_(std::move(hdc_sim)), state_dir_(std::move(state_dir)), connect_fail_ms_(connect_fail_ms) {}

QString SimWorld::key(int i) const { return QStringLiteral("127.0.0.1:%1").arg(19711 + i); }

QString SimWorld::udid(int i) const { return QStringLiteral("%1").arg(QString::number(0xA0 + i, 16).toUpper().repeated(32)); }

bool SimWorld::fresh(int devices) {
    QDir(state_dir_).removeRecursively();
    QDir().mkpath(state_dir_);
    devices_ = devices;
    json list = json::array();
    for (int i = 0; i < devices; ++i) {
        list.push_back({{"key", key(i).toStdString()}, {"connection", "TCP"}, {"name", "vm"}, {"udid", udid(i).toStdString()}});
    }
    write_json_file(QDir(state_dir_).filePath(QStringLiteral("config.json")), {{"devices", list}, {"connect_fail_ms", connect_fail_ms_}});
    return true;
}

QString SimWorld::device_state_file(int i) const {
    return QDir(state_dir_).filePath(QStringLiteral("devices/%1/state.json").arg(QString::fromLatin1(QUrl::toPercentEncoding(key(i)))));
}

void SimWorld::stop_device(int i) {
    json state = read_json_file(device_state_file(i));
    state["lost"] = true;
    write_json_file(device_state_file(i), state);
}

void SimWorld::restart_device(int i) {
    json state = read_json_file(device_state_file(i));
    state["lost"] = false;
    state["offline_until_tconn"] = true;
    write_json_file(device_state_file(i), state);
}

void SimWorld::arm(int i, const char* step) {
    const QString config_file = QDir(state_dir_).filePath(QStringLiteral("config.json"));
    json config = read_json_file(config_file);
    const json state = read_json_file(device_state_file(i));
    json& device = config["devices"][static_cast<size_t>(i)];
    if (std::string(step) == "send") {
        device["drop_during_send"] = state.value("drops", 0) + 1;
    } else {
        device["drop_during"][step] = state.value(std::string("drops_") + step, 0) + 1;
    }
    write_json_file(config_file, config);
}

void SimWorld::lose_during_next_send(int i) { arm(i, "send"); }

void SimWorld::lose_during_next_install(int i) { arm(i, "install"); }

Printed SimWorld::run(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HDC_SIM_STATE"), state_dir_);
    process.setProcessEnvironment(env);
    process.start(program_, args);
    process.waitForFinished(120000);
    return {process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode()};
}

Printed SimWorld::run_until(const QStringList& args, const QByteArray& until) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HDC_SIM_STATE"), state_dir_);
    process.setProcessEnvironment(env);
    return run_process_until(process, program_, args, until);
}

QList<qint64> SimWorld::live_readers(int i) const {
    QList<qint64> pids;
    const QDir folder(QFileInfo(device_state_file(i)).absoluteDir().filePath(QStringLiteral("readers")));
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (processes::alive(name.toLongLong())) pids.append(name.toLongLong());
    }
    return pids;
}

int SimWorld::hilog_readers(int i) { return static_cast<int>(live_readers(i).size()); }

void SimWorld::end_hilog_readers(int i) {
    for (const qint64 pid : live_readers(i)) processes::end(pid);
}

void SimWorld::fault_after_start(int i, double seconds, const QString& kind) {
    const QString config_file = QDir(state_dir_).filePath(QStringLiteral("config.json"));
    json config = read_json_file(config_file);
    config["devices"][static_cast<size_t>(i)]["crash_on_start"][kBundle.toStdString()] = {{"seconds", seconds}, {"kind", kind.toStdString()}};
    write_json_file(config_file, config);
}

QString SimWorld::fault_log(int i) const {
    const QDir folder(QFileInfo(device_state_file(i)).absoluteDir().filePath(QStringLiteral("files") + kFaults));
    return folder.entryList(QDir::Files, QDir::Name).value(0);
}

QString SimWorld::app_pid(int i) const {
    const json running = read_json_file(device_state_file(i)).value("running", json::object());
    const auto it = running.find(kBundle.toStdString());
    return it != running.end() && it->is_number_integer() ? QString::number(it->get<qint64>()) : QString();
}

}  // namespace quillfern::conformance
