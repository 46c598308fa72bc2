#pragma once

#include <QtCore/QString>

namespace quillfern {

// format_hdc_error: turns an hdc failure text into what the user should read and do.
QString format_hdc_error(const QString& raw_text);

// Whether an hdc failure text says the device is not there (any more): not found, offline, not
// authorised, unknown to hdc, or no connection at all. The device list is stale after it.
bool says_device_gone(const QString& raw_text);

}  // namespace quillfern
