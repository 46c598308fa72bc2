// The watch's JUnit file, read back by an XML parser as a CI system reads it.
#include "cli/junit_report.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

using namespace quillfern::cli;

namespace {

JUnitCase device_case(const QString& version, const QString& device, JUnitCase::Result result = JUnitCase::Result::Passed,
                      const QString& message = {}) {
    JUnitCase c;
    c.suite = QStringLiteral("com.example.weather ") + version;
    c.classname = QStringLiteral("com.example.weather.") + version;
    c.name = device;
    c.seconds = 12.5;
    c.time = QDateTime(QDate(2027, 1, 4), QTime(20, 0), Qt::UTC);
    c.result = result;
    c.message = message;
    c.details = message.isEmpty() ? QString() : message + QStringLiteral("\n  at main (entry.js:3)");
    return c;
}

// The document as a reader sees it: "suite|case|failure-or-error message" per test case, and
// the counts of the root and of each suite.
struct Read {
    QStringList cases;
    QStringList counts;
    QString error;
};

Read read(const QByteArray& xml) {
    Read r;
    QXmlStreamReader reader(xml);
    QString suite;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = reader.attributes();
        const QString counts = QStringLiteral("%1 %2/%3/%4").arg(reader.name(), a.value(QStringLiteral("tests")),
                                                                 a.value(QStringLiteral("failures")), a.value(QStringLiteral("errors")));
        if (reader.name() == u"testsuites") r.counts.append(counts);
        if (reader.name() == u"testsuite") {
            suite = a.value(QStringLiteral("name")).toString();
            r.counts.append(counts);
        }
        if (reader.name() == u"testcase") r.cases.append(suite + u'|' + a.value(QStringLiteral("name")).toString());
        if (reader.name() == u"failure" || reader.name() == u"error") {
            r.cases.last() += u'|' + reader.name().toString() + u':' + a.value(QStringLiteral("message")).toString();
        }
    }
    if (reader.hasError()) r.error = reader.errorString();
    return r;
}

}  // namespace

class TestJUnitReport final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One suite per version, one case per device, failures and errors with their message; a
    // device's words with control characters still make a document a parser reads.
    void suites_per_version_and_cases_per_device() {
        std::deque<JUnitCase> cases{device_case(QStringLiteral("3.1.0"), QStringLiteral("dev-a")),
                                    device_case(QStringLiteral("3.1.0"), QStringLiteral("dev-b"), JUnitCase::Result::Failed,
                                                QStringLiteral("TypeError: x is undefined \x1b[0m")),
                                    device_case(QStringLiteral("3.2.0"), QStringLiteral("dev-a"), JUnitCase::Result::Error,
                                                QStringLiteral("Install result unknown")),
                                    device_case(QStringLiteral("3.1.0"), QStringLiteral("dev-c"))};
        const Read r = read(junit_xml(cases));
        QCOMPARE(r.error, QString());
        QCOMPARE(r.counts, (QStringList{"testsuites 4/1/1", "testsuite 3/1/0", "testsuite 1/0/1"}));
        QCOMPARE(r.cases, (QStringList{"com.example.weather 3.1.0|dev-a",
                                       QStringLiteral("com.example.weather 3.1.0|dev-b|failure:TypeError: x is undefined \uFFFD[0m"),
                                       "com.example.weather 3.1.0|dev-c", "com.example.weather 3.2.0|dev-a|error:Install result unknown"}));
    }

    // A run of days keeps the newest cases only, and the file on disk is always whole.
    void the_file_keeps_the_newest_cases() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.xml"));
        JUnitReport report(path);
        for (int i = 0; i < int(JUnitReport::kKeptCases) + 20; ++i) report.add(device_case(QString::number(i), QStringLiteral("dev-a")));
        QString error;
        QVERIFY2(report.write(&error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Read r = read(file.readAll());
        QCOMPARE(r.error, QString());
        QCOMPARE(r.cases.size(), qsizetype(JUnitReport::kKeptCases));
        QCOMPARE(r.cases.first(), QStringLiteral("com.example.weather 20|dev-a"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"r.xml"});
    }
};

QTEST_GUILESS_MAIN(TestJUnitReport)
#include "test_junit_report.moc"
