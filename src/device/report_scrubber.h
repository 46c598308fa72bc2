#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace quillfern {

// Takes secrets (the API key) and UDIDs out of a text that goes into a bug report, in whatever
// form a program, a server or an app may have written them: in any case; the key also
// percent-encoded or JSON-escaped, wholly or in part; a UDID also with blanks between its
// characters. Whatever is found becomes a marker; should a marker itself make one appear again (a
// secret made of the marker's characters), every match is removed instead.
class ReportScrubber final {
public:
    ReportScrubber(const QStringList& secrets, const QStringList& udids);

    QString text(const QString& value) const;
    QByteArray bytes(const QByteArray& utf8) const;
    // Whether `value` holds any of them in any of those forms.
    bool finds_any(const QString& value) const;

private:
    struct Pattern {
        QRegularExpression expression;
        QString marker;
    };
    void add(const QString& value, bool blanks_between, const QString& marker);

    std::vector<Pattern> patterns_;
};

}  // namespace quillfern
