// Which devices a watch installs the newest version on, poll by poll.
#include "install/watch_plan.h"

#include <QtTest/QTest>

using namespace quillfern;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kNow = 1'800'000'000'000;

InstalledVersion holds(const char* device, const char* name, qint64 code) {
    InstalledVersion v;
    v.device = QString::fromLatin1(device);
    v.state = InstalledVersion::State::Installed;
    v.version_name = QString::fromLatin1(name);
    v.version_code = code;
    return v;
}

InstalledVersion none(const char* device) {
    InstalledVersion v;
    v.device = QString::fromLatin1(device);
    v.state = InstalledVersion::State::NotInstalled;
    return v;
}

InstalledVersion gone(const char* device) {
    InstalledVersion v;
    v.device = QString::fromLatin1(device);
    v.device_gone = true;
    return v;
}

struct Failure {
    QString device;
    QString version_id;
    qint64 minutes_ago;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<InstalledVersion>)
Q_DECLARE_METATYPE(std::vector<Failure>)
Q_DECLARE_METATYPE(WatchedVersion)

class TestWatchPlan final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_poll_installs_where_the_newest_is_missing_data() {
        QTest::addColumn<WatchedVersion>("newest");
        QTest::addColumn<std::vector<InstalledVersion>>("held");
        QTest::addColumn<std::vector<Failure>>("failures");
        QTest::addColumn<QStringList>("install");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<QStringList>("held_back");
        const WatchedVersion v310{QStringLiteral("145"), QStringLiteral("3.1.0"), 1000100};
        const WatchedVersion unnumbered{QStringLiteral("145"), QStringLiteral("3.1.0"), -1};
        QTest::newRow("nothing new: every device holds it")
            << v310 << std::vector{holds("a", "3.1.0", 1000100), holds("b", "3.1.0", 1000100)} << std::vector<Failure>{}
            << QStringList() << QStringList{"a", "b"} << QStringList() << QStringList();
        QTest::newRow("a new version: older and missing installs get it")
            << v310 << std::vector{holds("a", "3.0.4", 1000040), none("b"), holds("c", "3.1.0", 1000100)} << std::vector<Failure>{}
            << QStringList{"a", "b"} << QStringList{"c"} << QStringList() << QStringList();
        QTest::newRow("the code decides, not the name")
            << v310 << std::vector{holds("a", "3.1.0", 1000099)} << std::vector<Failure>{} << QStringList{"a"} << QStringList()
            << QStringList() << QStringList();
        QTest::newRow("without a code, the name decides")
            << unnumbered << std::vector{holds("a", "3.1.0", 42), holds("b", "3.0.4", 42)} << std::vector<Failure>{}
            << QStringList{"b"} << QStringList{"a"} << QStringList() << QStringList();
        QTest::newRow("a device that cannot be asked is left for the next poll")
            << v310 << std::vector{gone("a"), none("b")} << std::vector<Failure>{} << QStringList{"b"} << QStringList()
            << QStringList{"a"} << QStringList();
        QTest::newRow("a version that failed there lately is not tried again")
            << v310 << std::vector{none("a"), none("b")} << std::vector<Failure>{{"a", "145", 29}} << QStringList{"b"}
            << QStringList() << QStringList() << QStringList{"a"};
        QTest::newRow("half an hour later it is")
            << v310 << std::vector{none("a")} << std::vector<Failure>{{"a", "145", 30}} << QStringList{"a"} << QStringList()
            << QStringList() << QStringList();
        QTest::newRow("a version that crashed there lately is held back, though the device holds it")
            << v310 << std::vector{holds("a", "3.1.0", 1000100)} << std::vector<Failure>{{"a", "145", 29}} << QStringList()
            << QStringList() << QStringList() << QStringList{"a"};
        QTest::newRow("half an hour later it is installed again")
            << v310 << std::vector{holds("a", "3.1.0", 1000100)} << std::vector<Failure>{{"a", "145", 45}} << QStringList{"a"}
            << QStringList() << QStringList() << QStringList();
        QTest::newRow("a newer version than the one that failed is tried at once")
            << v310 << std::vector{holds("a", "3.0.4", 1000040)} << std::vector<Failure>{{"a", "144", 1}} << QStringList{"a"}
            << QStringList() << QStringList() << QStringList();
        QTest::newRow("a failure on one device holds back no other")
            << v310 << std::vector{none("a"), none("b")} << std::vector<Failure>{{"b", "145", 5}} << QStringList{"a"}
            << QStringList() << QStringList() << QStringList{"b"};
    }
    void a_poll_installs_where_the_newest_is_missing() {
        QFETCH(WatchedVersion, newest);
        QFETCH(std::vector<InstalledVersion>, held);
        QFETCH(std::vector<Failure>, failures);
        WatchMemory memory;
        for (const Failure& f : failures) memory.failed(f.device, f.version_id, kNow - f.minutes_ago * kMinute);
        const WatchPoll poll = WatchPoll::decide(newest, held, memory, kNow);
        auto list = [](const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); };
        QTEST(list(poll.install), "install");
        QTEST(list(poll.current), "current");
        QTEST(list(poll.unknown), "unknown");
        QTEST(list(poll.held_back), "held_back");
    }

    // The user hears once that a failed version is left alone on a device; once it is tried
    // again, the memory of that device is gone.
    void a_held_back_device_is_said_once_and_forgotten_once_tried_again() {
        const WatchedVersion v310{QStringLiteral("145"), QStringLiteral("3.1.0"), 1000100};
        WatchMemory memory;
        memory.failed(QStringLiteral("a"), QStringLiteral("145"), kNow);
        QCOMPARE(WatchPoll::decide(v310, {none("a")}, memory, kNow + kMinute).newly_held_back, std::vector<QString>{QStringLiteral("a")});
        QVERIFY(WatchPoll::decide(v310, {holds("a", "3.1.0", 1000100)}, memory, kNow + 2 * kMinute).newly_held_back.empty());
        QCOMPARE(WatchPoll::decide(v310, {holds("a", "3.1.0", 1000100)}, memory, kNow + WatchMemory::kRetryAfterMs).install.size(), size_t(1));
        QCOMPARE(memory.size(), size_t(0));
        // A device that failed and went away for good is forgotten once its wait is over.
        memory.failed(QStringLiteral("gone"), QStringLiteral("145"), kNow);
        WatchPoll::decide(v310, {none("a")}, memory, kNow + WatchMemory::kRetryAfterMs - 1);
        QCOMPARE(memory.size(), size_t(1));
        WatchPoll::decide(v310, {none("a")}, memory, kNow + WatchMemory::kRetryAfterMs);
        QCOMPARE(memory.size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestWatchPlan)
#include "test_watch_plan.moc"
