#include "device/shell_quote.h"

namespace quillfern {
namespace {

bool is_safe(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'+' ||
           u == u',' || u == u'-' || u == u'.' || u == u'/' || u == u':' || u == u'=' || u == u'_';
}

}  // namespace

QString shell_quote(const QString& value) {
    if (!value.isEmpty() && std::all_of(value.begin(), value.end(), is_safe)) return value;
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QStringList device_shell(const QStringList& words) { return {QStringLiteral("shell"), words.join(u' ')}; }

}  // namespace quillfern
