#include "sim.h"

namespace hdc_sim {
namespace {

// PIDs are handed out in turn, so a restarted app gets a new one, as on a device.
constexpr qint32 kFirstPid = 20011;

}  // namespace

qint32 app_started(DeviceSession& session, const QString& bundle) {
    const std::string name = bundle.toStdString();
    const json running = session.state.value("running", json::object());
    if (running.is_object() && running.contains(name)) return running[name].get<qint32>();
    const qint32 pid = session.state.value("next_pid", kFirstPid);
    // The state keeps its members in order (a vector): no reference into it survives an insert.
    session.state["next_pid"] = pid + 1;
    if (!session.state["running"].is_object()) session.state["running"] = json::object();
    session.state["running"][name] = pid;
    return pid;
}

void app_stopped(DeviceSession& session, const QString& bundle) {
    if (session.state.contains("running") && session.state["running"].is_object()) session.state["running"].erase(bundle.toStdString());
}

// toybox's pidof: the PIDs on one line; nothing, and status 1, when none runs.
std::optional<int> run_pidof(Sim& sim, DeviceSession& session, const QStringList& words) {
    if (words.value(0) != u"pidof") return std::nullopt;
    if (forced_step(sim, session, "pidof")) return 1;
    const json running = session.state.value("running", json::object());
    QStringList pids;
    for (const QString& name : words.mid(1)) {
        if (running.contains(name.toStdString())) pids.append(QString::number(running[name.toStdString()].get<qint32>()));
    }
    if (pids.isEmpty()) return 1;
    sim.device_output(pids.join(u' ') + u'\n');
    return 0;
}

}  // namespace hdc_sim
