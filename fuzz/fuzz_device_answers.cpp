// What a device answers to the program's questions, read by their readers: `bm dump -n` (is the
// bundle there, which version), `pidof` (is the app running, its PID) and `param get` (the
// device's model, system and API level). Whatever the bytes, as a run that succeeded and as
// one that failed:
// - a failed run is never an installed bundle, a running app or a parameter;
// - "installed" only under bm's "BUNDLE:" heading and with no failure in the answer, and then the
//   version held is the catalogue version of that name and code;
// - "running" only with a positive PID that is the answer's first word;
// - a parameter is one line of the answer, never param's failure line, and all three together
//   are exactly an answer without a reason.
#include "device/app_log.h"
#include "device/device_facts.h"
#include "device/hdc_runner.h"
#include "device/installed_version.h"

#include <cstdlib>

using namespace quillfern;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_dump(const QString& printed) {
    const InstalledVersion failed = read_bundle_dump({false, printed});
    check(failed.state != InstalledVersion::State::Installed);
    const InstalledVersion read = read_bundle_dump({true, printed});
    check(read.state != InstalledVersion::State::NotInstalled);
    check(!read.text().isEmpty());
    if (read.state != InstalledVersion::State::Installed) {
        check(read.version_name.isEmpty() && read.version_code == -1);
        check(!is_same_version(read, read.version_name, read.version_code));
        return;
    }
    const QString low = printed.toLower();
    check(!low.contains(QStringLiteral("[fail]")) && !low.contains(QStringLiteral("error:")));
    const QString heading = printed.trimmed().section(u'\n', 0, 0).trimmed();
    check(heading.endsWith(u':') && !heading.contains(u' '));
    if (read.version_code >= 0 || !read.version_name.isEmpty()) check(is_same_version(read, read.version_name, read.version_code));
    const std::vector<CatalogueVersion> versions{{read.version_name, QString::number(read.version_code)}, {QStringLiteral("0"), {}}};
    for (const int at : versions_held(read, versions)) check(at >= 0 && at < static_cast<int>(versions.size()));
}

void check_pidof(const QString& printed) {
    check(read_pidof({false, printed}).state == AppProcess::State::Unknown);
    const AppProcess read = read_pidof({true, printed});
    check((read.state == AppProcess::State::Unknown) == !read.error.isEmpty());
    if (read.state != AppProcess::State::Running) {
        check(read.pid == -1);
        return;
    }
    const QString text = printed.trimmed();
    check(read.pid > 0 && !text.contains(u'\n'));
    check(text.section(u' ', 0, 0).toInt() == read.pid);
}

void check_facts(const QString& printed) {
    const DeviceFacts failed = read_device_facts({false, printed});
    check(failed.model.isEmpty() && failed.system_version.isEmpty() && failed.api_level.isEmpty());
    const DeviceFacts read = read_device_facts({true, printed});
    check(read.complete() == read.error.isEmpty());
    const QStringList lines = printed.split(u'\n');
    const QString* const values[] = {&read.model, &read.system_version, &read.api_level};
    for (int i = 0; i < 3; ++i) {
        if (values[i]->isEmpty()) continue;
        check(*values[i] == lines.value(i).trimmed());
        check(!values[i]->startsWith(QStringLiteral("Get parameter")));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString printed = decode_output(bytes);
    check_dump(printed);
    check_pidof(printed);
    check_facts(printed);
    return 0;
}
