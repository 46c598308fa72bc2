#include "core_support.h"

#include "device/device_list.h"

#include "package_writer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <zip.h>

#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#endif

namespace quillfern::test {

namespace {

// A suite run under a fixed clock (QUILLFERN_TEST_CLOCK, an ISO date and time) gives the simulated
// devices it starts a clock that reads that time now and runs on from there.
const bool g_fixed_clock = [] {
    const QDateTime clock = QDateTime::fromString(qEnvironmentVariable("QUILLFERN_TEST_CLOCK"), Qt::ISODate);
    if (!clock.isValid()) return false;
    qputenv("HDC_SIM_CLOCK_OFFSET_MS", QByteArray::number(clock.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()));
    return true;
}();

}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        qputenv(name_.constData(), *old_);
    } else {
        qunsetenv(name_.constData());
    }
}

QList<std::pair<QByteArray, QString>> PrivateFolders::variables(const QString& home) {
    const QString config = QDir(home).filePath(QStringLiteral("config"));
    const QString data = QDir(home).filePath(QStringLiteral("data"));
    return {{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}, {"APPDATA", QDir::toNativeSeparators(config)},
            {"LOCALAPPDATA", QDir::toNativeSeparators(data)}};
}

PrivateFolders::PrivateFolders(const QString& home) {
    for (const auto& [name, value] : variables(home)) env_.push_back(std::make_unique<ScopedEnv>(name.constData(), value.toUtf8()));
}

namespace {

// A folder the build named: on Windows a path without a drive (the build ran on Linux) is on the
// drive the tests run from, whatever the current folder is by then.
QDir build_folder(const char* path) {
    const QString folder = QString::fromUtf8(path);
#ifdef Q_OS_WIN
    if (folder.startsWith(u'/')) return QDir(QCoreApplication::applicationDirPath().left(2) + folder);
#endif
    return QDir(folder);
}

}  // namespace

QString tool_path(const QString& name) {
#ifdef Q_OS_WIN
    return build_folder(QUILLFERN_BIN_DIR).filePath(name + QStringLiteral(".exe"));
#else
    return build_folder(QUILLFERN_BIN_DIR).filePath(name);
#endif
}

QString source_path(const QString& relative) { return build_folder(QUILLFERN_SOURCE_DIR).filePath(relative); }

struct LogRecorder::Shared {
    mutable std::mutex mutex;
    QStringList lines;
};

LogRecorder::LogRecorder() : shared_(std::make_shared<Shared>()) {}

std::function<void(const QString&)> LogRecorder::sink() {
    auto shared = shared_;
    return [shared](const QString& line) {
        std::lock_guard lock(shared->mutex);
        shared->lines.append(line);
    };
}

QStringList LogRecorder::lines() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines;
}

void LogRecorder::clear() {
    std::lock_guard lock(shared_->mutex);
    shared_->lines.clear();
}

QString sim_device_folder(const QString& state_dir, const QString& id) {
    // "KEY@HOST:PORT": a device of one of several simulated servers.
    const DeviceRef device = DeviceRef::from_id(id);
    const QString base = device.server.isEmpty()
                             ? state_dir
                             : QDir(state_dir).filePath(QStringLiteral("servers/") + QString::fromLatin1(QUrl::toPercentEncoding(device.server)));
    return QDir(base).filePath(QStringLiteral("devices/") + QString::fromLatin1(QUrl::toPercentEncoding(device.key)));
}

bool interrupt(qint64 pid) {
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false;
#else
    return ::kill(static_cast<pid_t>(pid), SIGINT) == 0;
#endif
}

QByteArray sha256_of_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

}  // namespace quillfern::test

#include <QtCore/QUrl>
#include <QtCore/QDeadlineTimer>
#include <QtNetwork/QSslSocket>

namespace quillfern::test {

CatalogueServer::CatalogueServer(const QString& data_dir, const QString& api_key, const QStringList& extra_args) {
    QStringList args{QStringLiteral("--data"), data_dir, QStringLiteral("--port"), QStringLiteral("0")};
    if (!api_key.isEmpty()) args << QStringLiteral("--api-key") << api_key;
    args << extra_args;
    tls_ = extra_args.contains(QStringLiteral("--tls-cert"));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(tool_path(QStringLiteral("catalogue-server")), args);
    if (!process_.waitForStarted(10000)) {
        qWarning("catalogue-server did not start: %s", qPrintable(process_.errorString()));
        return;
    }
    QByteArray line;
    QDeadlineTimer deadline(10000);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        process_.waitForReadyRead(100);
        line += process_.readAllStandardOutput();
    }
    if (line.startsWith("LISTENING ")) port_ = static_cast<quint16>(line.mid(10).trimmed().toUInt());
    else qWarning("catalogue-server is not listening: \"%s\" (%s)", line.constData(), qPrintable(process_.errorString()));
}

CatalogueServer::~CatalogueServer() { stop(); }

void CatalogueServer::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QByteArray CatalogueServer::control(const QString& target) {
    QSslSocket socket;
    if (tls_) {
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
        if (!socket.waitForEncrypted(5000)) return {};
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
        if (!socket.waitForConnected(5000)) return {};
    }
    socket.write("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable()) {
        if (!socket.waitForReadyRead(5000) && socket.state() == QAbstractSocket::ConnectedState) break;
        reply += socket.readAll();
    }
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

void CatalogueServer::fault(const QString& query) { control(QStringLiteral("/_control/fault?") + query); }

void CatalogueServer::reset() { control(QStringLiteral("/_control/reset")); }

void CatalogueServer::replace_package(const QString& version_id, const QString& kind) {
    control(QStringLiteral("/_control/replace?version=%1&kind=%2").arg(version_id, kind));
}

void CatalogueServer::publish_wrong_checksum(const QString& version_id, const QString& kind) {
    control(QStringLiteral("/_control/wrong_sha256?version=%1&kind=%2").arg(version_id, kind));
}

nlohmann::json CatalogueServer::publish(const QString& app_id, const QString& version_name) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), app_id);
    if (!version_name.isEmpty()) query.addQueryItem(QStringLiteral("version"), version_name);
    const QByteArray body = control(QStringLiteral("/_control/publish?") + query.toString(QUrl::FullyEncoded));
    const nlohmann::json version = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return version.is_object() && version.contains("id") ? version : nlohmann::json();
}

nlohmann::json CatalogueServer::requests() {
    const QByteArray body = control(QStringLiteral("/_control/requests"));
    return nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

CatalogueData::CatalogueData() = default;

nlohmann::json& CatalogueData::add_app(int app_id, const QString& name, int versions) {
    nlohmann::json app = {{"id", app_id}, {"name", name.toStdString()},
                          {"bundle_name", QStringLiteral("com.example.app%1").arg(app_id).toStdString()},
                          {"main_ability", "EntryAbility"}, {"versions", nlohmann::json::array()}};
    for (int i = 1; i <= versions; ++i) {
        const int id = app_id * 100 + i;
        const std::string hap = QStringLiteral("app%1-%2.hap").arg(app_id).arg(i).toStdString();
        const std::string hsp = QStringLiteral("app%1-%2.hsp").arg(app_id).arg(i).toStdString();
        app["versions"].push_back({{"id", id}, {"version", QStringLiteral("1.0.%1").arg(i).toStdString()},
                                   {"version_no", QStringLiteral("V%1").arg(i).toStdString()},
                                   {"release_date", "2026-03-01"}, {"description", "版本说明"},
                                   {"files", {{"hap", hap}, {"hsp", hsp}}}});
        write_package(QString::number(id), QString::fromStdString(hap), QByteArray(1000 + i, 'h'));
        write_package(QString::number(id), QString::fromStdString(hsp), QByteArray(500 + i, 's'));
    }
    document_["apps"].push_back(app);
    return document_["apps"].back();
}

void CatalogueData::write_package(const QString& version_id, const QString& name, const QByteArray& bytes) {
    const QString folder = dir_.filePath(QStringLiteral("packages/") + version_id);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

nlohmann::json& CatalogueData::add_installable_version(nlohmann::json& app, int version_id, const QString& version,
                                                      const Packages& packages) {
    const QString hap = QStringLiteral("entry-%1.hap").arg(version_id);
    const QString hsp = QStringLiteral("lib-%1.hsp").arg(version_id);
    app["versions"].push_back({{"id", version_id}, {"version", version.toStdString()},
                               {"files", {{"hap", hap.toStdString()}, {"hsp", hsp.toStdString()}}}});
    const QString folder = dir_.filePath(QStringLiteral("packages/%1").arg(version_id));
    QDir().mkpath(folder);
    tools::PackageDescription package;
    package.bundle_name = QString::fromStdString(app.value("bundle_name", std::string()));
    package.payload_bytes = packages.hap_bytes;
    package.signature = packages.signer;
    tools::write_package(QDir(folder).filePath(hap), package);
    package.module_type = QStringLiteral("shared");
    package.module_name = QStringLiteral("lib");
    package.payload_bytes = 4096;
    if (!packages.hsp_signer.isEmpty()) package.signature = packages.hsp_signer;
    tools::write_package(QDir(folder).filePath(hsp), package);
    return app["versions"].back();
}

void CatalogueData::save() {
    QFile file(dir_.filePath(QStringLiteral("catalogue.json")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::fromStdString(document_.dump(1)));
}

QString percent_encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

std::vector<std::pair<QString, QByteArray>> zip_members(const QString& path) {
    std::vector<std::pair<QString, QByteArray>> members;
    int error = 0;
    zip_t* archive = zip_open(tools::zip_file_name(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        members.emplace_back(QString::fromUtf8(st.name), bytes);
    }
    zip_close(archive);
    return members;
}

bool under_wine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

}  // namespace quillfern::test
