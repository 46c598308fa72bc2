// The catalogue protocol against the project's catalogue server over real loopback sockets.
#include "catalogue/catalogue_client.h"
#include "catalogue/http_client.h"
#include "core_support.h"
#include "download/downloader.h"

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QTest>

using namespace quillfern;
using test::CatalogueServer;
using test::percent_encoded;
using nlohmann::json;

namespace {

// `rfind(path_prefix, 0) == 0` looks at position 0 only, which makes it a "starts with" test.
// False can mean "no key sent" or "no such request at all", so the redirect test also counts the
// requests that arrived.
bool got_key(const nlohmann::json& requests, const std::string& path_prefix) {
    for (const auto& r : requests) {
        if (r["path"].get<std::string>().rfind(path_prefix, 0) == 0 && r["headers"].contains("x-api-key")) return true;
    }
    return false;
}

}  // namespace

class TestCatalogueClient final : public QObject {
    Q_OBJECT
private:
    // Declared before `server_`, so it is destroyed after it: the server goes first, while the
    // data it was started on still exists.
    test::CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;

    // An empty key means that no `x-api-key` header is sent. The timeout is in milliseconds.
    CatalogueConnection connection(const QString& key = {}, int timeout_ms = 10000) const {
        return {server_->base_url(), key, timeout_ms};
    }

private Q_SLOTS:
    // The data must be saved before the server is started on its path. App 1's three versions are
    // relied on further down: with pages of two, page 1 has two of them and one is left. If this
    // function fails, Qt Test runs none of the tests.
    void initTestCase() {
        data_.add_app(1, QStringLiteral("天气"), 3);
        data_.add_app(2, QStringLiteral("Notes"), 0);
        data_.save();
        server_ = std::make_unique<CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }
    // Runs before each test and each data row, so faults set and requests recorded by one do not
    // reach the next. Tests that count requests per step call `reset()` again themselves.
    void init() { server_->reset(); }

    void urls_are_the_base_plus_the_path() {
        QCOMPARE(apps_url(QStringLiteral("http://h:8")), QStringLiteral("http://h:8/api/apps"));
        // The base is joined as it stands, so a trailing slash gives a double one; it is not
        // trimmed here.
        QCOMPARE(apps_url(QStringLiteral("http://h:8/")), QStringLiteral("http://h:8//api/apps"));
        QCOMPARE(versions_url(QStringLiteral("http://h"), QStringLiteral("7"), 2, 20),
                 QStringLiteral("http://h/api/apps/7/versions?page=2&page_size=20"));
        // Ids go in as they are, "%N" included.
        QCOMPARE(versions_url(QStringLiteral("http://h"), QStringLiteral("a%2Fb"), 2, 20),
                 QStringLiteral("http://h/api/apps/a%2Fb/versions?page=2&page_size=20"));
        // An id with "%1" and "%3" in it would be damaged by chained `.arg()` calls, which take
        // them for place markers: the page number 3 could land inside the id. The space and the
        // slash show that nothing is percent-encoded at this step either.
        QCOMPARE(versions_url(QStringLiteral("http://h"), QStringLiteral("x%1y z/%3"), 3, 20),
                 QStringLiteral("http://h/api/apps/x%1y z/%3/versions?page=3&page_size=20"));
        QCOMPARE(package_url(QStringLiteral("http://h"), QStringLiteral("v%2 1"), QStringLiteral("hap")),
                 QStringLiteral("http://h/api/versions/v%2 1/files/hap/download"));
        QCOMPARE(version_info_url(QStringLiteral("http://h"), QStringLiteral("42")), QStringLiteral("http://h/api/versions/42/info"));
        QCOMPARE(package_url(QStringLiteral("http://h"), QStringLiteral("9"), QStringLiteral("hsp")),
                 QStringLiteral("http://h/api/versions/9/files/hsp/download"));
    }

    void app_list_answers_data() {
        QTest::addColumn<QString>("fault");  // empty: the real answer
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        const QString transport = QStringLiteral("无法连接到服务器: ");
        QTest::newRow("ok") << QString() << true << QString();
        QTest::newRow("401 with error") << QStringLiteral("status=401&content_type=application/json&body=") +
                                               percent_encoded(QStringLiteral("{\"error\": \"密钥已停用\"}"))
                                        << false << QStringLiteral("认证失败: 密钥已停用\n\n请在设置中更新有效的 API Key。");
        QTest::newRow("401 empty error") << QStringLiteral("status=401&body=") + percent_encoded(QStringLiteral("{\"error\": \"\"}"))
                                         << false << QStringLiteral("认证失败: API Key 无效或已过期\n\n请在设置中更新有效的 API Key。");
        QTest::newRow("401 html") << QStringLiteral("status=401&body=%3Chtml%3E") << false
                                  << QStringLiteral("认证失败: API Key 无效或已过期\n\n请在设置中更新有效的 API Key。");
        QTest::newRow("500") << QStringLiteral("status=500&body=oops") << false << QStringLiteral("配置加载失败: 服务器响应错误: 500");
        QTest::newRow("400") << QStringLiteral("status=400&body=bad") << false << QStringLiteral("配置加载失败: 服务器响应错误: 400");
        QTest::newRow("407") << QStringLiteral("status=407") << false << QStringLiteral("配置加载失败: 服务器响应错误: 407");
        QTest::newRow("418") << QStringLiteral("status=418") << false << QStringLiteral("配置加载失败: 服务器响应错误: 418");
        QTest::newRow("200 html") << QStringLiteral("status=200&body=%3Chtml%3Ehi%3C/html%3E") << false << transport;
        QTest::newRow("200 null") << QStringLiteral("status=200&content_type=application/json&body=null") << true << QString();
        const QString deep = QString(65, u'[') + QString(65, u']');
        // The server was reached and answered: the message says what it sent, not how to reach it.
        QTest::newRow("200 nested too deep") << QStringLiteral("status=200&body=") + percent_encoded(deep) << false
                                             << QStringLiteral("服务器的回答无法读取: 服务器返回的数据嵌套超过 64 层（开头: %1）\n地址: {url}\n\n"
                                                               "服务器可以连接，但它返回的不是可用的目录数据，请联系服务器管理员。")
                                                    .arg(QString(40, u'['));
        QTest::newRow("200 without end") << QStringLiteral("status=200&endless=1&body=%5B") << false
                                         << QStringLiteral("无法连接到服务器: 服务器响应过大（超过 32 MiB）\n地址: {url}\n\n请检查服务器地址配置或网络连接。");
    }
    void app_list_answers() {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        if (!fault.isEmpty()) server_->fault(QStringLiteral("path=/api/apps&") + fault);
        const CatalogueResult result = fetch_app_list(connection(), apps_url(server_->base_url()));
        QCOMPARE(result.ok, ok);
        if (message.endsWith(u": ")) {
            QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
            QVERIFY(result.message.endsWith(QStringLiteral("\n\n请检查服务器地址配置或网络连接。")));
        } else {
            QCOMPARE(result.message, QString(message).replace(QStringLiteral("{url}"), apps_url(server_->base_url())));
        }
        if (ok && fault.isEmpty()) QVERIFY(result.document["apps"].size() == 2u);
    }

    void nesting_is_limited_and_long_integers_keep_their_digits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("id");  // the text form of the top-level "id", when parsed
        // The outer object is the first level and `depth - 1` arrays follow, so `nested(64)` is
        // one object around 63 arrays, exactly at the limit.
        auto nested = [](int depth, const char* inside = "") {
            return "{\"id\": 1, \"x\": " + QByteArray(depth - 1, '[') + inside + QByteArray(depth - 1, ']') + "}";
        };
        QTest::newRow("64 levels") << nested(64) << true << "1";
        QTest::newRow("65 levels") << nested(65) << false << "";
        // The outer object and 63 arrays make 64 levels, and the inner object is the 65th. Were
        // only arrays counted, this text would still pass, so the row shows that objects count as
        // well.
        QTest::newRow("65 levels of objects") << "{\"id\": 1, \"x\": " + QByteArray(63, '[') + "{\"a\": []}" + QByteArray(63, ']') + "}"
                                              << false << "";
        // With one call per level, 200000 levels could use up the stack. The text has to be
        // refused at the 65th, long before that.
        QTest::newRow("400 KB of brackets") << QByteArray(200000, '[') + QByteArray(200000, ']') << false << "";
        // nlohmann::json stores integers outside the 64-bit range as doubles, which keep about 17
        // digits. These rows require all of them, for ids that are later put into URLs.
        QTest::newRow("beyond 64 bits") << QByteArray("{\"id\": 12345678901234567890123}") << true << "12345678901234567890123";
        QTest::newRow("negative beyond 64 bits") << QByteArray("{\"id\": -99999999999999999999}") << true << "-99999999999999999999";
        // 2^64 - 1, the last value that fits an unsigned 64-bit integer, so it needs no special
        // treatment.
        QTest::newRow("largest unsigned") << QByteArray("{\"id\": 18446744073709551615}") << true << "18446744073709551615";
        QTest::newRow("a real float") << QByteArray("{\"id\": 1.5}") << true << "1.5";
    }
    void nesting_is_limited_and_long_integers_keep_their_digits() {
        QFETCH(QByteArray, text);
        QFETCH(bool, parsed);
        QFETCH(QString, id);
        QString error;
        const std::optional<json> document = parse_json(text, &error);
        QCOMPARE(document.has_value(), parsed);
        if (parsed) QCOMPARE(member_text(*document, "id"), id);
        // `parse_json` gives the bare reason; the longer message with the quoted beginning belongs
        // to the fetch functions and is checked in `app_list_answers`.
        if (!parsed) QCOMPARE(error, QStringLiteral("嵌套超过 64 层"));
        // A 401 answer with a deep `error` gets the default text instead of ending the program.
        if (!parsed) QCOMPARE(auth_error_text("{\"error\": " + text + "}"), QStringLiteral("API Key 无效或已过期"));
    }

    void a_large_document_arrives_whole() {
        // Bigger than the reply's read buffer: read as it arrives, not only at the end.
        QString apps = QStringLiteral("{\"apps\": [");
        // The comma goes before each entry but the first, and the second `.arg` fills both `%2`
        // places, the id and the name.
        for (int i = 0; i < 12000; ++i) apps += QStringLiteral("%1{\"id\": %2, \"name\": \"应用 %2 with a longer name\"}").arg(i ? u"," : u"").arg(i);
        apps += QStringLiteral("]}");
        // Guards the test itself: should the entries get shorter, a small document would pass
        // without exercising the reading in pieces.
        QVERIFY(apps.toUtf8().size() > 600 * 1024);
        // Data and server of its own, so the two apps the other tests expect stay as they are.
        test::CatalogueData big;
        big.document() = nlohmann::json::parse(apps.toStdString());
        big.save();
        CatalogueServer server(big.path());
        const CatalogueResult result = fetch_app_list({server.base_url(), {}, 5000}, apps_url(server.base_url()));
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.document["apps"].size() == 12000u);
    }

    // Said with the address tried (a password in it left out), for the app list and a page alike.
    void unreachable_and_empty_addresses_are_transport_failures() {
        CatalogueServer gone(data_.path());
        const QString url = gone.base_url();
        gone.stop();
        CatalogueResult result = fetch_app_list({url, {}, 5000}, apps_url(url));
        QVERIFY2(result.message.startsWith(QStringLiteral("无法连接到服务器: ")), qPrintable(result.message));
        QVERIFY2(result.message.endsWith(QStringLiteral("\n地址: %1\n\n请检查服务器地址配置或网络连接。").arg(apps_url(url))), qPrintable(result.message));
        const QString with_password = QString(url).replace(QStringLiteral("http://"), QStringLiteral("http://tester:pa55@"));
        result = fetch_app_list({with_password, {}, 5000}, apps_url(with_password));
        QVERIFY2(result.message.contains(QStringLiteral("\n地址: http://tester@%1/api/apps\n").arg(url.mid(7))), qPrintable(result.message));
        QVERIFY(!result.message.contains(QStringLiteral("pa55")));
        const VersionsPageResult page = fetch_versions_page({url, {}, 5000}, versions_url(url, QStringLiteral("1"), 1, 20), 1);
        QVERIFY2(page.message.startsWith(QStringLiteral("无法连接到服务器: ")), qPrintable(page.message));
        QVERIFY2(page.message.endsWith(QStringLiteral("\n地址: %1").arg(versions_url(url, QStringLiteral("1"), 1, 20))), qPrintable(page.message));
        result = fetch_app_list({QString(), {}, 5000}, apps_url(QString()));
        QVERIFY(result.message.startsWith(QStringLiteral("无法连接到服务器: ")));
    }

    void versions_page_answers_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("versions");
        QTest::addColumn<bool>("has_more");
        auto body = [](const char* json) { return QStringLiteral("status=200&body=") + percent_encoded(QString::fromUtf8(json)); };
        QTest::newRow("real") << QString() << true << QString() << 2 << true;
        QTest::newRow("null") << body("null") << true << QString() << 0 << false;
        QTest::newRow("empty array") << body("[]") << true << QString() << 0 << false;
        QTest::newRow("zero") << body("0") << true << QString() << 0 << false;
        QTest::newRow("versions object") << body("{\"versions\": {\"a\": 1}, \"has_more\": true}") << true << QString() << 0 << true;
        QTest::newRow("array of one") << body("[1]") << false << QStringLiteral("版本加载失败: ") << 0 << false;
        QTest::newRow("text") << body("\"x\"") << false << QStringLiteral("版本加载失败: ") << 0 << false;
        QTest::newRow("401") << QStringLiteral("status=401&body=") + percent_encoded(QStringLiteral("{\"error\": \"no\"}")) << false
                             << QStringLiteral("版本加载失败: 认证失败: no\n\n请在设置中更新有效的 API Key。") << 0 << false;
        QTest::newRow("500") << QStringLiteral("status=500") << false << QStringLiteral("版本加载失败: 服务器响应错误: 500") << 0 << false;
        QTest::newRow("400") << QStringLiteral("status=400") << false << QStringLiteral("版本加载失败: 服务器响应错误: 400") << 0 << false;
        QTest::newRow("html") << QStringLiteral("status=200&body=%3Chtml%3E") << false << QStringLiteral("无法连接到服务器: ") << 0 << false;
        QTest::newRow("nested too deep") << body("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]")
                                         << false << QStringLiteral("版本加载失败: 服务器返回的数据嵌套超过 64 层（开头: %1）").arg(QString(40, u'[')) << 0 << false;
        QTest::newRow("without end") << QStringLiteral("status=200&endless=1") << false
                                     << QStringLiteral("无法连接到服务器: 服务器响应过大（超过 32 MiB）\n地址: {url}") << 0 << false;
    }
    void versions_page_answers() {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(int, versions);
        QFETCH(bool, has_more);
        if (!fault.isEmpty()) server_->fault(QStringLiteral("path=/api/apps/1/versions&") + fault);
        const QString url = versions_url(server_->base_url(), QStringLiteral("1"), 1, 2);
        const VersionsPageResult result = fetch_versions_page(connection(), url, 1);
        QCOMPARE(result.ok, ok);
        if (message.endsWith(u": ")) {
            QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
            QVERIFY(!result.message.contains(QStringLiteral("\n\n")));
        } else {
            QCOMPARE(result.message, QString(message).replace(QStringLiteral("{url}"), url));
        }
        QCOMPARE(static_cast<int>(result.page.versions.size()), versions);
        QCOMPARE(result.page.has_more, has_more);
        if (fault.isEmpty()) QVERIFY(result.page.total == 3);
    }

    void version_info_rules() {
        test::LogRecorder log;
        // Not a decimal integer: no request, no line.
        QVERIFY(!fetch_version_info(connection(), nlohmann::json("1.5"), log.sink()));
        // The id is checked before anything else happens: a refused one leaves neither a log line
        // nor a request, as the next two checks confirm.
        QVERIFY(!fetch_version_info(connection(), nlohmann::json("abc"), log.sink()));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(server_->requests().empty());
        // " 102 " asks for 102 and the answer's id becomes the integer.
        server_->fault(QStringLiteral("path=/api/versions/102/info&status=200&content_type=application/json&body=") +
                       percent_encoded(QStringLiteral("{\"id\": \"other\", \"version\": \"1.0.2\"}")));
        // The blanks are trimmed before the URL is built, as the logged address shows, and the
        // answer's own id "other" gives way to the integer 102 that was asked for.
        const auto info = fetch_version_info(connection(), nlohmann::json(" 102 "), log.sink());
        QVERIFY(info);
        QVERIFY((*info)["id"] == nlohmann::json(102));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("🌐 获取版本信息: %1/api/versions/102/info").arg(server_->base_url())});
        // Statuses.
        log.clear();
        server_->fault(QStringLiteral("path=/api/versions/103/info&status=404"));
        // An id may be a JSON number as well as text. A failed status adds its own line after the
        // request's, so the last line is the one compared.
        QVERIFY(!fetch_version_info(connection(), nlohmann::json(103), log.sink()));
        QCOMPARE(log.lines().last(), QStringLiteral("❌ 版本信息获取失败: HTTP 404"));
        server_->fault(QStringLiteral("path=/api/versions/101/info&status=401"));
        QVERIFY(!fetch_version_info(connection(), nlohmann::json(101), log.sink()));
        QCOMPARE(log.lines().last(), QStringLiteral("❌ 认证失败: API Key 无效或已过期"));
        // A body that is not an object: nothing, and no line beyond the request's.
        log.clear();
        // `%5B%5D` is `[]`: valid JSON, but not an object.
        server_->fault(QStringLiteral("path=/api/versions/1/info&status=200&body=%5B%5D"));
        QVERIFY(!fetch_version_info(connection(), nlohmann::json(1), log.sink()));
        QCOMPARE(log.lines().size(), 1);
        // A description nested too deep: refused like any other bad answer.
        log.clear();
        server_->fault(QStringLiteral("path=/api/versions/104/info&status=200&body=") +
                       percent_encoded(QStringLiteral("{\"description\": %1%2}").arg(QString(65, u'['), QString(65, u']'))));
        QVERIFY(!fetch_version_info(connection(), nlohmann::json(104), log.sink()));
        QCOMPARE(log.lines().size(), 1);
        // Big ids keep every digit.
        QCOMPARE(text_form(nlohmann::json::parse("9007199254740993")), QStringLiteral("9007199254740993"));
        // Blanks and leading zeros go, the digits stay. The number is 2^53 + 1, the first whole
        // number a double cannot hold; passing through one would turn the final 3 into a 2.
        QCOMPARE(integer_id(nlohmann::json(" 0009007199254740993 ")), std::optional<QString>(QStringLiteral("9007199254740993")));
        // Beyond 64 bits too: in the request and in the answer's id.
        log.clear();
        server_->fault(QStringLiteral("path=/api/versions/99999999999999999999/info&status=200&body=") +
                       percent_encoded(QStringLiteral("{\"version\": \"9.9\"}")));
        // Twenty nines exceed 2^64 - 1, so the id is handed over as text and compared as text. The
        // answer has no `id` at all here, so the one found afterwards was filled in from the
        // request.
        const auto big = fetch_version_info(connection(), nlohmann::json("99999999999999999999"), log.sink());
        QVERIFY(big);
        QCOMPARE(member_text(*big, "id"), QStringLiteral("99999999999999999999"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("🌐 获取版本信息: %1/api/versions/99999999999999999999/info").arg(server_->base_url())});
    }

    void the_key_goes_only_to_the_catalogue_origin() {
        // No key: no header at all; a key: sent.
        fetch_app_list(connection(), apps_url(server_->base_url()));
        QVERIFY(!got_key(server_->requests(), "/api/apps"));
        server_->reset();
        fetch_app_list(connection(QStringLiteral("k1")), apps_url(server_->base_url()));
        QVERIFY(got_key(server_->requests(), "/api/apps"));
        QVERIFY(server_->requests()[0]["headers"]["x-api-key"] == "k1");

        // Redirected to another origin: followed, without the key.
        CatalogueServer other(data_.path());
        server_->reset();
        // Both servers are on the loopback host, so it is the port that makes `other` a different
        // origin.
        server_->fault(QStringLiteral("path=/api/apps&status=302&redirect=") + percent_encoded(other.base_url() + QStringLiteral("/api/apps")));
        const CatalogueResult result = fetch_app_list(connection(QStringLiteral("k1")), apps_url(server_->base_url()));
        QVERIFY(result.ok);
        // The first hop must still carry the key; only then does its absence at `other` show that
        // it was dropped on the way. The count of one proves that the redirect was followed.
        QVERIFY(got_key(server_->requests(), "/api/apps"));
        QVERIFY(other.requests().size() == 1u);
        QVERIFY(!got_key(other.requests(), "/api/apps"));

        // Redirected within the origin: the key goes along.
        server_->reset();
        // `times=1` makes the server redirect once, so the second request to the same path gets
        // the real list. Without it this would be the endless loop tested next.
        server_->fault(QStringLiteral("path=/api/apps&times=1&status=307&redirect=/api/apps"));
        QVERIFY(fetch_app_list(connection(QStringLiteral("k1")), apps_url(server_->base_url())).ok);
        QVERIFY(server_->requests().size() == 2u);
        QVERIFY(server_->requests()[1]["headers"].contains("x-api-key"));

        // A redirect loop ends as a transport failure.
        server_->reset();
        // No `times` here: each answer points back to the same path, and only the client's own
        // limit on redirects ends it.
        server_->fault(QStringLiteral("path=/api/apps&status=302&redirect=/api/apps"));
        const CatalogueResult loop = fetch_app_list(connection(), apps_url(server_->base_url()));
        QVERIFY(loop.message.startsWith(QStringLiteral("无法连接到服务器: 重定向次数过多")));
    }

    void https_is_checked_and_never_downgraded() {
        if (test::under_wine()) QSKIP("Wine's Schannel serves no TLS: the loopback server cannot answer https");
        // A self-signed certificate for 127.0.0.1, made once for this loopback server alone with
        // `openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj /CN=127.0.0.1
        //  -addext subjectAltName=IP:127.0.0.1`, so that Windows runs need no openssl.
        const QString cert = test::source_path(QStringLiteral("tests/data/tls/cert.pem"));
        const QString key = test::source_path(QStringLiteral("tests/data/tls/key.pem"));
        CatalogueServer secure(data_.path(), {}, {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        QVERIFY(secure.running());
        // Not trusted yet: the standard checks refuse it.
        CatalogueResult result = fetch_app_list({secure.base_url(), {}, 5000}, apps_url(secure.base_url()));
        QVERIFY(result.message.startsWith(QStringLiteral("无法连接到服务器: ")));
        // Trusted: works.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(cert);
        QSslConfiguration::setDefaultConfiguration(config);
        QVERIFY(fetch_app_list({secure.base_url(), {}, 5000}, apps_url(secure.base_url())).ok);
        // A redirect to plain http is refused.
        secure.fault(QStringLiteral("path=/api/apps&status=302&redirect=") + percent_encoded(server_->base_url() + QStringLiteral("/api/apps")));
        result = fetch_app_list({secure.base_url(), QStringLiteral("k"), 5000}, apps_url(secure.base_url()));
        QVERIFY2(result.message.startsWith(QStringLiteral("无法连接到服务器: 拒绝从 HTTPS 重定向")), qPrintable(result.message));
        QVERIFY(server_->requests().empty());
        // The same refusal for a package download names the reason.
        secure.fault(QStringLiteral("path=/api/versions&status=302&redirect=") + percent_encoded(server_->base_url() + QStringLiteral("/x")));
        QTemporaryDir downloads;
        QStringList lines;
        Downloader downloader({downloads.path(), secure.base_url(), QStringLiteral("k"), QStringLiteral("1"),
                               [&](const QString& line) { lines.append(line); }, {}});
        QVERIFY(!downloader.download_file(package_url(secure.base_url(), QStringLiteral("101"), QStringLiteral("hap")),
                                          downloads.filePath(QStringLiteral("a.hap"))));
        QVERIFY2(lines.last().startsWith(QStringLiteral("❌ 下载异常: 拒绝从 HTTPS 重定向到非加密地址: ")), qPrintable(lines.last()));
        QVERIFY(server_->requests().empty());
    }

    // What a log line shows of an address: never its user name and password.
    void an_address_is_logged_without_its_user_info_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8080/api") << QStringLiteral("http://127.0.0.1:8080/api");
        QTest::newRow("user and password") << QStringLiteral("http://user:pa55@host:8080/api/apps") << QStringLiteral("http://host:8080/api/apps");
        QTest::newRow("user only") << QStringLiteral("https://user@host/") << QStringLiteral("https://host/");
        QTest::newRow("a blank and an @ in the password") << QStringLiteral("http://u:p a@ss@host/x") << QStringLiteral("http://host/x");
        QTest::newRow("an @ in the path") << QStringLiteral("http://host/a@b") << QStringLiteral("http://host/a@b");
    }
    void an_address_is_logged_without_its_user_info() {
        QFETCH(QString, url);
        QTEST(url_for_log(url), "shown");
    }

    void a_stalled_server_times_out_but_a_slow_steady_one_does_not() {
        server_->fault(QStringLiteral("path=/api/apps&times=1&stall=head"));
        // The server leaves this request hanging and the client waits 1000 ms, so the fetch must
        // end with the timeout text instead of blocking.
        CatalogueResult result = fetch_app_list(connection({}, 1000), apps_url(server_->base_url()));
        QVERIFY2(result.message.startsWith(QStringLiteral("无法连接到服务器: 请求超时")), qPrintable(result.message));

        // Nine pieces 300 ms apart: 2.7 s in all, never 1 s without data.
        QString body = QStringLiteral("{\"apps\": [], \"pad\": \"");
        // The body comes to 21 + 8192 + 2 = 8215 bytes, just over 8 KiB, which is why there is a
        // ninth piece.
        body += QString(8 * 1024, u'x');
        body += QStringLiteral("\"}");
        server_->fault(QStringLiteral("path=/api/apps&times=1&slow_ms=300&status=200&body=") + percent_encoded(body));
        // Same 1000 ms as above, but the transfer takes longer than that in total. Success shows
        // that the timeout measures the silence between pieces; a limit on the whole request would
        // cut off large but steady answers.
        result = fetch_app_list(connection({}, 1000), apps_url(server_->base_url()));
        QVERIFY2(result.ok, qPrintable(result.message));
    }
};

// The sockets need an event loop but no windows, so a `QCoreApplication` is enough.
QTEST_GUILESS_MAIN(TestCatalogueClient)
#include "test_catalogue_client.moc"
