#pragma once

#include <QtCore/QString>

namespace quillfern {

// format_hdc_error: turns an hdc failure text into what the user should read and do.
QString format_hdc_error(const QString& raw_text);

}  // namespace quillfern
