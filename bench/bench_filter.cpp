// Keystrokes in the app filter over 10,000 apps, through the real server: the longest time the
// UI thread stalls in each keystroke's window.
#include "app/modern_design_installer.h"
#include "bench_program.h"
#include "bench_support.h"
#include "common/ui_thread.h"
#include "ui/filter_field.h"
#include "ui/list_views.h"

#include <QtCore/QEventLoop>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>

using namespace quillfern;
using json = nlohmann::json;

namespace {

constexpr int kApps = 10000;
// A brisk typist's pace. Each keystroke's window holds what it set off: first the list updated and
// painted, then (once typing pauses, 150 ms on) the app it moved to chosen, with its first page
// of versions and the detail request, which blocks the UI thread by design.
constexpr int kKeystrokeMs = 180;
constexpr int kListUpdateMs = 100;  // the list's share of the window

void write_catalogue(const QString& folder) {
    const char* words[][2] = {{"天气", "Weather"}, {"笔记", "Notes"},  {"步数", "Steps"},   {"扫码", "Scan"},
                              {"音乐", "Music"},   {"地图", "Maps"},   {"相机", "Camera"},  {"日历", "Calendar"},
                              {"邮件", "Mail"},    {"钱包", "Wallet"}};
    json apps = json::array();
    for (int a = 1; a <= kApps; ++a) {
        const auto& word = words[a % 10];
        json versions = json::array();
        for (int v = 1; v <= 3; ++v) {
            versions.push_back({{"id", a * 10 + v}, {"version", "1.0." + std::to_string(v)}, {"release_date", "2026-01-01"},
                                {"description", "基准测试版本"}, {"files", {{"hap", "a.hap"}, {"hsp", "a.hsp"}}}});
        }
        apps.push_back({{"id", a},
                        {"name", std::string(word[0]) + std::to_string(a) + " " + word[1]},
                        {"bundle_name", "com.bench." + QString::fromLatin1(word[1]).toLower().toStdString() + std::to_string(a)},
                        {"main_ability", "EntryAbility"},
                        {"versions", versions}});
    }
    QFile f(QDir(folder).filePath(QStringLiteral("catalogue.json")));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(json{{"apps", apps}}.dump()));
}

struct Keystroke {
    Qt::Key key = Qt::Key_unknown;
    QString text;
};

// 50 keystrokes: narrowing from all apps, widening back to all of them (the costliest step),
// a bundle name, Chinese text and full-width letters, and Escape.
QList<Keystroke> keystrokes() {
    QList<Keystroke> keys;
    auto type = [&](const QString& text) {
        for (const QChar c : text) keys.append(Keystroke{Qt::Key_unknown, QString(c)});
    };
    auto press = [&](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i) keys.append(Keystroke{key, {}});
    };
    type(QStringLiteral("weather"));
    press(Qt::Key_Backspace, 7);
    type(QStringLiteral("com.bench.maps12"));
    press(Qt::Key_Escape, 1);
    type(QStringLiteral("笔记99"));
    press(Qt::Key_Backspace, 4);
    type(QStringLiteral("ｗｅａｔｈｅｒ"));
    press(Qt::Key_Escape, 1);
    type(QStringLiteral("123"));
    return keys;
}

// Runs the event loop for a while. (QTest::qWait sleeps between its rounds, which a stall
// measurement would count against the program.)
void run_events(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    QTemporaryDir data;
    write_catalogue(data.path());
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    QTemporaryDir home;
    bench::private_home(home, server.url());

    bench::ShownProgram program(home.filePath(QStringLiteral("app")));
    ModernDesignInstaller* controller = program.controller;
    QDeadlineTimer loaded(60000);
    while (!(controller->app_tree->topLevelItemCount() == kApps && controller->version_tree->topLevelItemCount() == 3) &&
           !loaded.hasExpired()) {
        QTest::qWait(10);
    }
    auto* filter = program.root.findChild<ui::FilterField*>(QStringLiteral("app_filter"));
    filter->setFocus();
    QTest::qWait(200);

    bench::StallMonitor stalls;
    std::vector<double> list_update;  // longest stall while the list updates
    std::vector<double> longest;      // over the whole window
    std::vector<double> handling;
    int fewest = kApps;
    for (const Keystroke& k : keystrokes()) {
        stalls.restart();
        QElapsedTimer timer;
        timer.start();
        if (k.text.isEmpty()) {
            QTest::keyClick(filter, k.key);
        } else {
            QTest::sendKeyEvent(QTest::KeyAction::Click, filter, Qt::Key_unknown, k.text, Qt::NoModifier);
        }
        handling.push_back(timer.nsecsElapsed() / 1e6);
        run_events(kListUpdateMs);
        list_update.push_back(stalls.longest_ms());
        run_events(kKeystrokeMs - kListUpdateMs);
        longest.push_back(stalls.longest_ms());
        fewest = std::min(fewest, controller->app_tree->topLevelItemCount());
        std::fprintf(stderr, "key %-10s rows %5d  handling %6.2f ms  list update %6.2f ms  window %6.2f ms\n",
                     qPrintable(k.text.isEmpty() ? QKeySequence(k.key).toString() : k.text),
                     controller->app_tree->topLevelItemCount(), handling.back(), list_update.back(), longest.back());
    }
    const double worst = *std::max_element(list_update.begin(), list_update.end());
    const QString keystrokes_note = QStringLiteral("%1 keystrokes over %2 apps").arg(list_update.size()).arg(kApps);
    bench::report("app_filter_keystroke_stall_median", median(list_update), "ms",
                  QStringLiteral("target < 16 ms; longest UI stall from the key to the list painted, %1").arg(keystrokes_note));
    bench::report("app_filter_keystroke_stall_worst", worst, "ms",
                  QStringLiteral("target < 16 ms (%1)").arg(worst < 16 ? QStringLiteral("met") : QStringLiteral("missed")));
    bench::report("app_filter_keystroke_window_worst", *std::max_element(longest.begin(), longest.end()), "ms",
                  QStringLiteral("with the chosen app's versions and its blocking detail request; median %1 ms")
                      .arg(median(longest), 0, 'f', 2));
    bench::report("app_filter_keystroke_handling_median", median(handling), "ms",
                  QStringLiteral("the key event alone; lists down to %1 rows").arg(fewest));
    UiThread::shutdown();
    return 0;
}
