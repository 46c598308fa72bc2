// The settings file: loaded, saved and loaded again. What a save writes loads as the same
// settings, and saving those writes the same bytes.
#include "settings/settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

using namespace quillfern;

namespace {

const SettingsStore& store() {
    static QTemporaryDir dir;
    static const SettingsStore instance = [] {
        SettingsEnvironment environment;
        environment.os = OsKind::Other;
        const QString base = dir.path();
        environment.env = [base](const char* name) {
            if (qstrcmp(name, "XDG_CONFIG_HOME") == 0) return base + QStringLiteral("/config");
            if (qstrcmp(name, "XDG_DATA_HOME") == 0) return base + QStringLiteral("/data");
            return QString();
        };
        environment.home = base + QStringLiteral("/home");
        environment.app_dir = base + QStringLiteral("/app");
        return SettingsStore(environment, KeyStore(QStringLiteral("Quillfern-fuzz")));
    }();
    return instance;
}

void write(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(store().path()).absolutePath());
    QFile file(store().path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
}

// The key is left in the file (or for the credential store, which a fuzzer never asks), and no
// default download folder is looked for (it is made and write-tested: time spent on no parsing).
Settings load() {
    bool key_pending = false;
    return store().load([](const QString&) {}, &key_pending, DownloadDirDefault::Leave);
}

bool same(const Settings& a, const Settings& b) {
    return a.server_base_url == b.server_base_url && a.download_dir == b.download_dir && a.hdc_server == b.hdc_server &&
           a.selected_app_id == b.selected_app_id && a.selected_version_id == b.selected_version_id && a.language == b.language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    write(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const Settings first = load();
    store().check_initial_config([](const QString&) {});
    const QByteArray saved = store().contents_for(first);
    write(saved);
    const Settings second = load();
    if (!same(first, second)) std::abort();
    if (store().contents_for(second) != saved) std::abort();
    return 0;
}
