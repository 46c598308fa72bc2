#pragma once

#include <QtCore/QString>

namespace quillfern {

// format_hdc_error: turns an hdc failure text into what the user should read and do.
QString format_hdc_error(const QString& raw_text);

// hdc itself failed to list the devices (its server out of reach, its own [Fail] line, a hang,
// a crash): what failed, in the user's words, hdc's own line and what to do about it. The
// no-device texts are only for a listing that is really empty.
struct HdcFailure {
    QString what;
    QString said;    // hdc's own words
    QString advice;
    QString text() const;      // for a dialog
    QString one_line() const;  // for a log line or the command line
};
// `error` is what hdc (or the runner) said; `server` the hdc server in use (empty: the local one).
HdcFailure explain_hdc_failure(const QString& error, const QString& server);

// The log line for one of several hdc servers that gave no listing while the others did.
QString unanswered_server_line(const QString& server, const QString& error);

// Whether an hdc failure text says the device is not there (any more): not found, offline, not
// authorised, unknown to hdc, or no connection at all. The device list is stale after it.
bool says_device_gone(const QString& raw_text);

}  // namespace quillfern
