// Which versions of a fresh first page the window announces as new builds.
#include "catalogue/new_builds.h"

#include <QtTest/QTest>

using namespace quillfern;

class TestNewBuilds final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versions_before_the_first_listed_are_new_data() {
        QTest::addColumn<QStringList>("page_one");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("newer");
        QTest::newRow("nothing new") << QStringList{"145", "144"} << QStringList{"145", "144", "143"} << QStringList();
        QTest::newRow("one new build") << QStringList{"146", "145", "144"} << QStringList{"145", "144"} << QStringList{"146"};
        QTest::newRow("two, newest first") << QStringList{"147", "146", "145"} << QStringList{"145"} << QStringList{"147", "146"};
        QTest::newRow("a whole page of them") << QStringList{"150", "149"} << QStringList{"145"} << QStringList{"150", "149"};
        // A version dropped from the catalogue, or one below the listed newest, is no new build.
        QTest::newRow("an older one reappearing") << QStringList{"145", "120"} << QStringList{"145"} << QStringList();
        QTest::newRow("nothing listed yet") << QStringList{"145"} << QStringList() << QStringList();
        QTest::newRow("a version without an id") << QStringList{"", "146", "145"} << QStringList{"145"} << QStringList{"146"};
    }
    void versions_before_the_first_listed_are_new() {
        QFETCH(QStringList, page_one);
        QFETCH(QStringList, listed);
        QTEST(newer_than_listed(page_one, QSet<QString>(listed.begin(), listed.end())), "newer");
    }
};

QTEST_GUILESS_MAIN(TestNewBuilds)
#include "test_new_builds.moc"
