/*
 * Answers the shell command `param get KEY` from a fixed table, leaving the session's state alone
 * once the forced step is checked. Empty optional means the words are another command, so the
 * shell tries its next handler.
 */
#include "sim.h"

namespace hdc_sim {

// `param get KEY`: the device lab's values, each followed by a blank as the real tool prints it.
std::optional<int> run_param(Sim& sim, DeviceSession& session, const QStringList& words) {
    if (words.value(0) != u"param") return std::nullopt;
    if (forced_step(sim, session, "param")) return 0;
    // Each entry must stay a pair starting with a string: only then does the nested list become a
    // JSON object that can be looked up by key.
    static const json kParameters = {
        {"const.product.model", "QLF-LAB0"},
        {"const.product.brand", "QuillfernLab"},
        {"const.product.name", "Quillfern Lab Phone"},
        {"const.product.software.version", "QLF-LAB0 5.0.0.100(SP1C00E100R4P1)"},
        {"const.ohos.apiversion", "12"},
        {"const.ohos.fullname", "OpenHarmony-5.0.0.100"},
        {"const.product.cpu.abilist", "arm64-v8a"},
        {"hilog.loggable.global", "I"},
    };
    if (words.size() >= 3 && words[1] == u"get") {
        const std::string key = words[2].toStdString();
        // An unknown key also ends with status 0, so `param get x && echo ok` still prints ok.
        if (kParameters.contains(key)) sim.device_output(qs(kParameters[key]) + QStringLiteral(" \n"));
        else sim.device_output(QStringLiteral("Get parameter \"%1\" fail! errNum is:106!\n").arg(words[2]));
    } else {
        sim.device_output(QStringLiteral("Command list:\n"));
    }
    return 0;
}

}  // namespace hdc_sim
