// The console log, the status bar and saving the log.
#include "app/modern_design_installer.h"
#include "app/ui_thread.h"
#include "ui/console_view.h"
#include "ui/log_view.h"
#include "ui/workspace.h"
#include "ui_support.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

using namespace quillfern;
using test::DialogAnswerer;

class TestConsole final : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    std::unique_ptr<test::ScopedEnv> config_env_;
    std::unique_ptr<test::ScopedEnv> data_env_;
    std::unique_ptr<MainWindow> root_;
    ModernDesignInstaller* app_ = nullptr;

    QString text() const { return app_->log_text->text(); }

private Q_SLOTS:
    void init() {
        UiThread::install();
        config_env_ = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        data_env_ = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
        root_ = std::make_unique<MainWindow>();
        root_->resize(1280, 864);
        app_ = new ModernDesignInstaller(root_.get(), {home_.filePath(QStringLiteral("app"))});
        root_->show();
        QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
        root_->window_visible = true;
    }
    void cleanup() {
        root_.reset();
        data_env_.reset();
        config_env_.reset();
    }

    void a_line_break_splits_the_message_under_one_timestamp() {
        app_->clear_log();
        app_->log(QStringLiteral("first half\nsecond half"));
        const QStringList lines = text().split(u'\n');
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] first half$")).match(lines[1]).hasMatch());
        QCOMPARE(lines[2], QStringLiteral("second half"));
        QCOMPARE(app_->status_info->text(), QStringLiteral("first half\nsecond half"));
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

    void saved_file_holds_the_text_and_one_more_line_end() {
        app_->clear_log();
        app_->log(QStringLiteral("📥 下载HAP文件: a.hap"));
        const QString expected = text() + u'\n';
        const QString path = home_.filePath(QStringLiteral("console.log"));
        app_->save_log_chooser = [&] { return path; };
        DialogAnswerer answerer;
        app_->save_log();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes, expected.toUtf8());
        QVERIFY(bytes.endsWith("a.hap\n\n"));
        QVERIFY(!bytes.contains("💾"));
        QVERIFY(text().contains(QStringLiteral("💾 日志已保存: %1").arg(path)));
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("成功"));
        QCOMPARE(answerer.seen()[0].message, QStringLiteral("日志保存成功"));
    }

    void unwritable_file_reports_the_failure() {
        app_->clear_log();
        app_->save_log_chooser = [&] { return home_.filePath(QStringLiteral("missing/dir/console.log")); };
        DialogAnswerer answerer;
        app_->save_log();
        QVERIFY(text().contains(QStringLiteral("❌ 保存失败: ")));
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("错误"));
        QVERIFY(answerer.seen()[0].message.startsWith(QStringLiteral("日志保存失败: ")));
    }

    void cancelling_the_chooser_does_nothing() {
        app_->clear_log();
        const QString before = text();
        app_->save_log_chooser = [] { return QString(); };
        DialogAnswerer answerer;
        app_->save_log();
        QTest::qWait(50);
        QCOMPARE(text(), before);
        QVERIFY(answerer.seen().isEmpty());
    }
};

QTEST_MAIN(TestConsole)
#include "test_console.moc"
