// Resumable downloads against the catalogue server's fault switches; after every case nothing
// lies outside the download directory and no final file differs from what the server holds.
#include "core_support.h"
#include "download/downloader.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSaveFile>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;
using test::CatalogueServer;

namespace {

// 307323 bytes, no multiple of 8192 or of 4: a download ends on a short chunk of 4219 bytes after
// 37 full ones, so code that assumes whole chunks shows up. A third of it, 102441 bytes, is the
// HSP's size.
constexpr int kSize = 300 * 1024 + 123;

// The same size and seed give the same bytes on each run, so a failing case can be repeated. The
// generator fills whole 32-bit words, size / 4 of them; what is left over stays zero. For kSize
// that is 76830 words, or 307320 random bytes, and three zero bytes at the end.
QByteArray random_bytes(int size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A file that is missing or can't be opened gives an empty array, the same as an empty file.
// Comparing with hap_ or hsp_ still tells them apart, as neither is empty.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the missing parent folders first, so a case can plant a final or partial file before any
// download has made its folder. The QFile closes at the end of the function, so the bytes are
// written out before a downloader looks at them.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray sha(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

}  // namespace

class TestDownloader final : public QObject {
    Q_OBJECT
private:
    // Declared before server_, so it is destroyed after it: the server's files outlast the server
    // that reads them.
    test::CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;
    // The two packages differ in seed and size, so one saved under the other's name fails the
    // comparison in cleanup(), and the HSP's hash serves as a well-formed but wrong checksum for
    // the HAP.
    QByteArray hap_ = random_bytes(kSize, 1);
    QByteArray hsp_ = random_bytes(kSize / 3, 2);
    std::unique_ptr<QTemporaryDir> root_;  // holds the download directory and a sibling that must stay empty
    test::LogRecorder log_;
    // Each entry is title and message joined by a slash, such as "错误/文件信息格式错误: array", so one
    // string comparison covers both.
    QStringList dialogs_;

    QString download_dir() const { return root_->filePath(QStringLiteral("downloads")); }
    QString final_path(const QString& name = QStringLiteral("app.hap")) const {
        return download_dir() + QStringLiteral("/5/501/") + name;
    }
    static CatalogueVersion version(const QString& hap = QStringLiteral("app.hap"), const QString& hsp = QStringLiteral("app.hsp"),
                                    const QString& id = QStringLiteral("501")) {
        CatalogueVersion v;
        v.id = id;
        v.info_id = id;
        v.has_id = true;
        v.name = QStringLiteral("5.0.1");
        v.files = {hap, hsp};
        return v;
    }
    // download_file alone expects its folder to exist, as download_version_files leaves it.
    void make_folder() const { QDir().mkpath(download_dir() + QStringLiteral("/5/501")); }
    Downloader downloader(const QString& key = {}, const QString& app_id = QStringLiteral("5")) {
        return Downloader({download_dir(), server_->base_url(), key, app_id, log_.sink(),
                           [this](const QString& title, const QString& message) { dialogs_.append(title + u'/' + message); }, 10000,
                           3000});
    }
    QString hap_url() const { return server_->base_url() + QStringLiteral("/api/versions/501/files/hap/download"); }
    QStringList gets_of(const std::string& kind, const char* header = nullptr) {
        QStringList out;
        for (const auto& r : server_->requests()) {
            if (r["path"].get<std::string>().find("/files/" + kind) == std::string::npos) continue;
            QString entry = QString::fromStdString(r["method"].get<std::string>());
            if (header && r["headers"].contains(header)) entry += u' ' + QString::fromStdString(r["headers"][header].get<std::string>());
            out.append(entry);
        }
        return out;
    }

private Q_SLOTS:
    // The order matters: the app entry and both packages are written and saved before the server
    // is started on their folder. If the server does not run, the QVERIFY fails here and Qt Test
    // runs none of the cases.
    void initTestCase() {
        json& app = data_.add_app(5, QStringLiteral("Five"));
        app["versions"] = json::array({json{{"id", 501}, {"version", "5.0.1"}, {"files", {{"hap", "app.hap"}, {"hsp", "app.hsp"}}}}});
        data_.write_package(QStringLiteral("501"), QStringLiteral("app.hap"), hap_);
        data_.write_package(QStringLiteral("501"), QStringLiteral("app.hsp"), hsp_);
        data_.save();
        server_ = std::make_unique<CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }
    void init() {
        // A case may have re-published the HAP; every case starts from the original.
        if (read_all(data_.path() + QStringLiteral("/packages/501/app.hap")) != hap_) {
            data_.write_package(QStringLiteral("501"), QStringLiteral("app.hap"), hap_);
        }
        // Drops the requests and faults of the case before. A fault without "times=" would
        // otherwise go on answering, and the exact request lists compared below would hold old
        // entries.
        server_->reset();
        // A new directory for each case and row, so no partial file, validator or final file is
        // carried over and taken for a download to resume.
        root_ = std::make_unique<QTemporaryDir>();
        // A path Qt does not take as relative to its folder would land in the working folder.
        QDir::setCurrent(root_->path());
        log_.clear();
        dialogs_.clear();
    }
    // Runs after failed cases too. A case that ends with other bytes on purpose under app.hap or
    // app.hsp has to delete that file itself, or it fails here.
    void cleanup() {
        // Nothing ever lands beside the download directory, and finals match the source.
        QDirIterator it(root_->path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash at the end of the prefix matters: without it a sibling such as
            // "downloads2" would pass as lying inside.
            QVERIFY2(path == download_dir() || path.startsWith(download_dir() + u'/'), qPrintable(path));
            if (path == final_path()) QCOMPARE(read_all(path), hap_);
            if (path == final_path(QStringLiteral("app.hsp"))) QCOMPARE(read_all(path), hsp_);
            // A partial file's validator goes with it.
            if (path.endsWith(QStringLiteral(".part.validator"))) QVERIFY2(QFileInfo::exists(path.chopped(10)), qPrintable(path));
        }
    }

    void a_fresh_download_streams_to_the_final_file() {
        QVERIFY(downloader().download_version_files(version()));
        QVERIFY(!QFileInfo::exists(final_path() + QStringLiteral(".part")));
        const QStringList lines = log_.lines();
        // The version's info first: it may publish the checksums.
        const QString info = QStringLiteral("🌐 获取版本信息: %1/api/versions/501/info").arg(server_->base_url());
        QCOMPARE(lines[0], info);
        QCOMPARE(lines[1], QStringLiteral("📁 创建应用下载目录: %1").arg(QDir::toNativeSeparators(download_dir() + QStringLiteral("/5/501"))));
        QCOMPARE(lines[2], QStringLiteral("📥 下载HAP文件: app.hap"));
        QCOMPARE(lines.count(QStringLiteral("✅ 文件下载完成: app.hap")), 1);
        // How much one read brings varies. The rule: after every chunk of at most 8192 bytes a line,
        // so steps of at most 8192 / size, ending at 100%.
        auto check_progress = [&](const QString& name, int size) {
            const QString progress = QStringLiteral("📊 下载进度: ");
            qsizetype i = lines.indexOf(QStringLiteral("📥 下载%1文件: %2").arg(name.right(3).toUpper(), name)) + 1;
            // The server publishes the checksums in the info: each package is checked when whole.
            const qsizetype end = lines.indexOf(QStringLiteral("🔒 SHA-256 校验通过: ") + name);
            QVERIFY(i > 0 && end > i);
            QVERIFY(end - i >= (size + 8191) / 8192);
            double last = 0;
            for (; i < end; ++i) {
                QVERIFY2(lines[i].startsWith(progress) && lines[i].endsWith(u'%'), qPrintable(lines[i]));
                const double percent = lines[i].mid(progress.size()).chopped(1).toDouble();
                QVERIFY2(percent >= last && percent - last <= 8192 * 100.0 / size + 0.1, qPrintable(lines[i]));
                last = percent;
            }
            QCOMPARE(last, 100.0);
        };
        check_progress(QStringLiteral("app.hap"), kSize);
        check_progress(QStringLiteral("app.hsp"), kSize / 3);
        // Again: both are complete, nothing is fetched.
        log_.clear();
        server_->reset();
        QVERIFY(downloader().download_version_files(version()));
        QCOMPARE(log_.lines(), (QStringList{info, QStringLiteral("✅ HAP文件已存在: app.hap"), QStringLiteral("✅ HSP文件已存在: app.hsp")}));
        QCOMPARE(gets_of("hap"), QStringList{QStringLiteral("HEAD")});
    }

    // Two tries with one Downloader: the first is cut by the server and must fail but keep what
    // came, the second must ask for the rest and join it to the kept part.
    void a_cut_body_is_resumed_to_an_identical_file() {
        make_folder();
        // "times=1" spends the fault on the first GET, so the second try gets an undisturbed
        // answer.
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&cut_after=100000"));
        Downloader d = downloader();
        QVERIFY(!d.download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载中断: app.hap (100000/%1)").arg(kSize));
        // All bytes that came before the cut must be on disk, since the size of the partial file
        // is the offset of the next request.
        QCOMPARE(QFileInfo(final_path() + QStringLiteral(".part")).size(), 100000);
        QVERIFY(!QFileInfo::exists(final_path()));
        log_.clear();
        QVERIFY(d.download_file(hap_url(), final_path()));
        // Sizes are in units of 1024 * 1024 bytes with two decimals: 100000 bytes are 0.095,
        // printed as 0.10, and 307323 are 0.293, printed as 0.29.
        QCOMPARE(log_.lines()[0], QStringLiteral("📍 发现未完成的下载，已下载: 0.10 MB"));
        QCOMPARE(log_.lines()[1], QStringLiteral("📍 断点续传: 0.10 MB / 0.29 MB"));
        QCOMPARE(gets_of("hap", "range").last(), QStringLiteral("GET bytes=100000-"));
        QCOMPARE(read_all(final_path()), hap_);

        // A name holding "%2" is logged as it is.
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&cut_after=100000"));
        QVERIFY(!d.download_file(hap_url(), final_path(QStringLiteral("build%2.hap"))));
        // Joined with + because arg() would put the size in place of the "%2" in the name, the
        // very mistake this case looks for.
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载中断: build%2.hap (100000/") + QString::number(kSize) + u')');
    }

    // A resume names the file it continues (If-Range): a file replaced meanwhile comes whole and
    // is never joined to the old start; without a usable validator the resume is as before.
    void a_resume_never_splices_two_files_data() {
        QTest::addColumn<QString>("first");    // the interrupted first try
        QTest::addColumn<QString>("later");    // every later request
        QTest::addColumn<QString>("between");  // what changes between the tries
        QTest::addColumn<bool>("if_range");    // the resumed request names the file
        QTest::addColumn<bool>("restarted");   // the new file came whole
        const QString cut = QStringLiteral("times=1&cut_after=100000");
        QTest::newRow("replaced, same size") << cut << "" << "replace" << true << true;
        QTest::newRow("replaced, other size") << cut << "" << "resize" << true << true;
        QTest::newRow("unchanged") << cut << "" << "" << true << false;
        // The fault is in both columns: the first answer must give nothing to store, and the later
        // one must behave the same way when the resume comes without If-Range.
        QTest::newRow("no validators") << cut + "&no_validators=1" << "no_validators=1" << "" << false << false;
        QTest::newRow("weak etag only") << cut + "&weak_etag=1" << "weak_etag=1" << "" << false << false;
        QTest::newRow("unreadable validator") << cut << "" << "garble" << false << false;
    }
    // Interrupts a download at 100000 bytes, changes the server's file or the stored validator as
    // the row says, and resumes. The result must equal one whole file, the old or the new,
    // whatever the row.
    void a_resume_never_splices_two_files() {
        QFETCH(QString, first);
        QFETCH(QString, later);
        QFETCH(QString, between);
        QFETCH(bool, if_range);
        QFETCH(bool, restarted);
        make_folder();
        const QString faults = QStringLiteral("path=/api/versions/501/files/hap&method=GET&");
        server_->fault(faults + first);
        // Set after the first fault, which is used up by the first GET, so this one answers the
        // resume.
        if (!later.isEmpty()) server_->fault(faults + later);
        Downloader d = downloader();
        QVERIFY(!d.download_file(hap_url(), final_path()));
        const QString part = final_path() + QStringLiteral(".part");
        // The rows with a later fault are the two where the server gives no usable validator, so
        // an empty "later" also means that one must have been stored beside the partial file.
        QCOMPARE(QFileInfo::exists(Downloader::validator_path(part)), later.isEmpty());

        const QString served = data_.path() + QStringLiteral("/packages/501/app.hap");
        QByteArray expected = hap_;
        if (between == u"replace") {
            server_->replace_package(QStringLiteral("501"), QStringLiteral("hap"));
            expected = read_all(served);
            // Guards the row itself: with equal size and other bytes the sizes give no hint of the
            // change, so the validator alone can reveal it.
            QVERIFY(expected.size() == hap_.size() && expected != hap_);
        } else if (between == u"resize") {
            // 308100 bytes against the old 307323, from another seed, so both the length and the
            // start of the file differ.
            expected = random_bytes(kSize + 777, 9);
            QSaveFile replacement(served);  // written beside and renamed over
            QVERIFY(replacement.open(QIODevice::WriteOnly) && replacement.write(expected) == expected.size() && replacement.commit());
        } else if (between == u"garble") {
            write_file(Downloader::validator_path(part), QByteArray("\x01\x7f garbled"));
        }
        log_.clear();
        QVERIFY(d.download_file(hap_url(), final_path()));
        QCOMPARE(read_all(final_path()), expected);
        // gets_of() returns a bare "GET" when the header was not sent, so any other text means
        // that If-Range was there. The last entry is the resume.
        QCOMPARE(gets_of("hap", "if-range").last() != QStringLiteral("GET"), if_range);
        QCOMPARE(log_.lines().contains(QStringLiteral("⚠️ 服务器上的文件已更换，丢弃未完成的部分，从头下载新文件")), restarted);
        QVERIFY(!QFileInfo::exists(part) && !QFileInfo::exists(Downloader::validator_path(part)));

        QFile::remove(final_path());  // not the file the other cases compare with
    }

    // A published checksum is checked on the bytes as they stream in, and on a file already on
    // disk before it is trusted; a mismatch is fetched once more, a second one ends the download.
    void published_checksums_data() {
        QTest::addColumn<QString>("published");  // "right", "malformed" or "" (none)
        QTest::addColumn<QString>("fault");      // on the HAP's GET
        QTest::addColumn<bool>("stale_file");    // a final file of the right size but other bytes
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("hap_gets");
        QTest::addColumn<QString>("line");
        QTest::newRow("right") << "right" << "" << false << true << 1 << "🔒 SHA-256 校验通过: app.hap";
        QTest::newRow("wrong once, then right") << "right" << "times=1&corrupt_at=5000" << false << true << 2
                                                << "⚠️ HAP文件与发布的 SHA-256 不符，重新下载一次: app.hap";
        QTest::newRow("wrong twice") << "right" << "times=2&corrupt_at=5000" << false << false << 2 << "❌ SHA-256 校验失败: app.hap";
        QTest::newRow("a file on disk that changed") << "right" << "" << true << true << 1
                                                     << "⚠️ HAP文件与发布的 SHA-256 不符，删除后重新下载: app.hap";
        QTest::newRow("none published") << "" << "" << false << true << 1 << "✅ 文件下载完成: app.hap";
    }
    void published_checksums() {
        QFETCH(QString, published);
        QFETCH(QString, fault);
        QFETCH(bool, stale_file);
        QFETCH(bool, ok);
        QFETCH(int, hap_gets);
        QFETCH(QString, line);
        CatalogueVersion v = version();
        if (published == u"right") v.sha256 = {sha(hap_), sha(hsp_), {}};
        if (!fault.isEmpty()) server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&") + fault);
        if (stale_file) {
            QByteArray other = hap_;
            other[100] = static_cast<char>(other[100] ^ 1);
            write_file(final_path(), other);
        }
        QCOMPARE(downloader().download_version_files(v), ok);
        QVERIFY2(log_.lines().contains(line), qPrintable(log_.lines().join(u'|')));
        QCOMPARE(gets_of("hap").count(QStringLiteral("GET")), hap_gets);
        if (ok) {
            QCOMPARE(read_all(final_path()), hap_);
            QCOMPARE(read_all(final_path(QStringLiteral("app.hsp"))), hsp_);
            return;
        }
        // Refused: nothing left that fails the check, the HSP not fetched, and one dialog naming both hashes.
        QVERIFY(!QFileInfo::exists(final_path()) && !QFileInfo::exists(final_path() + QStringLiteral(".part")));
        QVERIFY(gets_of("hsp").isEmpty());
        QCOMPARE(dialogs_.size(), 1);
        const QString published_hex = QString::fromLatin1(sha(hap_));
        QVERIFY2(dialogs_[0].startsWith(QStringLiteral("错误/文件校验失败：app.hap\n\n发布的 SHA-256：\n%1 %2 %3 %4\n")
                                            .arg(published_hex.mid(0, 16), published_hex.mid(16, 16), published_hex.mid(32, 16), published_hex.mid(48, 16))),
                 qPrintable(dialogs_[0]));
    }

    // A version may publish its checksums in the versions page, in its info, or in both; the
    // page's counts first, and two that differ refuse the version before anything is fetched.
    void checksums_from_the_page_and_the_info_data() {
        QTest::addColumn<QString>("page");  // the HAP's checksum: "right", "wrong", "malformed" or "" (none)
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("hap_gets");
        QTest::addColumn<QString>("line");
        const QString passed = QStringLiteral("🔒 SHA-256 校验通过: app.hap");
        QTest::newRow("page only") << "right" << "" << true << 1 << passed;
        QTest::newRow("info only") << "" << "right" << true << 1 << passed;
        QTest::newRow("info only, wrong") << "" << "wrong" << false << 2 << "❌ SHA-256 校验失败: app.hap";
        QTest::newRow("both equal") << "right" << "right" << true << 1 << passed;
        QTest::newRow("both different") << "right" << "wrong" << false << 0 << "❌ 版本列表与版本详情发布的 SHA-256 不一致: app.hap";
        QTest::newRow("malformed in the page") << "malformed" << "right" << true << 1 << passed;
        QTest::newRow("malformed in the info") << "right" << "malformed" << true << 1 << passed;
        QTest::newRow("malformed in both") << "malformed" << "malformed" << true << 1
                                           << "⚠️ 版本信息中的 SHA-256 (hap) 格式无效，已忽略，不做校验";
    }
    void checksums_from_the_page_and_the_info() {
        QFETCH(QString, page);
        QFETCH(QString, info);
        QFETCH(bool, ok);
        QFETCH(int, hap_gets);
        QFETCH(QString, line);
        auto published = [&](const QString& which) { return which == u"right" ? sha(hap_) : which == u"wrong" ? sha(hsp_) : QByteArray("not-a-checksum"); };
        CatalogueVersion v = version();
        if (page == u"malformed") v.sha256.malformed = QStringList{QStringLiteral("hap")};
        else if (!page.isEmpty()) v.sha256.hap = published(page);
        // The info as the server sends it.
        json details{{"id", 501}, {"version", "5.0.1"}, {"files", {{"hap", "app.hap"}, {"hsp", "app.hsp"}}}};
        if (!info.isEmpty()) details["sha256"] = {{"hap", published(info).toStdString()}};
        server_->fault(QStringLiteral("path=/api/versions/501/info&status=200&content_type=application/json&body=") +
                       test::percent_encoded(QString::fromStdString(details.dump())));
        QCOMPARE(downloader().download_version_files(v), ok);
        QVERIFY2(log_.lines().contains(line), qPrintable(log_.lines().join(u'|')));
        QCOMPARE(gets_of("hap").count(QStringLiteral("GET")), hap_gets);
        if (ok) {
            QCOMPARE(read_all(final_path()), hap_);
        } else if (hap_gets == 0) {
            QCOMPARE(dialogs_.size(), 1);
            QVERIFY2(dialogs_[0].startsWith(QStringLiteral("错误/版本信息无效：版本列表与版本详情发布的 SHA-256 不一致（app.hap）")), qPrintable(dialogs_[0]));
            QVERIFY(gets_of("hsp").isEmpty());
        }
    }

    // The info a caller already has (the details pane's) is used as it is, not asked for again.
    void checksums_from_the_info_the_caller_has() {
        CatalogueVersion details = version();
        details.sha256.hap = sha(hsp_);
        DownloadContext context{download_dir(), server_->base_url(), {}, QStringLiteral("5"), log_.sink(),
                                [this](const QString& title, const QString& message) { dialogs_.append(title + u'/' + message); }, 10000, 3000};
        context.version_details = details;
        QVERIFY(!Downloader(context).download_version_files(version()));
        QVERIFY2(log_.lines().contains(QStringLiteral("❌ SHA-256 校验失败: app.hap")), qPrintable(log_.lines().join(u'|')));
        for (const auto& r : server_->requests()) QVERIFY2(r["path"] != "/api/versions/501/info", r.dump().c_str());
    }

    // "取消": the transfer stops after the chunk under way; the partial file and its validator stay.
    void a_cancelled_download_keeps_its_partial_file() {
        make_folder();
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&slow_ms=5"));
        auto cancel = std::make_shared<CancelFlag>();
        DownloadContext context{download_dir(), server_->base_url(), {}, QStringLiteral("5"), log_.sink(), {}, 10000, 3000};
        context.cancel = cancel;
        // Cancelled once 32 KiB are in, however the pieces came.
        context.progress = [cancel](qint64 done, qint64) {
            if (done >= 32 * 1024) cancel->cancel();
        };
        Downloader d(context);
        QCOMPARE(d.fetch_file(hap_url(), final_path(), std::nullopt), Downloader::Fetched::Cancelled);
        QVERIFY(d.was_cancelled());
        QVERIFY(!log_.lines().last().startsWith(QStringLiteral("❌")));
        const QString part = final_path() + QStringLiteral(".part");
        QVERIFY(QFileInfo(part).size() > 0 && QFileInfo(part).size() < kSize);
        QVERIFY(QFileInfo::exists(Downloader::validator_path(part)));
        // The next try resumes where it stopped.
        const qint64 kept = QFileInfo(part).size();
        QVERIFY(downloader().download_file(hap_url(), final_path()));
        QCOMPARE(gets_of("hap", "range").last(), QStringLiteral("GET bytes=%1-").arg(kept));
    }

    void resume_variants_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("range ignored") << QStringLiteral("ignore_range=1") << QStringLiteral("⚠️ 服务器不支持断点续传，重新开始下载");
        // With no total in the answer, the size is the 50000 bytes on disk plus the 257323 still
        // to come, which gives 307323, or 0.29 MB.
        QTest::newRow("unknown total") << QStringLiteral("range_star=1") << QStringLiteral("📍 断点续传: 0.05 MB / 0.29 MB");
        // The call must succeed by itself: it drops the partial file and asks again, and "times=1"
        // lets that second request through. Appending bytes from the wrong offset would give a
        // damaged file.
        QTest::newRow("wrong start") << QStringLiteral("times=1&range_shift=1000")
                                     << QStringLiteral("⚠️ 服务器续传的位置与请求不符，丢弃未完成的部分并重新下载");
    }
    void resume_variants() {
        make_folder();
        QFETCH(QString, fault);
        QFETCH(QString, line);
        // Written by hand with no validator beside it, so these resumes go out with a Range and no
        // If-Range.
        write_file(final_path() + QStringLiteral(".part"), hap_.left(50000));
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&") + fault);
        QVERIFY(downloader().download_file(hap_url(), final_path()));
        QVERIFY2(log_.lines().contains(line), qPrintable(log_.lines().join(u'|')));
        QCOMPARE(read_all(final_path()), hap_);
        QVERIFY(!QFileInfo::exists(final_path() + QStringLiteral(".part")));
    }

    // The declared length is the largest signed 64-bit number. As the total is unknown, it would
    // have to be added to the 50000 bytes on disk, which overflows, so the answer must be refused
    // before anything is written.
    void a_resume_length_beyond_any_file_is_refused() {
        make_folder();
        write_file(final_path() + QStringLiteral(".part"), hap_.left(50000));
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&range_star=1&length=9223372036854775807"));
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载失败: 服务器声明的长度无效 (Content-Length: 9223372036854775807)"));
        // The contents are compared, not just the size: a refused answer must leave the partial
        // file as it was, ready for a later resume.
        QCOMPARE(read_all(final_path() + QStringLiteral(".part")), hap_.left(50000));
        QVERIFY(!QFileInfo::exists(final_path()));
        QVERIFY(downloader().download_file(hap_url(), final_path()));  // a sound answer resumes
    }

    // A range that starts at or after the end of the file gets status 416. With 307323 bytes on
    // disk this means there is nothing left to fetch; with 307328 the partial file can't belong to
    // this file.
    void a_416_finishes_a_whole_partial_and_drops_a_stale_one() {
        make_folder();
        write_file(final_path() + QStringLiteral(".part"), hap_);  // already whole
        QVERIFY(downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("✅ 文件下载完成: app.hap"));
        QCOMPARE(read_all(final_path()), hap_);

        QFile::remove(final_path());
        write_file(final_path() + QStringLiteral(".part"), hap_ + QByteArray("extra"));  // longer than the file
        log_.clear();
        // The call that meets the stale partial file removes it and still fails; it does not start
        // over by itself, unlike the wrong start in resume_variants().
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载失败: HTTP 416"));
        QVERIFY(!QFileInfo::exists(final_path() + QStringLiteral(".part")));
        QVERIFY(downloader().download_file(hap_url(), final_path()));  // the next attempt starts afresh
    }

    // Errors that say nothing about the bytes on disk: the same 1000-byte partial file has to
    // survive a 404, a 401 and a redirect loop, so that a later try can resume from it.
    void statuses_that_end_a_download() {
        make_folder();
        write_file(final_path() + QStringLiteral(".part"), hap_.left(1000));
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&status=404"));
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载失败: HTTP 404"));
        QCOMPARE(QFileInfo(final_path() + QStringLiteral(".part")).size(), 1000);  // untouched

        // The text of the body's "error" member must turn up in the log line. The body is
        // percent-encoded to get its quotes, braces and Chinese characters through the query
        // string.
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&status=401&body=") +
                       test::percent_encoded(QStringLiteral("{\"error\": \"令牌过期\"}")));
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载失败 - 认证失败: 令牌过期"));

        // A redirect loop is reported as such, not as its last status.
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&status=302&redirect=/api/versions/501/files/hap/download"));
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载异常: 重定向次数过多（超过 10 次）"));
        QCOMPARE(QFileInfo(final_path() + QStringLiteral(".part")).size(), 1000);
        QFile::remove(final_path() + QStringLiteral(".part"));
    }

    void a_time_out_while_waiting_for_data_is_a_failure_of_its_own() {
        make_folder();
        // One piece of 1 KiB, then nothing for longer than the 3 s time-out.
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&slow_ms=5000"));
        QVERIFY(!downloader().download_file(hap_url(), final_path()));
        // The 3 in the message comes from the 3000 ms set in downloader(); changing that value
        // changes this text.
        QCOMPARE(log_.lines().last(), QStringLiteral("❌ 下载异常: 请求超时（3 秒内没有数据）"));
        QCOMPARE(QFileInfo(final_path() + QStringLiteral(".part")).size(), 1024);  // kept for a resume
    }

    // With no declared length there is no total to work out a percentage from or to compare with
    // at the end, so the end of the body counts as the end of the file.
    void no_length_means_no_progress_and_whatever_arrives() {
        make_folder();
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&times=1&no_length=1"));
        QVERIFY(downloader().download_file(hap_url(), final_path()));
        QVERIFY(log_.lines().filter(QStringLiteral("📊")).isEmpty());
        QCOMPARE(read_all(final_path()), hap_);
    }

    // The probe deletes a file only when the server states a different size. If it learns no size,
    // the file stays, even one of 10 bytes as below.
    void the_size_probe_decides_about_an_existing_file() {
        make_folder();
        // Wrong size: deleted and fetched again.
        write_file(final_path(), QByteArray(10, 'x'));
        Downloader d = downloader(QStringLiteral("secret"));
        QVERIFY(!d._is_local_file_complete(hap_url(), final_path()));
        QVERIFY(!QFileInfo::exists(final_path()));
        QVERIFY(d.download_file(hap_url(), final_path()));
        // The probe never carries the key; the download does.
        QCOMPARE(gets_of("hap", "x-api-key"), (QStringList{QStringLiteral("HEAD"), QStringLiteral("GET secret")}));

        // A probe that fails, is refused or has no length: the file counts as complete.
        for (const QString& fault : {QStringLiteral("status=401"), QStringLiteral("no_length=1"), QStringLiteral("status=500")}) {
            server_->reset();
            write_file(final_path(), QByteArray(10, 'x'));
            server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=HEAD&") + fault);
            QVERIFY(d._is_local_file_complete(hap_url(), final_path()));
            QCOMPARE(gets_of("hap"), QStringList{QStringLiteral("HEAD")});
        }
        // The ten bytes left by the loop are no HAP and would fail the comparison in cleanup().
        QFile::remove(final_path());
    }

    // A second server on the same data, with its own base URL, is another origin serving identical
    // bytes. The download must follow the redirect and succeed, but leave the key behind.
    void the_key_is_not_forwarded_to_another_origin() {
        make_folder();
        CatalogueServer other(data_.path());
        server_->fault(QStringLiteral("path=/api/versions/501/files/hap&method=GET&status=302&redirect=") +
                       test::percent_encoded(other.base_url() + QStringLiteral("/api/versions/501/files/hap/download")));
        QVERIFY2(downloader(QStringLiteral("secret")).download_file(hap_url(), final_path()), qPrintable(log_.lines().join(u'\n')));
        QCOMPARE(read_all(final_path()), hap_);
        const json seen = other.requests();
        // One request, so the header check below covers all that the other server was sent.
        QVERIFY(seen.size() == 1u);
        QVERIFY(!seen[0]["headers"].contains("x-api-key"));
    }

    // Names that each are plain but cannot lie side by side, and ids that cannot be folders:
    // refused before any request, with which one and why.
    void refused_names_and_ids_send_nothing_data() {
        QTest::addColumn<QString>("hap");
        QTest::addColumn<QString>("hsp");
        QTest::addColumn<QString>("app_id");
        QTest::addColumn<QString>("version_id");
        QTest::addColumn<QString>("message");
        auto bad_id = [](const QString& which, const QString& id, const QString& why) {
            return QStringLiteral("错误/版本信息无效：%1“%2”不能用作下载目录名：%3。").arg(which, id, why);
        };
        const QString up = QStringLiteral("指向当前目录或上级目录");
        const QString slash = QStringLiteral("含有斜杠或反斜杠");
        const QString colon = QStringLiteral("含有冒号（Qt 会把它当作资源路径，Windows 会当作驱动器）");
        const QString device = QStringLiteral("是 Windows 保留的设备名");
        const QString trimmed = QStringLiteral("以点或空格结尾（Windows 会去掉它们）");
        const QString hap = QStringLiteral("app.hap");
        const QString hsp = QStringLiteral("app.hsp");
        const QString five = QStringLiteral("5");
        const QString v501 = QStringLiteral("501");
        QTest::newRow("hap named as the hsp") << hsp << hsp << five << v501 << QStringLiteral("错误/版本信息无效：HAP 和 HSP 文件名相同（app.hsp）");
        QTest::newRow("app id ..") << hap << hsp << ".." << v501 << bad_id("应用ID", "..", up);
        QTest::newRow("version id with slash") << hap << hsp << five << "../../x" << bad_id("版本ID", "../../x", slash);
        QTest::newRow("app id with backslash") << hap << hsp << "a\\b" << v501 << bad_id("应用ID", "a\\b", slash);
        QTest::newRow("empty app id") << hap << hsp << "" << v501 << bad_id("应用ID", "", QStringLiteral("名称为空"));
        // The app's folder would be the job lock's file (or the one QLockFile makes beside it).
        QTest::newRow("app id of the job lock") << hap << hsp << ".quillfern-job.lock" << v501
                                                << bad_id("应用ID", ".quillfern-job.lock", QStringLiteral("与下载目录中的任务锁文件同名"));
        QTest::newRow("app id of the lock's removal lock")
            << hap << hsp << ".Quillfern-Job.lock.rmlock" << v501
            << bad_id("应用ID", ".Quillfern-Job.lock.rmlock", QStringLiteral("与下载目录中的任务锁文件同名"));
        // Names Qt or Windows take for something else than a file in the folder: a resource
        // path (":x"), a drive ("C:x"), a device (CON), a name Windows trims.
        QTest::newRow("version id :x") << hap << hsp << "a" << ":x" << bad_id("版本ID", ":x", colon);
        QTest::newRow("version id C:x") << hap << hsp << five << "C:x" << bad_id("版本ID", "C:x", colon);
        QTest::newRow("app id C:") << hap << hsp << "C:" << v501 << bad_id("应用ID", "C:", colon);
        QTest::newRow("app id CON") << hap << hsp << "CON" << v501 << bad_id("应用ID", "CON", device);
        QTest::newRow("version id lpt9.x") << hap << hsp << five << "Lpt9.x" << bad_id("版本ID", "Lpt9.x", device);
        QTest::newRow("app id ending in a blank") << hap << hsp << "a " << v501 << bad_id("应用ID", "a ", trimmed);
        auto windows_char = [](const QString& c) { return QStringLiteral("含有 Windows 文件名不允许的字符“%1”").arg(c); };
        QTest::newRow("version id a|b") << hap << hsp << five << "a|b" << bad_id("版本ID", "a|b", windows_char("|"));
        QTest::newRow("app id what?") << hap << hsp << "what?" << v501 << bad_id("应用ID", "what?", windows_char("?"));
        // One package's partial file would be the other's final file.
        const QString clash = QStringLiteral("错误/版本信息无效：HAP 和 HSP 文件名冲突");
        QTest::newRow("hap is the hsp's partial file") << "x.hsp.part" << "x.hsp" << five << v501 << clash;
        QTest::newRow("hsp is the hap's partial file") << "x.hap" << "x.hap.part" << five << v501 << clash;
        QTest::newRow("hsp is the hap's validator") << "x.hap" << "x.hap.part.validator" << five << v501 << clash;
    }
    void refused_names_and_ids_send_nothing() {
        QFETCH(QString, hap);
        QFETCH(QString, hsp);
        QFETCH(QString, app_id);
        QFETCH(QString, version_id);
        QFETCH(QString, message);
        QVERIFY(!downloader({}, app_id).download_version_files(version(hap, hsp, version_id)));
        QCOMPARE(dialogs_.size(), 1);
        QVERIFY2(dialogs_[0].startsWith(message), qPrintable(dialogs_[0]));
        QVERIFY(server_->requests().empty());
        // Not even a folder was made, here or in the working folder (cleanup() looks at both).
        QVERIFY(!QFileInfo::exists(download_dir()));
    }

    // Files the catalogue's record could not give (they were refused as it was read): the user
    // is told as it was written down, and nothing is asked for.
    void refused_files_end_the_download_before_any_request() {
        CatalogueVersion v = version();
        v.files = {};
        v.files_refused = Refusal{QStringLiteral("❌ 文件信息格式错误: 期望字典，实际收到 array"), QStringLiteral("文件信息格式错误: array")};
        QVERIFY(!downloader().download_version_files(v));
        QCOMPARE(log_.lines(), QStringList{QStringLiteral("❌ 文件信息格式错误: 期望字典，实际收到 array")});
        QCOMPARE(dialogs_, QStringList{QStringLiteral("错误/文件信息格式错误: array")});
        QVERIFY(server_->requests().empty());
        QVERIFY(!QFileInfo::exists(download_dir()));
    }

    void an_unwritable_download_directory() {
        // A plain file with the directory's name makes creating the folder fail on each system and
        // for each user, while taking away write permission would not stop an administrator.
        write_file(download_dir(), "a file where the directory should be");
        QVERIFY(!downloader().download_version_files(version()));
        // Only the start of the message is compared, leaving the details of the failure open.
        QVERIFY(log_.lines().last().startsWith(QStringLiteral("❌ 文件下载失败: ")));
        QVERIFY(dialogs_.last().startsWith(QStringLiteral("错误/文件下载失败: ")));
        QFile::remove(download_dir());
    }
};

// Sets up a QCoreApplication without the GUI module, so the tests run where there is no display.
// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDownloader)
#include "test_downloader.moc"
