// The catalogue's app and version records read once: every oddity the documents allow, resolved
// or refused with the texts the user is shown.
#include "catalogue/records.h"

#include <QtTest/QTest>

using namespace quillfern;

namespace {

QString shown(const std::optional<QString>& value) { return value ? *value : QStringLiteral("none"); }
QString shown(const std::optional<QByteArray>& value) { return value ? QString::fromLatin1(*value) : QStringLiteral("none"); }

// Every field of a version as "name=value" lines, so that a row names only the fields it is about.
QStringList fields(const CatalogueVersion& v) {
    QStringList out{QStringLiteral("id=") + v.id, QStringLiteral("info_id=") + shown(v.info_id),
                    QStringLiteral("has_id=%1").arg(v.has_id), QStringLiteral("name=") + shown(v.name),
                    QStringLiteral("number=") + v.number, QStringLiteral("release_date=") + shown(v.release_date),
                    QStringLiteral("description=") + shown(v.description)};
    out.append(v.files_refused ? QStringLiteral("refused=%1 / %2").arg(v.files_refused->log_line, v.files_refused->message)
                               : QStringLiteral("files=%1 %2").arg(v.files.hap, v.files.hsp));
    out.append(v.shown_files ? QStringLiteral("shown=%1 %2").arg(shown(v.shown_files->hap), shown(v.shown_files->hsp)) : QStringLiteral("shown=none"));
    out.append(QStringLiteral("deploy_path=") + (v.deploy_path_refused ? QStringLiteral("refused") : shown(v.deploy_path)));
    out.append(QStringLiteral("sha256=%1 %2 malformed=%3").arg(shown(v.sha256.hap), shown(v.sha256.hsp), v.sha256.malformed.join(u',')));
    return out;
}

const QString kHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

}  // namespace

class TestCatalogueRecords final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versions_data() {
        QTest::addColumn<QByteArray>("document");  // HEX: a checksum's 64 digits
        QTest::addColumn<QStringList>("expected");
        const QString missing = QStringLiteral("refused=❌ 版本信息中缺少文件信息 / 版本信息中缺少文件信息");
        auto refused_name = [](const char* kind, const char* name, const char* why) {
            const QString refused = QStringLiteral("%1 文件名“%2”不能使用：%3").arg(QLatin1String(kind), QString::fromUtf8(name), QString::fromUtf8(why));
            return QStringLiteral("refused=❌ 版本信息中缺少文件信息: %1 / 版本信息中缺少文件信息\n\n%1").arg(refused);
        };
        // Ids: the text form for paths, the integer for the info request, and whether it is one to install.
        QTest::newRow("integer id") << QByteArray(R"({"id": 501, "version": "5.0.1", "files": {"hap": "a.hap", "hsp": "b.hsp"}})")
                                    << QStringList{"id=501", "info_id=501", "has_id=1", "name=5.0.1", "number=5.0.1", "files=a.hap b.hsp"};
        QTest::newRow("id text with blanks") << QByteArray(R"({"id": " 0042 "})") << QStringList{"id= 0042 ", "info_id=42", "has_id=1"};
        QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id": 123456789012345678901234})")
                                           << QStringList{"id=123456789012345678901234", "info_id=123456789012345678901234"};
        QTest::newRow("id 0") << QByteArray(R"({"id": 0})") << QStringList{"id=0", "info_id=0", "has_id=0"};
        QTest::newRow("id empty text") << QByteArray(R"({"id": ""})") << QStringList{"id=", "info_id=none", "has_id=0"};
        QTest::newRow("id null") << QByteArray(R"({"id": null})") << QStringList{"id=", "info_id=none", "has_id=0"};
        QTest::newRow("id absent") << QByteArray("{}") << QStringList{"id=", "info_id=none", "has_id=0"};
        QTest::newRow("id of letters") << QByteArray(R"({"id": "beta"})") << QStringList{"id=beta", "info_id=none", "has_id=1"};
        QTest::newRow("id a fraction") << QByteArray(R"({"id": 1.5})") << QStringList{"id=1.5", "info_id=none", "has_id=1"};
        // Texts: none when absent or null, anything else in its text form; 编号 falls back to the name.
        QTest::newRow("no version_no") << QByteArray(R"({"version": "2.0"})") << QStringList{"name=2.0", "number=2.0"};
        QTest::newRow("version_no null") << QByteArray(R"({"version": "2.0", "version_no": null})") << QStringList{"number="};
        QTest::newRow("version_no a number") << QByteArray(R"({"version": "2.0", "version_no": 20})") << QStringList{"number=20"};
        QTest::newRow("version null") << QByteArray(R"({"version": null, "release_date": "2024-05-01"})")
                                      << QStringList{"name=none", "number=", "release_date=2024-05-01", "description=none"};
        QTest::newRow("texts of other kinds") << QByteArray(R"({"version": 3, "description": ["a"], "release_date": true})")
                                              << QStringList{"name=3", "description=[\"a\"]", "release_date=true"};
        QTest::newRow("empty texts stay empty") << QByteArray(R"({"version": "", "description": ""})") << QStringList{"name=", "description="};
        // Files: the names to download, or why not; the details show what is there.
        QTest::newRow("files absent") << QByteArray("{}") << QStringList{missing, "shown=none none"};
        QTest::newRow("files null") << QByteArray(R"({"files": null})")
                                    << QStringList{"refused=❌ 文件信息格式错误: 期望字典，实际收到 null / 文件信息格式错误: null", "shown=none"};
        QTest::newRow("files an array") << QByteArray(R"({"files": []})")
                                        << QStringList{"refused=❌ 文件信息格式错误: 期望字典，实际收到 array / 文件信息格式错误: array", "shown=none"};
        QTest::newRow("a name that is no text") << QByteArray(R"({"files": {"hap": 5, "hsp": "b.hsp"}})") << QStringList{missing, "shown=5 b.hsp"};
        QTest::newRow("an empty name") << QByteArray(R"({"files": {"hap": "", "hsp": "b.hsp"}})") << QStringList{missing, "shown= b.hsp"};
        QTest::newRow("a null name") << QByteArray(R"({"files": {"hap": "a.hap", "hsp": null}})") << QStringList{missing, "shown=a.hap none"};
        QTest::newRow("a path for a name") << QByteArray(R"({"files": {"hap": "../evil.hap", "hsp": "b.hsp"}})")
                                           << QStringList{refused_name("HAP", "../evil.hap", "含有斜杠或反斜杠"), "shown=../evil.hap b.hsp"};
        QTest::newRow("dot dot") << QByteArray(R"({"files": {"hap": "..", "hsp": "b.hsp"}})")
                                 << QStringList{refused_name("HAP", "..", "指向当前目录或上级目录")};
        QTest::newRow("a backslash") << QByteArray(R"({"files": {"hap": "..\\evil.hap", "hsp": "b.hsp"}})")
                                     << QStringList{refused_name("HAP", "..\\evil.hap", "含有斜杠或反斜杠")};
        QTest::newRow("a drive") << QByteArray(R"({"files": {"hap": ":x.hap", "hsp": "b.hsp"}})")
                                 << QStringList{refused_name("HAP", ":x.hap", "含有冒号（Qt 会把它当作资源路径，Windows 会当作驱动器）")};
        QTest::newRow("a device name") << QByteArray(R"({"files": {"hap": "a.hap", "hsp": "com1.hsp"}})")
                                       << QStringList{refused_name("HSP", "com1.hsp", "是 Windows 保留的设备名")};
        QTest::newRow("a final dot") << QByteArray(R"({"files": {"hap": "a.", "hsp": "b.hsp"}})")
                                     << QStringList{refused_name("HAP", "a.", "以点或空格结尾（Windows 会去掉它们）")};
        QTest::newRow("a tab") << QByteArray("{\"files\": {\"hap\": \"a\\tb.hap\", \"hsp\": \"b.hsp\"}}")
                               << QStringList{refused_name("HAP", "a\tb.hap", "含有 Windows 文件名不允许的字符“U+0009”")};
        QTest::newRow("dot") << QByteArray(R"({"files": {"hap": ".", "hsp": "b.hsp"}})") << QStringList{refused_name("HAP", ".", "指向当前目录或上级目录")};
        QTest::newRow("a device name for the hap") << QByteArray(R"({"files": {"hap": "nul.hap", "hsp": "b.hsp"}})")
                                                   << QStringList{refused_name("HAP", "nul.hap", "是 Windows 保留的设备名")};
        // Characters no Windows file name may hold, refused on every system alike.
        for (const char* c : {"<", ">", "|", "?", "*"}) {
            const QByteArray name = QByteArray("a") + c + "b.hsp";
            QTest::addRow("a %s in a name", c) << (QByteArray("{\"files\": {\"hap\": \"a.hap\", \"hsp\": \"") + name + "\"}}")
                                               << QStringList{refused_name("HSP", name.constData(), QStringLiteral("含有 Windows 文件名不允许的字符“%1”").arg(QLatin1String(c)).toUtf8().constData())};
        }
        QTest::newRow("a quote in a name") << QByteArray("{\"files\": {\"hap\": \"a\\\"b.hap\", \"hsp\": \"b.hsp\"}}")
                                           << QStringList{refused_name("HAP", "a\"b.hap", "含有 Windows 文件名不允许的字符“\"”")};
        // deploy_path: absent, text (slashes made forward) or refused.
        QTest::newRow("no deploy_path") << QByteArray("{}") << QStringList{"deploy_path=none"};
        QTest::newRow("deploy_path with backslashes") << QByteArray(R"({"deploy_path": "data\\local\\tmp\\x"})")
                                                      << QStringList{"deploy_path=data/local/tmp/x"};
        QTest::newRow("deploy_path a number") << QByteArray(R"({"deploy_path": 5})") << QStringList{"deploy_path=refused"};
        QTest::newRow("deploy_path null") << QByteArray(R"({"deploy_path": null})") << QStringList{"deploy_path=refused"};
        // Checksums: lower-case hex of 64 digits; anything else left out and named.
        QTest::newRow("both checksums") << QByteArray(R"({"sha256": {"hap": "HEX", "hsp": "HEX"}})")
                                        << QStringList{QStringLiteral("sha256=%1 %1 malformed=").arg(kHex)};
        QTest::newRow("upper case with blanks") << QByteArray(R"({"sha256": {"hap": "  UPPER  "}})")
                                                << QStringList{QStringLiteral("sha256=%1 none malformed=").arg(kHex)};
        QTest::newRow("a short checksum") << QByteArray(R"({"sha256": {"hap": "abc", "hsp": "HEX"}})")
                                          << QStringList{QStringLiteral("sha256=none %1 malformed=hap").arg(kHex)};
        QTest::newRow("a checksum that is no text") << QByteArray(R"({"sha256": {"hap": null, "hsp": 5}})")
                                                    << QStringList{"sha256=none none malformed=hap,hsp"};
        QTest::newRow("checksums that are no object") << QByteArray(R"({"sha256": "HEX"})") << QStringList{"sha256=none none malformed=hap,hsp"};
        QTest::newRow("no checksums") << QByteArray(R"({"sha256": {}})") << QStringList{"sha256=none none malformed="};
        // Not an object at all (the pager gives such entries no row; the job never gets one).
        QTest::newRow("an array") << QByteArray("[1]") << QStringList{"id=", "has_id=0", "name=none", missing, "deploy_path=none"};
    }
    void versions() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, expected);
        document.replace("UPPER", kHex.toUpper().toLatin1()).replace("HEX", kHex.toLatin1());
        const std::optional<json> record = parse_json(document);
        QVERIFY(record);
        const QStringList got = fields(read_version(*record));
        for (const QString& line : expected) QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral("\n  not in\n") + got.join(u'\n')));
    }

    void apps_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("expected");  // id, name, bundle_name, main_ability
        QTest::newRow("whole") << QByteArray(R"({"id": 7, "name": "Seven", "bundle_name": "com.x.seven", "main_ability": "EntryAbility", "other": 1})")
                               << QStringList{"7", "Seven", "com.x.seven", "EntryAbility"};
        QTest::newRow("text id") << QByteArray(R"({"id": "a7"})") << QStringList{"a7", "none", "none", "none"};
        QTest::newRow("null and empty") << QByteArray(R"({"id": null, "name": "", "bundle_name": null})") << QStringList{"", "", "none", "none"};
        QTest::newRow("other kinds") << QByteArray(R"({"name": 5, "main_ability": {"a": 1}})") << QStringList{"", "5", "none", "{\"a\":1}"};
        QTest::newRow("no object") << QByteArray("\"app\"") << QStringList{"", "none", "none", "none"};
    }
    void apps() {
        QFETCH(QByteArray, document);
        const CatalogueApp app = read_app(*parse_json(document));
        QTEST((QStringList{app.id, shown(app.name), shown(app.bundle_name), shown(app.main_ability)}), "expected");
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRecords)
#include "test_catalogue_records.moc"
