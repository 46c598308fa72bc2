#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <deque>

namespace quillfern::cli {

// One device install as a CI system reads it: a test case of its version's test suite.
struct JUnitCase {
    enum class Result { Passed, Failed, Error };
    QString suite;      // "APP VERSION": one suite per version
    QString classname;  // the app and the version
    QString name;       // the device
    double seconds = 0;
    QDateTime time;     // when it ended
    Result result = Result::Passed;
    QString message;    // Failed or Error: one line
    QString details;    // Failed or Error: the whole of it
};

// The JUnit XML of these cases, as Ant's JUnit task writes it (testsuites > testsuite >
// testcase with failure or error), suites in the order their first case came.
QByteArray junit_xml(const std::deque<JUnitCase>& cases);

// The newest cases of a long run, written out whole after each one: a CI system reading the
// file at any moment finds a complete document.
class JUnitReport final {
public:
    static constexpr std::size_t kKeptCases = 500;

    explicit JUnitReport(QString path) : path_(std::move(path)) {}
    void add(JUnitCase c);
    // Replaces the file in one step; false (and why) when it cannot be written.
    bool write(QString* error) const;
    const std::deque<JUnitCase>& cases() const { return cases_; }

private:
    QString path_;
    std::deque<JUnitCase> cases_;
};

}  // namespace quillfern::cli
