#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillfern {

// What a bug report says of the device, from its system parameters (`param get`).
struct DeviceFacts {
    QString model;            // const.product.model
    QString system_version;   // const.product.software.version
    QString api_level;        // const.ohos.apiversion
    QString error;            // why some or all of them are missing (empty when all came)
    bool device_gone = false;
    bool complete() const { return !model.isEmpty() && !system_version.isEmpty() && !api_level.isEmpty(); }
};

// The parameters in that order, asked in one device-shell command.
QStringList device_facts_keys();
QStringList device_facts_command();
// One line per parameter in the command's order: its value (param prints a blank after it), or
// param's failure line ("Get parameter "KEY" fail! errNum is:106!") for a key it lacks.
DeviceFacts read_device_facts(const HdcResult& result);
DeviceFacts query_device_facts(const HdcRunner& runner);

}  // namespace quillfern
