/*
 * Finds an hdc client on disk, checks that it answers, and turns the device listing into the state
 * the window shows. detect_hdc() runs the chain: DetectionInput carries the system names and
 * environment values, locate_hdc() picks a file, probe_hdc_version() runs it once, and an
 * HdcRunner then lists the devices. A step that fails ends the chain, and detection_view()
 * supplies the texts and colours for that outcome. The search functions take what they need as
 * parameters; DetectionInput::from_environment() is where the real values are gathered.
 */
#include "device/hdc_detect.h"

#include "device/hdc_child.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>

#ifndef Q_OS_WIN
#include <sys/utsname.h>
#endif

namespace quillfern {

// The names are compared exactly, in the spelling system_name() and machine_name() return. On
// macOS and Linux a machine other than the ARM spelling gets the x86 build, so Linux with
// "riscv64" still yields hdc_x86/hdc_x86.
std::optional<HdcBuild> hdc_build_for(const QString& system, const QString& machine) {
    if (system == u"Darwin") {
        return machine == u"arm64" ? HdcBuild{QStringLiteral("hdc_arm"), QStringLiteral("hdc")}
                                   : HdcBuild{QStringLiteral("hdc_x86"), QStringLiteral("hdc_x86")};
    }
    // The machine plays no part here: one Windows build serves them all.
    if (system == u"Windows") return HdcBuild{QStringLiteral("hdc_win"), QStringLiteral("hdc_w.exe")};
    if (system == u"Linux") {
        return machine == u"aarch64" ? HdcBuild{QStringLiteral("hdc_arm"), QStringLiteral("hdc")}
                                     : HdcBuild{QStringLiteral("hdc_x86"), QStringLiteral("hdc_x86")};
    }
    // An unknown or empty system name ends here; locate_hdc() then skips the bundled build and
    // goes on to the installed ones.
    return std::nullopt;
}

QString system_name() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    struct utsname info {};
    // A failing uname() gives an empty name, for which hdc_build_for() has no build.
    return ::uname(&info) == 0 ? QString::fromLocal8Bit(info.sysname) : QString();
#endif
}

QString machine_name() {
#ifdef Q_OS_WIN
    // Qt's "x86_64" becomes "AMD64", the name Windows itself uses; other names are put in
    // capitals, so "arm64" becomes "ARM64".
    return QSysInfo::currentCpuArchitecture() == u"x86_64" ? QStringLiteral("AMD64") : QSysInfo::currentCpuArchitecture().toUpper();
#else
    struct utsname info {};
    // An empty machine name does not stop the search: on Linux and macOS hdc_build_for() then
    // falls to the x86 build.
    return ::uname(&info) == 0 ? QString::fromLocal8Bit(info.machine) : QString();
#endif
}

// Fields not set here keep the struct's defaults, such as the timeouts of 5000 and 30000 ms;
// servers, remembered network devices and device memory stay empty unless the caller fills them
// in.
DetectionInput DetectionInput::from_environment(const QString& resource_dir, bool packaged) {
    DetectionInput input;
    input.resource_dir = resource_dir;
    input.packaged = packaged;
    input.system = system_name();
    input.machine = machine_name();
    input.path_env = qEnvironmentVariable("PATH");
    input.override_path = qEnvironmentVariable("QUILLFERN_HDC");
    // A variable that is not set is still added, with an empty path: hdc_places_looked() names it
    // as unset, and locate_hdc() leaves it out of the search.
    for (const char* name : {"OHOS_SDK_HOME", "DEVECO_SDK_HOME"}) input.sdk_homes.push_back({QString::fromLatin1(name), qEnvironmentVariable(name)});
    return input;
}

// The first usable file wins: PATH folders in their order, then the SDK folders in theirs. Levels
// are compared within one SDK folder, so level 9 in the first SDK is taken before level 12 in the
// second.
std::optional<FoundHdc> find_installed_hdc(const QString& path_env, const QStringList& sdk_homes) {
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("hdc.exe");
#else
    const QString file = QStringLiteral("hdc");
#endif
    // A folder that happens to be named hdc, or a file without execute permission, is passed over
    // and the search goes on.
    auto usable = [](const QString& candidate) {
        const QFileInfo info(candidate);
        return info.isFile() && info.isExecutable();
    };
    for (const QString& dir : path_env.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QString candidate = QDir(dir).filePath(file);
        // A PATH entry may be relative, such as "bin". The result is made absolute because the
        // client is started in the root folder, where a relative path would point elsewhere.
        if (usable(candidate)) return FoundHdc{QFileInfo(candidate).absoluteFilePath(), QStringLiteral("PATH")};
    }
    // An SDK holds toolchains/ at its top, or under one folder per API level or edition
    // (…/12/toolchains, …/default/openharmony/toolchains); the newest name first.
    for (const QString& home : sdk_homes) {
        // The SDK's own toolchains folder is tried ahead of those under a level. If `home` does
        // not exist, the folder list is empty and this one candidate fails the test.
        QStringList candidates{QDir(home).filePath(QStringLiteral("toolchains/") + file)};
        QStringList levels = QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // API levels by number, newest first (12 before 9); other names after them.
        std::sort(levels.begin(), levels.end(), [](const QString& a, const QString& b) {
            bool a_number = false;
            bool b_number = false;
            const int a_level = a.toInt(&a_number);
            const int b_level = b.toInt(&b_number);
            // Numbers go ahead of names before values are compared, which keeps the order
            // consistent, as std::sort requires. The folders "9", "default", "12" and "beta" come
            // out as 12, 9, default, beta: numbers descending, then names in reverse order.
            if (a_number != b_number) return a_number;
            return a_number ? a_level > b_level : a > b;
        });
        for (const QString& level : levels) {
            candidates.append(QDir(home).filePath(level + QStringLiteral("/toolchains/") + file));
            candidates.append(QDir(home).filePath(level + QStringLiteral("/openharmony/toolchains/") + file));
        }
        for (const QString& candidate : candidates) {
            if (usable(candidate)) return FoundHdc{QFileInfo(candidate).absoluteFilePath(), home};
        }
    }
    return std::nullopt;
}

std::optional<FoundHdc> locate_hdc(const DetectionInput& in) {
    if (!in.override_path.isEmpty()) {
        // A named file that is missing ends the search with nothing. Without this return a
        // mistyped QUILLFERN_HDC would quietly run a different hdc.
        if (!QFileInfo(in.override_path).isFile()) return std::nullopt;
        return FoundHdc{QFileInfo(in.override_path).absoluteFilePath(), QStringLiteral("QUILLFERN_HDC")};
    }
    if (const std::optional<HdcBuild> build = hdc_build_for(in.system, in.machine)) {
        const QString bundled = QDir(QDir(in.resource_dir).filePath(build->folder)).filePath(build->file);
        if (QFileInfo::exists(bundled)) return FoundHdc{bundled, QStringLiteral("bundled")};
    }
    QStringList homes;
    for (const DetectionInput::SdkHome& home : in.sdk_homes) {
        // QDir takes an empty path as the current folder, so an unset variable left in the list
        // would make the search look for toolchains/ wherever the program was started.
        if (!home.path.isEmpty()) homes.append(home.path);
    }
    return find_installed_hdc(in.path_env, homes);
}

QString hdc_places_looked(const DetectionInput& in) {
    // Once the override is set, locate_hdc() looks nowhere else, so the list of places below would
    // be untrue.
    if (!in.override_path.isEmpty()) {
        return QCoreApplication::translate("HdcDetect", "💡 QUILLFERN_HDC 指定的 HDC 不存在；不设置它时，程序查找内置路径、PATH、OHOS_SDK_HOME 和 DEVECO_SDK_HOME");
    }
    // Empty entries do not count, just as the search skips them: on Linux "/usr/bin::/bin" gives
    // 2. A count of 0 is shown as unset.
    const qsizetype folders = in.path_env.split(QDir::listSeparator(), Qt::SkipEmptyParts).size();
    const QString unset = QCoreApplication::translate("HdcDetect", "未设置");
    auto place = [](const QString& name, const QString& state) { return QCoreApplication::translate("HdcDetect", "%1（%2）").arg(name, state); };
    QStringList places{place(QStringLiteral("PATH"), folders ? QCoreApplication::translate("HdcDetect", "目录数: %1").arg(folders) : unset)};
    for (const DetectionInput::SdkHome& home : in.sdk_homes) {
        places.append(place(home.variable, home.path.isEmpty() ? unset : QDir::toNativeSeparators(home.path)));
    }
    // Reached only with an empty override, hence "unset" without a test.
    places.append(place(QStringLiteral("QUILLFERN_HDC"), unset));
    return QCoreApplication::translate("HdcDetect", "💡 还查找了: %1。请把 hdc 放到其中一处，或用 QUILLFERN_HDC 指定它的路径")
        .arg(places.join(QCoreApplication::translate("HdcDetect", "、")));
}

// The probe starts out as Failed, so the early returns for a failure set just the error text. The
// call blocks its thread while the client runs, for up to `timeout_ms`.
VersionProbe probe_hdc_version(const QString& path, int timeout_ms, const QString& server) {
    VersionProbe probe;
    HdcChild child;
    QProcess& process = child.process();
    QStringList args;
    if (!server.isEmpty()) args << QStringLiteral("-s") << server;
    if (!child.start(path, args << QStringLiteral("--version"))) {
        probe.error = process.errorString();
        return probe;
    }
    if (!process.waitForFinished(timeout_ms)) {
        // A timeout carries no error text and drops what the client printed; detect_hdc() logs a
        // fixed line for it.
        child.kill();
        probe.outcome = VersionProbe::Outcome::TimedOut;
        return probe;
    }
    auto text = [](const QByteArray& bytes) {
        QString s = QString::fromLocal8Bit(bytes);
        // The pairs go first: replacing lone \r before them would turn one "\r\n" into two line
        // ends.
        return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    };
    const QString err = text(process.readAllStandardError());
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    // A crash is a failing end like a non-zero status; its description stands in for a blank
    // stderr, as the exit status does for a failing run's.
    if (crashed && err.trimmed().isEmpty()) {
        probe.error = process.errorString();
        return probe;
    }
    // QProcess gives no valid exit code after a crash, so the crash is tested on its own. A crash
    // that left text on standard error arrives here and is reported with that text.
    if (crashed || process.exitCode() != 0) {
        // With a blank standard error the exit code is the reason: code 3 gives "未知错误（退出码 3）".
        probe.error = QCoreApplication::translate("HdcDetect", "HDC版本检查失败: %1")
                          .arg(err.trimmed().isEmpty() ? QCoreApplication::translate("HdcDetect", "未知错误（退出码 %1）").arg(process.exitCode()) : err);
        return probe;
    }
    probe.outcome = VersionProbe::Outcome::Usable;
    probe.version = text(process.readAllStandardOutput()).trimmed();
    return probe;
}

// Fills in the display fields alone; detect_hdc() adds the path and the devices. The buttons stay
// disabled unless a case enables them, which TimedOut does besides Connected: the client file
// exists and a later command may still get an answer.
Detection detection_view(Detection::Outcome outcome) {
    Detection d;
    d.outcome = outcome;
    // There is no default case, so a compiler that checks enum switches can point out an outcome
    // added without a view.
    switch (outcome) {
        case Detection::Outcome::Connected:
            d.status_text = QCoreApplication::translate("HdcDetect", "HDC已连接");
            d.color_role = QStringLiteral("bg_success");
            d.indicator = QStringLiteral("success");
            d.buttons_enabled = true;
            break;
        case Detection::Outcome::NoDevice:
            d.status_text = QCoreApplication::translate("HdcDetect", "设备未连接");
            d.color_role = QStringLiteral("bg_warning");
            d.indicator = QStringLiteral("warning");
            break;
        case Detection::Outcome::Unauthorized:
            d.status_text = QCoreApplication::translate("HdcDetect", "设备未授权");
            d.color_role = QStringLiteral("bg_warning");
            d.indicator = QStringLiteral("warning");
            break;
        case Detection::Outcome::TimedOut:
            d.status_text = QCoreApplication::translate("HdcDetect", "HDC连接超时");
            d.color_role = QStringLiteral("bg_warning");
            d.indicator = QStringLiteral("warning");
            d.buttons_enabled = true;
            break;
        case Detection::Outcome::Unusable:
            d.status_text = QCoreApplication::translate("HdcDetect", "HDC不可用");
            d.color_role = QStringLiteral("bg_danger");
            d.indicator = QStringLiteral("danger");
            break;
        case Detection::Outcome::Missing:
            d.status_text = QCoreApplication::translate("HdcDetect", "HDC未连接");
            d.color_role = QStringLiteral("bg_danger");
            d.indicator = QStringLiteral("danger");
            break;
        case Detection::Outcome::HdcFailed:
            d.status_text = QCoreApplication::translate("HdcDetect", "HDC异常");
            d.color_role = QStringLiteral("bg_danger");
            d.indicator = QStringLiteral("danger");
            break;
    }
    return d;
}

// `log` is called without a test and must hold a function, since calling an empty std::function
// throws; `before_wait` may be empty.
Detection detect_hdc(const DetectionInput& in, const std::function<void(const QString&)>& log,
                     const std::function<void()>& before_wait) {
    log(QCoreApplication::translate("HdcDetect", "🔍 检测HDC工具..."));
    log(in.packaged ? QCoreApplication::translate("HdcDetect", "📦 运行在打包模式，基础路径: %1").arg(in.resource_dir)
                    : QCoreApplication::translate("HdcDetect", "🛠️ 运行在开发模式，基础路径: %1").arg(in.resource_dir));
    log(QCoreApplication::translate("HdcDetect", "💻 系统: %1, 架构: %2").arg(in.system, in.machine));
    const std::optional<HdcBuild> build = hdc_build_for(in.system, in.machine);
    std::optional<QString> path;
    // The expected path is filled in whether or not the file exists.
    if (build) path = QDir(QDir(in.resource_dir).filePath(build->folder)).filePath(build->file);
    QString shown = path ? QDir::toNativeSeparators(*path) : QCoreApplication::translate("HdcDetect", "无（此系统没有对应的 HDC 版本）");
    log(QCoreApplication::translate("HdcDetect", "🎯 预期HDC路径: %1").arg(shown));
    // `path` is captured by reference and read when finish() is called, so the switch to an
    // installed hdc below reaches the result. For Missing it is the expected bundled path, or
    // nothing on a system without a build: a set hdc_path does not prove that the file exists.
    auto finish = [&](Detection::Outcome outcome) {
        Detection d = detection_view(outcome);
        d.hdc_path = path;
        return d;
    };
    // The bundled build wins; without it, the hdc the user already has from the SDK. The command
    // line finds it by the same rule.
    const std::optional<FoundHdc> found = locate_hdc(in);
    if (!found) {
        if (!in.override_path.isEmpty()) shown = QDir::toNativeSeparators(in.override_path);
        log(QCoreApplication::translate("HdcDetect", "❌ HDC工具未找到: %1").arg(shown));
        log(hdc_places_looked(in));
        return finish(Detection::Outcome::Missing);
    }
    // For "bundled", locate_hdc() joined the same folder and file names, so `path` already holds
    // the result. Other finds replace it, and either way it is set when the probe dereferences it.
    if (found->where != u"bundled") {
        path = found->path;
        shown = QDir::toNativeSeparators(found->path);
        if (found->where == u"QUILLFERN_HDC") log(QCoreApplication::translate("HdcDetect", "🔧 使用环境变量 QUILLFERN_HDC 指定的 HDC: %1").arg(shown));
        else if (found->where == u"PATH") log(QCoreApplication::translate("HdcDetect", "🔎 未找到内置HDC，使用 PATH 中的 HDC: %1").arg(shown));
        else log(QCoreApplication::translate("HdcDetect", "🔎 未找到内置HDC，使用 SDK (%1) 中的 HDC: %2").arg(found->where, shown));
    }
    log(QCoreApplication::translate("HdcDetect", "✅ HDC工具找到: %1").arg(shown));
    if (before_wait) before_wait();
    // Just the first server is probed, while the listing below gets them all. On an empty list
    // value(0) is an empty string, which leaves out the -s option.
    const VersionProbe probe = probe_hdc_version(*path, in.probe_timeout_ms, in.hdc_servers.value(0));
    if (probe.outcome == VersionProbe::Outcome::TimedOut) {
        log(QCoreApplication::translate("HdcDetect", "⚠️ HDC工具响应超时，但文件存在"));
        return finish(Detection::Outcome::TimedOut);
    }
    if (probe.outcome == VersionProbe::Outcome::Failed) {
        log(QCoreApplication::translate("HdcDetect", "❌ HDC工具测试失败: %1").arg(probe.error));
        return finish(Detection::Outcome::Unusable);
    }
    log(QCoreApplication::translate("HdcDetect", "✅ HDC工具可用: %1").arg(probe.version));
    HdcRunner runner;
    runner.hdc_path = path;
    runner.log = log;
    runner.before_wait = before_wait;
    runner.timeout_ms = in.run_timeout_ms;
    const DeviceList devices = list_devices_reconnecting(runner, {in.hdc_servers, in.network_devices, in.device_memory});
    if (!devices.ok) {
        // hdc itself failed: what failed and what to do, not "plug in a device".
        const HdcFailure failure = explain_hdc_failure(devices.error, devices.error_server);
        log(QStringLiteral("❌ ") + failure.one_line());
        log(QStringLiteral("💡 ") + failure.advice);
        Detection d = finish(Detection::Outcome::HdcFailed);
        // The failed listing goes along, so the caller can still read its error and server.
        d.devices = devices;
        return d;
    }
    // A lab machine that does not answer: named, while the others' devices count.
    for (const auto& [server, error] : devices.failed_servers) {
        log(unanswered_server_line(server, error));
    }
    const std::vector<DeviceInfo> usable = devices.usable();
    Detection::Outcome outcome = Detection::Outcome::NoDevice;
    // One usable device is enough for Connected, even beside unauthorised ones. Unauthorized needs
    // no usable device and at least one that waits for consent; with neither, as for an empty
    // list, NoDevice stands.
    if (!usable.empty()) {
        outcome = Detection::Outcome::Connected;
    } else if (std::any_of(devices.devices.begin(), devices.devices.end(), [](const DeviceInfo& d) { return d.unauthorized(); })) {
        outcome = Detection::Outcome::Unauthorized;
    }
    Detection d = finish(outcome);
    d.devices = devices;
    // The number covers usable devices: two usable and one unauthorised show as 2. A single one
    // keeps the plain text.
    if (usable.size() > 1) d.status_text = QCoreApplication::translate("HdcDetect", "HDC已连接 (%1台设备)").arg(usable.size());
    // This runs for Connected too, so a device that cannot be used is named even while another
    // works. A device with a problem gets that line and not the authorisation one.
    for (const DeviceInfo& device : devices.devices) {
        if (!device.problem().isEmpty()) log(QCoreApplication::translate("HdcDetect", "⚠️ 设备 %1 无法使用：%2").arg(device.id(), device.problem()));
        else if (device.unauthorized()) log(QCoreApplication::translate("HdcDetect", "⚠️ 设备未授权: %1，请在设备上确认 HDC 调试授权").arg(device.id()));
    }
    return d;
}

}  // namespace quillfern
