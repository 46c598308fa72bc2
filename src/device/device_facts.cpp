/*
 * Asks for three system parameters in one device-shell call and sorts the answer into DeviceFacts.
 * The answer's lines are matched to fields by position alone, so the order in device_facts_keys
 * and that of the values array in read_device_facts must change together. Values that did arrive
 * are kept beside the error for those that did not.
 */
#include "device/device_facts.h"

#include "device/hdc_error.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>

namespace quillfern {

QStringList device_facts_keys() {
    return {QStringLiteral("const.product.model"), QStringLiteral("const.product.software.version"), QStringLiteral("const.ohos.apiversion")};
}

QStringList device_facts_command() {
    QStringList words;
    for (const QString& key : device_facts_keys()) {
        // The semicolon sticks to the previous key, giving "param get A; param get B" with none at
        // the end.
        if (!words.isEmpty()) words.last() += u';';
        words << QStringLiteral("param") << QStringLiteral("get") << key;
    }
    return device_shell(words);
}

DeviceFacts read_device_facts(const HdcResult& result) {
    DeviceFacts facts;
    // param's failure line holds no "error:", so the runner passes it as output; only hdc's own
    // failures (the device gone) end here.
    if (!result.success) {
        facts.error = result.output.trimmed();
        facts.device_gone = says_device_gone(result.output);
        return facts;
    }
    const QStringList lines = result.output.split(u'\n');
    QString* const values[] = {&facts.model, &facts.system_version, &facts.api_level};
    QStringList failures;
    for (qsizetype i = 0; i < 3; ++i) {
        // Past the last line value(i) is empty, so a short answer leaves the later fields empty
        // and complete() false.
        const QString line = lines.value(i).trimmed();
        if (line.startsWith(QStringLiteral("Get parameter"))) failures.append(line);
        else *values[i] = line;
    }
    // Tested first, since a blank answer would otherwise pass for a merely incomplete one and
    // device_gone would stay false.
    if (result.output.trimmed().isEmpty()) {
        facts.error = QCoreApplication::translate("DeviceFacts", "设备没有回答：与设备的连接可能已中断。");
        facts.device_gone = true;
    } else if (!failures.isEmpty()) {
        facts.error = failures.join(u'\n');
    } else if (!facts.complete()) {
        facts.error = QCoreApplication::translate("DeviceFacts", "设备没有给出全部参数");
    }
    return facts;
}

DeviceFacts query_device_facts(const HdcRunner& runner) { return read_device_facts(runner.run(device_facts_command(), false)); }

}  // namespace quillfern
