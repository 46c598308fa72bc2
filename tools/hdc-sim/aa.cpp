#include "sim.h"

namespace hdc_sim {

std::optional<int> run_aa(Sim& sim, DeviceSession& session, const QStringList& words) {
    json& installed = session.state["installed"];
    if (starts_with(words, {"aa", "force-stop"}) && words.size() == 3) {
        if (forced_step(sim, session, "force-stop")) return 0;
        if (installed.contains(words[2].toStdString())) {
            app_stopped(session, words[2]);
            sim.device_output(QStringLiteral("force stop process successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to force stop process.\nError Code:10106401  Error Message:kill process failed\n"));
        }
        return 0;
    }
    if (starts_with(words, {"aa", "start", "-a"}) && words.size() == 8 && words[4] == u"-b" && words[6] == u"-m") {
        if (forced_step(sim, session, "start")) return 0;
        const std::string bundle = words[5].toStdString();
        bool found = false;
        if (installed.contains(bundle)) {
            // A bundle put in place by a test without its modules has one entry module.
            const json entry = {{{"name", "entry"}, {"mainElement", installed[bundle].value("mainElement", "")}}};
            for (const json& m : installed[bundle].value("modules", entry)) {
                if (m.is_object() && m.value("mainElement", "") == words[3].toStdString() && m.value("name", "") == words[7].toStdString()) found = true;
            }
        }
        if (found) {
            installed[bundle]["starts"] = installed[bundle].value("starts", 0) + 1;
            sim.device_output(QStringLiteral("start ability successfully.\n"));
            // A start logs three lines, as the device lab's stand-in does. (The state's members
            // are kept in order, so `installed` is not to be used after `running` is added.)
            const QString code = QString::fromStdString(installed[bundle].value("versionCode", json(0)).dump());
            const QString module = words[7];
            const QString ability = words[3];
            const QString name = words[5];
            const qint32 pid = app_started(session, name);
            const QString domain = QStringLiteral("A00000");
            const QString tag = QStringLiteral("testTag");
            hilog_add(session.device, pid, 'I', domain, name, tag, QStringLiteral("Ability onCreate: %1/%2").arg(module, ability));
            hilog_add(session.device, pid, 'I', domain, name, tag, QStringLiteral("Ability onWindowStageCreate"));
            hilog_add(session.device, pid, 'W', domain, name, tag, QStringLiteral("versionCode %1 is running").arg(code));
            plan_fault(session, name, pid);
        } else {
            sim.device_output(QStringLiteral("error: failed to start ability.\nError Code:10104001  Error Message:The specified ability does not exist\n"));
        }
        return 0;
    }
    return std::nullopt;
}

}  // namespace hdc_sim
