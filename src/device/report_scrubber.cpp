#include "device/report_scrubber.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>

#include <algorithm>

namespace quillfern {
namespace {

QString hex2(uint value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')); }
QString hex4(uint value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

// Every way one character (a code point, as UTF-16) may be written: itself; percent-encoded, each
// of its UTF-8 bytes (and a blank as "+"); JSON-escaped (\/, \", \\ and \uXXXX).
QString one_character(const QString& c) {
    QStringList ways{QRegularExpression::escape(c)};
    QString percent;
    for (const char byte : c.toUtf8()) percent += u'%' + hex2(static_cast<unsigned char>(byte));
    ways.append(percent);
    if (c == u" ") ways.append(QStringLiteral("\\+"));
    if (c == u"/" || c == u"\"" || c == u"\\") ways.append(QRegularExpression::escape(u'\\' + c));
    QString escaped;
    for (const QChar unit : c) escaped += QStringLiteral("\\\\u") + hex4(unit.unicode());
    ways.append(escaped);
    return QStringLiteral("(?:%1)").arg(ways.join(u'|'));
}

}  // namespace

ReportScrubber::ReportScrubber(const QStringList& secrets, const QStringList& udids) {
    for (const QString& secret : secrets) add(secret, false, QCoreApplication::translate("BugReport", "[已隐去]"));
    for (const QString& udid : udids) add(udid, true, QCoreApplication::translate("BugReport", "[UDID 已隐去]"));
}

void ReportScrubber::add(const QString& value, bool blanks_between, const QString& marker) {
    if (value.isEmpty()) return;
    // The whole forms, plainly, go first. They are found in one pass whatever the text, where the
    // pattern of every character's ways may give up: when most of a secret's characters may also
    // begin another's escape (backslashes, percent signs), a long run of them leaves it more ways
    // to try than it will, and it then finds nothing from there on. Taken out first, those runs no
    // longer stand in its way.
    if (!blanks_between) {
        QStringList whole{value, QString::fromUtf8(QUrl::toPercentEncoding(value)),
                          QString(value).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'/', QStringLiteral("\\/"))};
        whole.removeDuplicates();
        std::sort(whole.begin(), whole.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (QString& form : whole) form = QRegularExpression::escape(form);
        patterns_.push_back({QRegularExpression(whole.join(u'|'), QRegularExpression::CaseInsensitiveOption), marker});
    }
    QStringList characters;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype length = value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate() ? 2 : 1;
        characters.append(one_character(value.mid(i, length)));
        i += length - 1;
    }
    QRegularExpression expression(characters.join(blanks_between ? QStringLiteral("\\s*") : QString()),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // A pattern too large to compile (a text of thousands of characters): its plain forms, each
    // in any case.
    if (!expression.isValid()) {
        QStringList plain{QRegularExpression::escape(value), QRegularExpression::escape(QString::fromUtf8(value.toUtf8().toPercentEncoding())),
                          QRegularExpression::escape(QString(value).replace(u'/', QStringLiteral("\\/")))};
        plain.removeDuplicates();
        expression = QRegularExpression(plain.join(u'|'), QRegularExpression::CaseInsensitiveOption);
    }
    patterns_.push_back({expression, marker});
}

bool ReportScrubber::finds_any(const QString& value) const {
    for (const Pattern& pattern : patterns_) {
        if (value.contains(pattern.expression)) return true;
    }
    return false;
}

QString ReportScrubber::text(const QString& given) const {
    if (patterns_.empty()) return given;
    // A lone surrogate would make every match fail (and becomes U+FFFD in the file all the same).
    const QString value = QStringView(given).isValidUtf16() ? given : QString::fromUtf8(given.toUtf8());
    if (!finds_any(value)) return value;
    QString out = value;
    for (const Pattern& pattern : patterns_) out.replace(pattern.expression, pattern.marker);
    if (!finds_any(out)) return out;
    // A marker completed a match: remove them all, again until none is left (each pass shortens
    // the text, so this ends).
    out = value;
    for (bool removed = true; removed;) {
        removed = false;
        for (const Pattern& pattern : patterns_) {
            const qsizetype before = out.size();
            out.remove(pattern.expression);
            removed = removed || out.size() != before;
        }
    }
    return out;
}

QByteArray ReportScrubber::bytes(const QByteArray& utf8) const {
    if (patterns_.empty()) return utf8;
    const QString value = QString::fromUtf8(utf8);
    if (!finds_any(value)) return utf8;
    return text(value).toUtf8();
}

}  // namespace quillfern
