#include "sim.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QThread>

namespace hdc_sim {

QString g_state_dir;
QString g_server_dir;
QLockFile* g_lock = nullptr;

const char* const kDefaultKey = "FMR0223C13000649";
const char* const kDefaultUdid = "6A1F3B2C9D8E7F60514233241506F7E8A9B0C1D2E3F405162738495A6B7C8D9E";

qint64 now_ms() {
    static const qint64 offset = qgetenv("HDC_SIM_CLOCK_OFFSET_MS").toLongLong();
    return QDateTime::currentMSecsSinceEpoch() + offset;
}

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(now_ms()); }

// A writer (another invocation, a test) truncates a file and then writes it, and the listing and a
// device's key are read without the device's lock: a file that is there but does not parse is
// read again for a moment before it counts as broken.
json read_json(const QString& path, json fallback) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return fallback;
        const QByteArray bytes = f.readAll();
        json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!value.is_discarded()) return value;
        f.close();
        QThread::msleep(2);
    }
    return fallback;
}

void write_json(const QString& path, const json& value) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::fromStdString(value.dump(2)));
}

QString qs(const json& value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

std::vector<Device> read_devices(const json& config, bool unlisted) {
    json defaults = config;
    defaults.erase("devices");
    defaults.erase("server");
    defaults.erase("servers");
    const json list = config.contains("devices") ? config["devices"] : json::array({kDefaultKey});
    std::vector<Device> devices;
    for (const json& entry : list) {
        Device d;
        d.config = defaults;
        if (entry.is_string()) {
            d.key = qs(entry);
        } else if (entry.is_object()) {
            d.key = qs(entry.value("key", json()));
            for (auto& [k, v] : entry.items()) d.config[k] = v;
            if (entry.contains("state")) d.state = qs(entry["state"]);
            if (entry.contains("connection")) d.connection = qs(entry["connection"]);
            if (entry.contains("name")) d.name = qs(entry["name"]);
        }
        if (d.config.value("unauthorized", false) && !(entry.is_object() && entry.contains("state"))) {
            d.state = QStringLiteral("Unauthorized");
        }
        // A device lost in the middle of a command stays away (listed as Offline) until it is
        // plugged in again: "lost" cleared in its state.json. A TCP device whose daemon came
        // back ("offline_until_tconn") stays Offline until `tconn` reaches it again.
        if (!d.key.isEmpty()) {
            const json state = read_json(QDir(d.folder()).filePath(QStringLiteral("state.json")), json::object());
            if (state.value("lost", false)) d.state = QStringLiteral("Offline");
            else if (state.value("offline_until_tconn", false) && d.state == u"Connected") d.state = QStringLiteral("Offline");
            else if (now_ms() < state.value("handshake_until_ms", qint64(0)) && d.state == u"Connected") d.state = QStringLiteral("Offline");
            d.lost = state.value("lost", false) || (entry.is_object() && entry.contains("state") && d.state == u"Offline");
            d.tconn_first = d.config.value("tconn_first", false) && !state.value("tconned", false);
        }
        if (!d.key.isEmpty() && (unlisted || !d.tconn_first)) devices.push_back(d);
    }
    return devices;
}

[[noreturn]] void hang_forever() {
    std::fflush(stdout);
    if (g_lock) g_lock->unlock();  // other invocations still get through
    QFile pid(QDir(g_state_dir).filePath(QStringLiteral("hung.pid")));  // for tests to check
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate)) pid.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    pid.close();
    for (;;) QThread::sleep(3600);
}

namespace {

QString state_path(const Device& device) { return QDir(device.folder()).filePath(QStringLiteral("state.json")); }

// bm's work that was still under way when an earlier client went: done once its time is up.
void apply_pending(json& state) {
    if (!state.contains("pending") || now_ms() < state["pending"].value("finishes_at", qint64(0))) return;
    const json change = state["pending"];
    state.erase("pending");
    const std::string bundle = change.value("bundle", "");
    if (change["entry"].is_null()) state["installed"].erase(bundle);
    else state["installed"][bundle] = change["entry"];
}

}  // namespace

void wait_unlocked(DeviceSession& session, int ms) {
    write_json(state_path(session.device), session.state);
    session.lock->unlock();
    g_lock = nullptr;
    QThread::msleep(static_cast<unsigned long>(ms) + 1);
    session.lock->tryLock(60000);
    g_lock = session.lock.get();
    session.state = read_json(state_path(session.device), json::object());
    if (!session.state.contains("installed")) session.state["installed"] = json::object();
    apply_pending(session.state);
    apply_due_faults(session);
}

void finish_later(Sim& sim, DeviceSession& session, const std::string& bundle, const json& entry, int ms, const QString& said) {
    session.state["pending"] = {{"finishes_at", now_ms() + ms}, {"bundle", bundle}, {"entry", entry}};
    // Other invocations (a `bm dump` asking meanwhile) get through while bm works.
    wait_unlocked(session, ms);
    sim.device_output(said);
}

std::unique_ptr<DeviceSession> open_session(const Device& device) {
    auto session = std::make_unique<DeviceSession>();
    session->device = device;
    QDir().mkpath(device.folder());
    // One invocation at a time changes a device; devices run side by side.
    session->lock = std::make_unique<QLockFile>(QDir(device.folder()).filePath(QStringLiteral(".lock")));
    session->lock->setStaleLockTime(0);
    if (!session->lock->tryLock(60000)) return nullptr;
    g_lock = session->lock.get();
    // A device starts like a real one: data/local/tmp exists, nothing below it.
    QDir().mkpath(QDir(session->files_root()).filePath(QStringLiteral("data/local/tmp")));
    session->state = read_json(state_path(device), json::object());
    if (!session->state.contains("installed")) session->state["installed"] = json::object();
    apply_pending(session->state);
    apply_due_faults(*session);
    return session;
}

void close_session(DeviceSession& session) {
    write_json(QDir(session.device.folder()).filePath(QStringLiteral("state.json")), session.state);
    session.lock->unlock();
    g_lock = nullptr;
}

bool forced_step(Sim& sim, DeviceSession& session, const char* step) {
    if (session.hangs(step)) {
        flush_output(sim);  // what earlier parts of the call printed has reached the client, as from a device
        hang_forever();
    }
    if (session.drops_during(step)) {
        sim.lost = true;
        sim.record["dropped"] = step;
        return true;
    }
    if (auto text = session.forced_failure(step)) {
        sim.device_output(*text + u'\n');
        return true;
    }
    return false;
}

bool starts_with(const QStringList& words, std::initializer_list<const char*> head) {
    if (words.size() < static_cast<qsizetype>(head.size())) return false;
    int i = 0;
    for (const char* h : head) {
        if (words[i++] != QLatin1String(h)) return false;
    }
    return true;
}

}  // namespace hdc_sim
