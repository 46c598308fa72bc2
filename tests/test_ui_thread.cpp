// Hand-over of calls from workers to the UI thread: order, waiting, no re-entrancy, shutdown.
#include "common/ui_thread.h"
#include "common/workers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

using namespace quillfern;

// Checks that calls posted from worker threads run later on the UI thread, in the order posted,
// and that shutdown frees a blocked worker. The test thread plays the UI thread: queued calls run
// only while it spins its event loop, as the QTRY macros do, and stay queued during join() or
// msleep(). The lists and flags the posted calls change are therefore touched on one thread only.
class TestUiThread final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs init() before each test, so the one that shuts the hand-over down does not spoil
    // the next.
    void init() { UiThread::install(); }

    void calls_from_one_worker_run_in_order() {
        QList<int> seen;
        std::thread worker([&] {
            // i is copied because the loop has moved on by the time the call runs.
            for (int i = 0; i < 500; ++i) UiThread::post([&seen, i] { seen.append(i); });
        });
        worker.join();
        QTRY_COMPARE(seen.size(), 500);
        for (int i = 0; i < 500; ++i) QCOMPARE(seen[i], i);
    }

    void a_posted_call_never_runs_inside_post() {
        bool ran = false;
        QVERIFY(UiThread::post([&] { ran = true; }));
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void waiting_variant_returns_the_result_in_order_with_posts() {
        QStringList order;
        std::optional<int> answer;
        std::thread worker([&] {
            UiThread::post([&] { order.append(QStringLiteral("log")); });
            answer = UiThread::post_and_wait<int>([&] {
                order.append(QStringLiteral("dialog"));
                return 42;
            });
            UiThread::post([&] { order.append(QStringLiteral("after")); });
        });
        // The loop has to spin before join(): the worker is blocked until its dialog call has run
        // here, so joining first would hang.
        QTRY_COMPARE(order.size(), 3);
        worker.join();
        QCOMPARE(answer, std::optional<int>(42));
        QCOMPARE(order, (QStringList{QStringLiteral("log"), QStringLiteral("dialog"), QStringLiteral("after")}));
    }

    void calls_behind_a_dialog_run_while_it_waits() {
        QStringList order;
        bool ran_inside = false;
        std::thread worker([&] {
            UiThread::post([&] {
                order.append(QStringLiteral("dialog opens"));
                // A modal dialog's nested loop; nothing else is posted while it waits.
                QEventLoop loop;
                // A fallback that ends the loop if the later calls never run inside it; ran_inside
                // then stays false and the test fails instead of hanging.
                QTimer::singleShot(3000, &loop, &QEventLoop::quit);
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                    if (order.size() == 3) loop.quit();
                });
                poll.start(10);
                loop.exec();
                ran_inside = order.size() == 3;
                order.append(QStringLiteral("dialog closed"));
            });
            UiThread::post([&] { order.append(QStringLiteral("log 1")); });
            UiThread::post([&] { order.append(QStringLiteral("log 2")); });
        });
        worker.join();
        QTRY_COMPARE(order.size(), 4);
        QVERIFY(ran_inside);
        QCOMPARE(order, (QStringList{QStringLiteral("dialog opens"), QStringLiteral("log 1"), QStringLiteral("log 2"),
                                     QStringLiteral("dialog closed")}));
    }

    void shutdown_releases_a_waiting_worker_and_drops_queued_calls() {
        std::atomic<bool> released{false};
        // Starts with a value, so that nullopt at the end can only come from post_and_wait.
        std::optional<int> answer = 1;
        bool late_ran = false;
        UiThread::post([&] { late_ran = true; });  // still queued when the loop ends
        std::thread worker([&] {
            answer = UiThread::post_and_wait<int>([] { return 7; });
            released = true;
        });
        // Let the worker block, without running the UI thread's queue.
        QThread::msleep(100);
        QVERIFY(!released);
        // Must come before join(), as nothing else would wake the worker.
        UiThread::shutdown();
        worker.join();
        QVERIFY(released);
        QCOMPARE(answer, std::nullopt);
        // Gives the dropped call a chance to run, which it must not take.
        QCoreApplication::processEvents();
        QVERIFY(!late_ran);
        QVERIFY(!UiThread::post([] {}));
        QVERIFY(shutdown_requested());
    }

    void workers_are_counted_until_they_end() {
        std::atomic<bool> go{false};
        start_worker([&] {
            while (!go) QThread::msleep(1);
        });
        // Holds right after start_worker returns, so the worker must be counted before its thread
        // gets going.
        QCOMPARE(running_workers(), 1);
        QVERIFY(!wait_for_workers(20));
        go = true;
        // Also keeps go alive until the worker, which refers to it, has stopped reading it.
        QVERIFY(wait_for_workers(5000));
    }
};

QTEST_GUILESS_MAIN(TestUiThread)
#include "test_ui_thread.moc"
