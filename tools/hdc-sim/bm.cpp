#include "sim.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <zip.h>

#include "package_writer.h"

#include <numeric>
#include <set>

namespace hdc_sim {
namespace {

struct Package {
    bool ok = false;
    QString error;
    json module;
    QString signature;
};

Package read_package(const QString& path) {
    Package p;
    const QString parse_failed = QStringLiteral("code:9568267\nerror: install parse unexpected.");
    int code = 0;
    zip_t* archive = zip_open(quillfern::tools::zip_file_name(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        p.error = parse_failed;
        return p;
    }
    auto read_entry = [archive](const char* name) -> std::optional<QByteArray> {
        zip_stat_t st;
        if (zip_stat(archive, name, 0, &st) != 0) return std::nullopt;
        zip_file_t* file = zip_fopen(archive, name, 0);
        if (!file) return std::nullopt;
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        const zip_int64_t n = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        if (n < 0) return std::nullopt;
        bytes.resize(static_cast<qsizetype>(n));
        return bytes;
    };
    const auto module = read_entry("module.json");
    const auto signature = read_entry("META-INF/signature.txt");
    zip_close(archive);
    if (!module) {
        p.error = parse_failed;
        return p;
    }
    p.module = json::parse(module->constBegin(), module->constEnd(), nullptr, false);
    if (p.module.is_discarded() || !p.module.is_object()) {
        p.error = parse_failed;
        return p;
    }
    if (!signature) {
        p.error = QStringLiteral("code:9568320\nerror: no signature file.");
        return p;
    }
    p.signature = QString::fromUtf8(signature->trimmed());
    p.ok = true;
    return p;
}

const QStringList kSystemBundles = {QStringLiteral("com.ohos.launcher"), QStringLiteral("com.ohos.settings"),
                                    QStringLiteral("com.ohos.systemui")};

}  // namespace

std::optional<int> run_bm(Sim& sim, DeviceSession& session, const QStringList& words) {
    json& installed = session.state["installed"];
    if (starts_with(words, {"bm", "get", "--udid"})) {
        if (forced_step(sim, session, "udid")) return 0;
        sim.device_output(QStringLiteral("udid of current device is :\n%1\n").arg(qs(session.device.config.value("udid", json(kDefaultUdid)))));
        return 0;
    }
    if (starts_with(words, {"bm", "uninstall", "-n"}) && words.size() == 4) {
        if (forced_step(sim, session, "uninstall")) return 0;
        const QString done = QStringLiteral("uninstall bundle successfully.\n");
        if (installed.contains(words[3].toStdString()) && session.slow_ms("uninstall") > 0) {
            app_stopped(session, words[3]);
            finish_later(sim, session, words[3].toStdString(), nullptr, session.slow_ms("uninstall"), done);
        } else if (installed.erase(words[3].toStdString()) > 0) {
            app_stopped(session, words[3]);
            sim.device_output(done);
        } else {
            sim.device_output(QStringLiteral("error: failed to uninstall bundle.\ncode:9568386\nerror: uninstall missing installed bundle.\n"));
        }
        return 0;
    }
    if (starts_with(words, {"bm", "install"})) {
        if (forced_step(sim, session, "install")) return 0;
        QStringList paths;
        for (qsizetype i = 2; i + 1 < words.size(); i += 2) {
            if (words[i] == u"-p") paths.append(words[i + 1]);
        }
        auto refuse = [&](const QString& why) {
            sim.device_output(QStringLiteral("error: failed to install bundle.\n%1\n").arg(why));
            return 0;
        };
        const QString path_invalid = QStringLiteral("code:9568269\nerror: install file path invalid.");
        // A folder stands for the packages in it, as bm reads it.
        QStringList files;
        for (const QString& remote : paths) {
            const QString local = host_path(session, remote);
            if (QFileInfo(local).isDir()) {
                for (const QString& name : QDir(local).entryList({QStringLiteral("*.hap"), QStringLiteral("*.hsp")}, QDir::Files, QDir::Name)) {
                    files.append(local + u'/' + name);
                }
            } else {
                files.append(local);
            }
        }
        if (files.isEmpty()) return refuse(path_invalid);
        std::vector<Package> packages;
        for (const QString& local : files) {
            if (!QFileInfo(local).isFile()) return refuse(path_invalid);
            Package p = read_package(local);
            if (!p.ok) return refuse(p.error);
            packages.push_back(p);
        }
        std::set<std::string> names;
        for (const Package& p : packages) names.insert(p.module["app"].value("bundleName", ""));
        if (names.size() != 1) return refuse(QStringLiteral("code:9568271\nerror: install bundle name not same."));
        const std::string bundle = *names.begin();
        const json& app = packages.front().module["app"];
        const int version_code = app.value("versionCode", 0);
        if (installed.contains(bundle) && version_code < installed[bundle].value("versionCode", 0)) {
            return refuse(QStringLiteral("code:9568263\nerror: install version downgrade."));
        }
        // Every package of an install and the installed bundle carry one certificate.
        const QString signature = packages.front().signature;
        for (const Package& p : packages) {
            if (p.signature != signature) return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        }
        if (installed.contains(bundle) && installed[bundle]["signature"] != signature.toStdString()) {
            return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        }
        json modules = json::array();
        json installed_files = json::array();  // the package files this install took, in order
        for (const QString& local : files) installed_files.push_back(QFileInfo(local).fileName().toStdString());
        std::string main_element;
        for (const Package& p : packages) {
            const json& module = p.module["module"];
            modules.push_back({{"name", module.value("name", "")}, {"type", module.value("type", "")}, {"mainElement", module.value("mainElement", "")}});
            if (module.value("type", "") == "entry") main_element = module.value("mainElement", "");
        }
        const int starts = installed.contains(bundle) ? installed[bundle].value("starts", 0) : 0;
        const json entry{{"signature", signature.toStdString()},
                         {"versionCode", version_code},
                         {"versionName", app.value("versionName", "")},
                         {"mainElement", main_element},
                         {"modules", modules},
                         {"files", installed_files},
                         {"installTime", now_ms()},
                         {"starts", starts}};
        const QString done = QStringLiteral("install bundle successfully.\n");
        if (session.slow_ms("install") > 0) {
            finish_later(sim, session, bundle, entry, session.slow_ms("install"), done);
        } else {
            installed[bundle] = entry;
            sim.device_output(done);
        }
        return 0;
    }
    if (starts_with(words, {"bm", "dump", "-n"}) && words.size() == 4) {
        if (forced_step(sim, session, "dump")) return 0;
        const std::string bundle = words[3].toStdString();
        if (!installed.contains(bundle)) {
            sim.device_output(QStringLiteral("error: failed to get information and the parameters may be wrong.\n"));
            return 0;
        }
        const json& b = installed[bundle];
        json module_infos = json::array();
        json module_names = json::array();
        for (const json& m : b.value("modules", json::array())) {
            if (!m.is_object()) continue;
            const std::string name = m.value("name", "");
            const std::string main = m.value("mainElement", "");
            json abilities = json::array();
            if (!main.empty()) abilities.push_back({{"name", main}, {"bundleName", bundle}, {"moduleName", name}});
            module_infos.push_back({{"name", name}, {"moduleName", name}, {"mainAbility", main}, {"abilityInfos", abilities}});
            module_names.push_back(name);
        }
        const json info = {{"appId", bundle + "_BFakeAppId="},
                           {"compatibleVersion", 12},
                           {"hapModuleInfos", module_infos},
                           {"hapModuleNames", module_names},
                           {"installTime", b.value("installTime", qint64(0))},
                           {"name", bundle},
                           {"applicationInfo",
                            {{"bundleName", bundle}, {"name", bundle}, {"versionCode", b["versionCode"]}, {"versionName", b["versionName"]}, {"debug", true}}},
                           {"targetVersion", 12},
                           {"uid", 20010000 + static_cast<int>(std::accumulate(bundle.begin(), bundle.end(), 0u) % 1000)},
                           {"versionCode", b["versionCode"]},
                           {"versionName", b["versionName"]}};
        sim.device_output(QString::fromStdString(bundle) + QStringLiteral(":\n") + QString::fromStdString(info.dump(4)) + u'\n');
        return 0;
    }
    if (starts_with(words, {"bm", "dump", "-a"})) {
        if (forced_step(sim, session, "dump-a")) return 0;
        QString listing = QStringLiteral("ID: 100:\n");
        for (const QString& b : kSystemBundles) listing += u'\t' + b + u'\n';
        std::set<std::string> bundles;  // in name order, as bm lists them
        for (auto it = installed.begin(); it != installed.end(); ++it) bundles.insert(it.key());
        for (const std::string& b : bundles) listing += u'\t' + QString::fromStdString(b) + u'\n';
        sim.device_output(listing);
        return 0;
    }
    return std::nullopt;
}

}  // namespace hdc_sim
