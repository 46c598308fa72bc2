// make-demo-catalogue --out DIR: writes the demo catalogue (catalogue.json and packages/) that
// catalogue-server serves in demo mode. Packages are real zip archives made at build time.
#include "package_writer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <nlohmann/json.hpp>

#include <cstdio>

using json = nlohmann::ordered_json;
using quillfern::tools::PackageDescription;

namespace {

struct DemoApp {
    int id;
    const char* name;
    const char* bundle;
    const char* ability;
    int versions;
    const char* notes[4];
};

const DemoApp kApps[] = {
    {1, "鸿蒙天气 Weather", "com.quillfern.demo.weather", "EntryAbility", 45,
     {"修复定位偶发失败 / Fix occasional location failures", "新增空气质量卡片 / Add air-quality card",
      "优化启动速度 / Faster cold start", "适配深色模式 / Dark mode support"}},
    {2, "云笔记 CloudNotes", "com.quillfern.demo.notes", "MainAbility", 6,
     {"支持 Markdown 导出 / Markdown export", "同步冲突提示 / Sync conflict hints", "修复附件丢失 / Fix lost attachments",
      "多设备协同编辑 / Multi-device editing"}},
    {3, "健康步数 StepCounter", "com.quillfern.demo.steps", "EntryAbility", 4,
     {"新增周报 / Weekly report", "降低后台耗电 / Lower background power use", "表盘组件 / Watch face widget",
      "目标提醒 / Goal reminders"}},
    {4, "扫码助手 ScanKit", "com.quillfern.demo.scanner", "ScanAbility", 3,
     {"识别更快 / Faster recognition", "支持批量扫码 / Batch scanning", "修复闪光灯问题 / Fix torch issue", ""}},
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: make-demo-catalogue --out DIR\n");
        return 2;
    }
    const QDir out(args[at + 1]);
    QDir().mkpath(out.filePath(QStringLiteral("packages")));
    json apps = json::array();
    for (const DemoApp& entry : kApps) {
        json versions = json::array();
        for (int n = entry.versions; n >= 1; --n) {  // newest first
            const int id = entry.id * 100 + n;
            const QString name = QStringLiteral("%1.%2.%3").arg(1 + n / 20).arg((n / 5) % 4).arg(n % 5);
            const QString stem = QString::fromLatin1(entry.bundle).section(u'.', -1);
            const QString hap = QStringLiteral("%1-%2.hap").arg(stem, name);
            const QString hsp = QStringLiteral("%1-common-%2.hsp").arg(stem, name);
            json version = {{"id", id},
                            {"version", name.toStdString()},
                            {"version_no", QStringLiteral("%1").arg(1000000 + n * 100).toStdString()},
                            {"release_date", QDate(2026, 11, 30).addDays(-9 * (entry.versions - n)).toString(Qt::ISODate).toStdString()},
                            {"description", entry.notes[n % 4][0] ? entry.notes[n % 4] : entry.notes[0]},
                            {"files", {{"hap", hap.toStdString()}, {"hsp", hsp.toStdString()}}}};
            // One version is signed inconsistently, so the signature conflict can be seen.
            const bool mismatched = entry.id == 2 && n == 3;
            if (mismatched) version["description"] = "⚠️ HAP 与 HSP 签名不一致的测试构建 / Test build with mismatched signatures";
            if (entry.id == 3 && n == 2) version["deploy_path"] = "data\\local\\tmp\\steps";
            // The newest StepCounter is big, so the download's progress can be watched (and cancelled).
            const bool big = entry.id == 3 && n == entry.versions;
            if (big) version["description"] = "📦 40 MB 的大安装包 / A 40 MB build";
            // One version is published with a checksum its package does not have.
            if (entry.id == 4 && n == 1) {
                version["description"] = "⚠️ 发布的 SHA-256 有误的测试构建 / Test build published with a wrong checksum";
                version["sha256"] = {{"hap", std::string(64, '0')}};
            }
            versions.push_back(version);

            const QString folder = out.filePath(QStringLiteral("packages/%1").arg(id));
            QDir().mkpath(folder);
            PackageDescription package;
            package.bundle_name = QString::fromLatin1(entry.bundle);
            package.main_element = QString::fromLatin1(entry.ability);
            package.version_code = 1000000 + n * 100;
            package.version_name = name;
            package.payload_bytes = big ? 40 * 1024 * 1024 : 256 * 1024;
            QString error;
            if (!write_package(QDir(folder).filePath(hap), package, &error)) {
                std::fprintf(stderr, "make-demo-catalogue: %s\n", qPrintable(error));
                return 1;
            }
            package.module_name = QStringLiteral("common");
            package.module_type = QStringLiteral("shared");
            package.payload_bytes = 96 * 1024;
            if (mismatched) package.signature = QStringLiteral("demo-debug-cert");
            if (!write_package(QDir(folder).filePath(hsp), package, &error)) {
                std::fprintf(stderr, "make-demo-catalogue: %s\n", qPrintable(error));
                return 1;
            }
        }
        apps.push_back({{"id", entry.id}, {"name", entry.name}, {"bundle_name", entry.bundle}, {"main_ability", entry.ability},
                        {"versions", versions}});
    }
    QFile file(out.filePath(QStringLiteral("catalogue.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    file.write(QByteArray::fromStdString(json{{"apps", apps}}.dump(2)));
    return 0;
}
