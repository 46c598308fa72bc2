#include "cli/junit_report.h"

#include <QtCore/QSaveFile>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace quillfern::cli {
namespace {

struct Totals {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    double seconds = 0;
    void add(const JUnitCase& c) {
        ++tests;
        failures += c.result == JUnitCase::Result::Failed;
        errors += c.result == JUnitCase::Result::Error;
        seconds += c.seconds;
    }
    void write(QXmlStreamWriter& xml) const {
        xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
    }
};

// Device output may hold control characters, which XML 1.0 cannot carry at all.
QString xml_text(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = QChar(0xFFFD);
    }
    return text;
}

}  // namespace

QByteArray junit_xml(const std::deque<JUnitCase>& cases) {
    std::vector<QString> suites;
    Totals all;
    for (const JUnitCase& c : cases) {
        if (std::find(suites.begin(), suites.end(), c.suite) == suites.end()) suites.push_back(c.suite);
        all.add(c);
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("quillfern-cli watch"));
    all.write(xml);
    for (const QString& suite : suites) {
        Totals totals;
        QDateTime first;
        for (const JUnitCase& c : cases) {
            if (c.suite != suite) continue;
            totals.add(c);
            if (!first.isValid()) first = c.time;
        }
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), xml_text(suite));
        totals.write(xml);
        if (first.isValid()) xml.writeAttribute(QStringLiteral("timestamp"), first.toUTC().toString(Qt::ISODate));
        for (const JUnitCase& c : cases) {
            if (c.suite != suite) continue;
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("classname"), xml_text(c.classname));
            xml.writeAttribute(QStringLiteral("name"), xml_text(c.name));
            xml.writeAttribute(QStringLiteral("time"), QString::number(c.seconds, 'f', 3));
            if (c.result != JUnitCase::Result::Passed) {
                xml.writeStartElement(c.result == JUnitCase::Result::Failed ? QStringLiteral("failure") : QStringLiteral("error"));
                xml.writeAttribute(QStringLiteral("message"), xml_text(c.message));
                xml.writeCharacters(xml_text(c.details));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return out;
}

void JUnitReport::add(JUnitCase c) {
    cases_.push_back(std::move(c));
    while (cases_.size() > kKeptCases) cases_.pop_front();
}

bool JUnitReport::write(QString* error) const {
    QSaveFile file(path_);
    const QByteArray xml = junit_xml(cases_);
    if (file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size() && file.commit()) return true;
    *error = file.errorString();
    return false;
}

}  // namespace quillfern::cli
