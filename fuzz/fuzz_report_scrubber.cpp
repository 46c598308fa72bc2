// A bug report composed from any texts (a fault log's among them): the key, the device's UDID
// (unless asked for) and every other UDID this process has seen never appear in any member,
// whatever the texts hold. The key is
// looked for as written in any case, percent-encoded and JSON-escaped; a UDID in any case with
// blanks anywhere in it.
//
// Input: three lines (the key, the device's UDID, another device's UDID), then the texts. In the
// texts, {K} {P} {J} stand for the key as written, percent-encoded and JSON-escaped, {U} {u} {S}
// for the UDID as written, in lower case and in groups of four, {O} for the other UDID; a key
// line of odd length asks for the UDID.
#include "device/bug_report.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <cstdlib>

using namespace quillfern;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// Only what a key or a UDID is made of: printable ASCII without blanks; a UDID letters and digits.
QString only(const QByteArray& line, bool udid, const char* fallback) {
    QString out;
    for (const char c : line) {
        if (udid ? std::isalnum(static_cast<unsigned char>(c)) : (c > 0x20 && c < 0x7F)) out += QLatin1Char(c);
    }
    return out.isEmpty() ? QString::fromLatin1(fallback) : out.left(64);
}

QString json_escaped(QString text) {
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'/', QStringLiteral("\\/"));
}

QString flattened(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).remove(blanks).toLower();
}

void check_member(const QString& text, const QString& key, const QStringList& udids) {
    for (const QString& form : {key, QString::fromLatin1(QUrl::toPercentEncoding(key)), json_escaped(key)}) {
        check(!text.contains(form, Qt::CaseInsensitive));
    }
    const QString flat = flattened(text);
    for (const QString& udid : udids) check(!flat.contains(udid.toLower()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> lines = bytes.split('\n');
    const QString key = only(lines.value(0), false, "s3cret/Key+42=");
    const QString udid = only(lines.value(1), true, "5C0FFEE0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678");
    const QString other = only(lines.value(2), true, "0DDBA11223344556677889900AABBCCDDEEFF00112233445566778899AABBCC0");
    const bool include_udid = lines.value(0).size() % 2 == 1;
    QString text = QString::fromUtf8(lines.mid(3).join('\n'));
    QString grouped;
    for (qsizetype i = 0; i < udid.size(); i += 4) grouped += udid.mid(i, 4) + u' ';
    text.replace(QStringLiteral("{K}"), key)
        .replace(QStringLiteral("{P}"), QString::fromLatin1(QUrl::toPercentEncoding(key)))
        .replace(QStringLiteral("{J}"), json_escaped(key))
        .replace(QStringLiteral("{U}"), udid)
        .replace(QStringLiteral("{u}"), udid.toLower())
        .replace(QStringLiteral("{S}"), grouped)
        .replace(QStringLiteral("{O}"), other);

    ReportRequest request;
    request.app_name = text.left(40);
    request.bundle = text.mid(40, 30);
    request.catalogue_version = text.mid(70, 20);
    request.device = text.mid(90, 30).isEmpty() ? QStringLiteral("dev-a") : text.mid(90, 30);
    request.console_log = text;
    request.last_job = text.right(60);
    request.include_udid = include_udid;
    request.secrets = {key};
    request.time = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7));
    ReportContents contents;
    contents.udid = udid;
    contents.other_udids = {other};
    contents.facts = DeviceFacts{text.left(20), text.mid(20, 40), text.mid(60, 5), text.mid(65, 30), false};
    contents.installed = InstalledVersion{};
    contents.installed->state = InstalledVersion::State::Installed;
    contents.installed->version_name = text.mid(10, 20);
    contents.hilog = text.toUtf8();
    contents.screenshot_missing = text.mid(5, 50);
    FaultLog fault;
    fault.name = FaultLogName{QStringLiteral("jscrash-com.x-20010608-1.log"), QStringLiteral("jscrash"), QStringLiteral("com.x"), 20010608, 1};
    fault.reason = text.mid(15, 30);
    fault.error = text.mid(25, 10);
    fault.message = text.mid(35, 60);
    fault.timestamp = text.mid(45, 23);
    fault.cut = include_udid;
    contents.faults.push_back({fault, text.toUtf8()});
    contents.faults_since = text.mid(50, 80);
    contents.faults_unreadable = {QStringLiteral("jscrash-com.x-20010608-0.log: ") + text.mid(55, 40)};

    const ReportFiles files = compose_report(request, contents);
    QStringList hidden{other};
    if (!include_udid) hidden.append(udid);
    for (const ReportMember& member : files.members) {
        check(member.file.isEmpty());
        check_member(QString::fromUtf8(member.bytes), key, hidden);
    }
    for (const ReportPart& part : files.parts) check_member(part.missing, key, hidden);
    return 0;
}
