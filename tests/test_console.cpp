// The console log, the status bar and saving the log.
#include "app/modern_design_installer.h"
#include "common/platform.h"
#include "common/ui_thread.h"
#include "ui/console_view.h"
#include "ui/filter_field.h"
#include "ui/log_view.h"
#include "ui/workspace.h"
#include "app_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

using namespace quillfern;
using test::DialogAnswerer;

class TestConsole final : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::AppHarness> harness_;
    ModernDesignInstaller* app_ = nullptr;
    QTemporaryDir home_;

    QString text() const { return app_->log_text->text(); }
    // The console's text as a saved file holds it: the system's line ends, one more at the end.
    static QByteArray as_saved(const QString& console, bool crlf = platform::saved_text_uses_crlf()) {
        QByteArray bytes = (console + u'\n').toUtf8();
        if (crlf) bytes.replace("\n", "\r\n");
        return bytes;
    }

private Q_SLOTS:
    void init() {
        harness_ = std::make_unique<test::AppHarness>();
        app_ = harness_->app();
        QTest::qWait(400);  // let start-up's timers run before the console is examined
    }
    void cleanup() { harness_.reset(); }

    void a_line_break_splits_the_message_under_one_timestamp() {
        app_->clear_log();
        app_->log(QStringLiteral("first half\nsecond half"));
        const QStringList lines = text().split(u'\n');
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] first half$")).match(lines[1]).hasMatch());
        QCOMPARE(lines[2], QStringLiteral("second half"));
        // The status bar has room for one line: the message's lines side by side, none cut in half.
        QCOMPARE(app_->status_info->text(), QStringLiteral("first half second half"));
        app_->log(QStringLiteral("卸载失败: code:9568386\n\nerror: uninstall missing installed bundle."));
        QCOMPARE(app_->status_info->text(), QStringLiteral("卸载失败: code:9568386 error: uninstall missing installed bundle."));
    }

    void clearing_leaves_only_the_cleared_line() {
        app_->log(QStringLiteral("something"));
        QTest::mouseClick(app_->console->clear_button(), Qt::LeftButton);
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]  Console cleared\\n$")).match(text()).hasMatch());
        QCOMPARE(app_->status_info->text(), QStringLiteral(" Console cleared"));
    }

    void thousands_of_lines_are_kept_and_the_end_is_shown() {
        app_->clear_log();
        for (int i = 0; i < 3000; ++i) app_->log(QStringLiteral("line %1").arg(i));
        app_->flush_log();
        QCOMPARE(app_->log_text->line_count(), 3002);  // cleared line, 3000, empty end
        QScrollBar* bar = app_->log_text->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Text for several of the console's storage blocks and a line longer than one of them.
    void a_long_history_is_kept_copied_and_saved_whole() {
        app_->clear_log();
        QStringList messages;
        for (int i = 0; i < 20000; ++i) messages.append(QStringLiteral("📊 下载进度: %1% 第 %2 行").arg(i / 200.0, 0, 'f', 1).arg(i));
        messages.append(QString(300000, u'长'));
        for (const QString& message : messages) app_->log(message);
        app_->flush_log();
        const QString all = text();
        const QStringList lines = all.split(u'\n');
        QCOMPARE(lines.size(), messages.size() + 2);  // the cleared line first, an empty one last
        for (qsizetype i = 0; i < messages.size(); ++i) QVERIFY2(lines[i + 1].endsWith(QStringLiteral("] ") + messages[i]), qPrintable(QString::number(i)));
        // The status bar shows the long line's beginning, as much as the widest screen can.
        const QString status = app_->status_info->text();
        QVERIFY(status.size() == 4096 && messages.last().startsWith(status));
        app_->log_text->select_all();
        QCOMPARE(app_->log_text->selected_text(), all);
        const QString path = home_.filePath(QStringLiteral("long.log"));
        app_->save_log_chooser = [&] { return path; };
        app_->save_log();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), as_saved(all));
    }

    // The console's filter: a text (case ignored) and a switch that hides the "𝓋" detail lines,
    // a message of several lines going as one. The view shows the lines that pass, new ones
    // among them as they come; every line is still kept, copied whole by "全选" while no filter
    // is set, and saved whole.
    void the_filter_shows_some_lines_and_every_line_is_kept() {
        app_->clear_log();
        app_->log(QStringLiteral("🚀 开始安装: Weather 3.1.0"));
        app_->log(QStringLiteral("𝓋 HDC路径: /usr/bin/hdc"));
        app_->log(QStringLiteral("𝓋 输出: install bundle successfully.\nsecond line of the output"));
        app_->log(QStringLiteral("📊 下载进度: 50%"));
        app_->log(QStringLiteral("✅ 安装成功 on DEV-A"));
        app_->flush_log();
        const QString all = text();
        auto shown = [&] {
            QStringList lines;
            for (int i = 0; i + 1 < app_->log_text->shown_line_count(); ++i) lines.append(app_->log_text->shown_line(i).section(QStringLiteral("] "), 1));
            return lines;
        };
        QTest::mouseClick(app_->console->details_button(), Qt::LeftButton);
        QCOMPARE(shown(), (QStringList{QStringLiteral(" Console cleared"), QStringLiteral("🚀 开始安装: Weather 3.1.0"),
                                       QStringLiteral("📊 下载进度: 50%"), QStringLiteral("✅ 安装成功 on DEV-A")}));
        // A text as well; lines logged now that pass show up, the others do not.
        QTest::keyClicks(app_->console->filter_field(), QStringLiteral("dev-a"));
        app_->console->apply_filter();
        QCOMPARE(shown(), QStringList{QStringLiteral("✅ 安装成功 on DEV-A")});
        app_->log(QStringLiteral("📱 目标设备: dev-a"));
        app_->log(QStringLiteral("𝓋 输出: dev-a said nothing"));
        app_->log(QStringLiteral("📱 目标设备: dev-b"));
        app_->flush_log();
        QCOMPARE(shown(), (QStringList{QStringLiteral("✅ 安装成功 on DEV-A"), QStringLiteral("📱 目标设备: dev-a")}));
        QScrollBar* bar = app_->log_text->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        app_->log_text->select_all();
        QCOMPARE(app_->log_text->selected_text().count(u'\n'), 2);  // the shown lines and the one being written
        // Kept and saved whole meanwhile.
        QVERIFY(text().startsWith(all));
        QVERIFY(text().contains(QStringLiteral("𝓋 输出: dev-a said nothing")));
        const QString path = home_.filePath(QStringLiteral("filtered.log"));
        app_->save_log_chooser = [&] { return path; };
        app_->save_log();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(as_saved(QStringLiteral("second line of the output")).chopped(platform::saved_text_uses_crlf() ? 2 : 1)));
        // Both off: every line again.
        app_->console->filter_field()->clear();
        QTest::mouseClick(app_->console->details_button(), Qt::LeftButton);
        app_->console->apply_filter();
        QVERIFY(!app_->log_text->filtered());
        QCOMPARE(app_->log_text->shown_line_count(), app_->log_text->line_count());
    }

    // A line of tens of thousands of characters keeps its rows for painting: the rows shown in its
    // middle are the ones short lines of the same text show, also while it is the open, growing
    // line, after a height-only resize, and after a new width. Distinct characters of one width
    // (CJK, three UTF-8 bytes each) make every row's text predictable and any offset error visible.
    void a_long_line_shows_the_rows_of_its_text_data() {
        QTest::addColumn<bool>("open");  // still the last line, without its line end
        QTest::newRow("a finished line") << false;
        QTest::newRow("the open line") << true;
    }
    void a_long_line_shows_the_rows_of_its_text() {
        QFETCH(bool, open);
        QString line;
        for (int i = 0; i < 60000; ++i) line.append(QChar(0x4E00 + i % 5000));
        ui::LogView view(10);
        view.setFont(app_->log_text->font());
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // as in the console, which has its own beside it
        view.resize(500, 300);
        view.show();
        if (open) {
            view.append_text(line.left(30000));  // painted once while shorter, then grown
            view.sync();
            view.viewport()->grab();
            view.append_text(QStringView(line).sliced(30000));
        } else {
            view.append_line(line);
        }
        // The same rows as lines of their own, in a view of the same size: they must look alike.
        auto same_rows = [&](int first_row) {
            view.sync();
            const qreal width = view.viewport()->width() - 20;
            const qreal advance = static_cast<float>(QFontMetricsF(view.font()).horizontalAdvance(QChar(0x4E00)));  // as the view keeps it
            int per_row = 0;
            for (qreal x = 0; x + advance <= width; x += advance) ++per_row;
            ui::LogView rows(10);
            rows.setFont(view.font());
            rows.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            rows.resize(view.size());
            rows.show();
            for (int r = first_row; r < first_row + 40; ++r) rows.append_line(QStringView(line).mid(qsizetype(r) * per_row, per_row));
            rows.sync();
            rows.verticalScrollBar()->setValue(0);
            view.verticalScrollBar()->setValue(first_row);
            return view.viewport()->grab().toImage() == rows.viewport()->grab().toImage();
        };
        // Rows past the first 30,000 characters: a growing line's rows are not the ones it had.
        QVERIFY(same_rows(1000));
        view.resize(500, 377);  // the height only
        QVERIFY(same_rows(1100));
        view.resize(437, 377);  // a new width: new rows
        QVERIFY(same_rows(1200));
    }

    void saved_file_holds_the_text_and_one_more_line_end() {
        app_->clear_log();
        app_->log(QStringLiteral("📥 下载HAP文件: a.hap"));
        const QByteArray expected = as_saved(text());
        const QString path = home_.filePath(QStringLiteral("console.log"));
        app_->save_log_chooser = [&] { return path; };
        DialogAnswerer& answerer = harness_->dialogs();
        const int before = answerer.seen().size();
        app_->save_log();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes, expected);
        QVERIFY(bytes.endsWith(platform::saved_text_uses_crlf() ? "a.hap\r\n\r\n" : "a.hap\n\n"));
        QVERIFY(!bytes.contains("💾"));
        QVERIFY(text().contains(QStringLiteral("💾 日志已保存: %1").arg(QDir::toNativeSeparators(path))));
        QCOMPARE(answerer.seen().size(), before + 1);
        QCOMPARE(answerer.seen().last().title, QStringLiteral("成功"));
        QCOMPARE(answerer.seen().last().message, QStringLiteral("日志保存成功"));
    }

    // Windows' editors want CR LF: every line, the empty last one too, and nothing else changed.
    void a_log_saved_for_windows_ends_its_lines_in_cr_lf() {
        app_->clear_log();
        app_->log(QStringLiteral("first half\nsecond half"));
        app_->log(QStringLiteral("📥 下载HAP文件: a.hap"));
        app_->flush_log();
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QVERIFY(app_->console->save_to(file, true));
        QCOMPARE(file.data(), as_saved(text(), true));
        QCOMPARE(file.data().count("\r\n"), 5);  // cleared line, two halves, the download, the empty end
        QVERIFY(!QByteArray(file.data()).replace("\r\n", "").contains('\n'));
    }

    void unwritable_file_reports_the_failure() {
        app_->clear_log();
        app_->save_log_chooser = [&] { return home_.filePath(QStringLiteral("missing/dir/console.log")); };
        DialogAnswerer& answerer = harness_->dialogs();
        const int before = answerer.seen().size();
        app_->save_log();
        QVERIFY(text().contains(QStringLiteral("❌ 保存失败: ")));
        QCOMPARE(answerer.seen().size(), before + 1);
        QCOMPARE(answerer.seen().last().title, QStringLiteral("错误"));
        QVERIFY(answerer.seen().last().message.startsWith(QStringLiteral("日志保存失败: ")));
    }

    void cancelling_the_chooser_does_nothing() {
        app_->clear_log();
        const QString before = text();
        app_->save_log_chooser = [] { return QString(); };
        const int dialogs_before = harness_->dialogs().seen().size();
        app_->save_log();
        QTest::qWait(50);
        QCOMPARE(text(), before);
        QCOMPARE(harness_->dialogs().seen().size(), dialogs_before);
    }
};

QTEST_MAIN(TestConsole)
#include "test_console.moc"
