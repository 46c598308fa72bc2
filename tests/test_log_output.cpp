// The log lines `logs` prints, written without a JSON library: the same text as nlohmann's
// dump() of the same object, for every kind of character a line may hold; and the plain form
// with the control characters a terminal would act on shown as U+FFFD.
#include "cli/log_output.h"

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

using namespace quillfern;
using ordered = nlohmann::ordered_json;

namespace {

std::string text_of(QByteArrayView utf8) { return std::string(utf8.data(), static_cast<size_t>(utf8.size())); }

// The object as the program built it before, with the library.
std::string library_dump(const LogEntry& e) {
    if (e.kind != LogEntry::Kind::Device) return ordered{{"text", text_of(e.utf8)}}.dump() + '\n';
    return ordered{{"time", text_of(e.time())}, {"pid", e.pid}, {"tid", e.tid}, {"level", std::string(1, level_letter(e.level).toLatin1())},
                   {"domain", text_of(e.domain())}, {"process", text_of(e.process())}, {"tag", text_of(e.tag())},
                   {"message", text_of(e.message())}}
               .dump() +
           '\n';
}

}  // namespace

class TestLogOutput final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_are_written_as_the_library_writes_them_data() {
        QTest::addColumn<QByteArray>("line");
        const QByteArray head("08-05 17:16:12.345 23456 23460 W A00000/com.example.app/testTag: ");
        QTest::newRow("plain") << head + "heartbeat 1";
        QTest::newRow("quotes and backslashes") << head + "open \"C:\\\\data\\\\x.db\" failed: \\errno";
        QTest::newRow("control characters") << head + QByteArray("a\tb\x01\x1f\x7f\b\f\r", 10) + "end";
        QTest::newRow("Chinese and pictographs") << head + "写入完成 📊 Größe";
        QTest::newRow("C1 controls") << head + "\xC2\x85\xC2\x9F\xC2\xA9";
        QTest::newRow("bad UTF-8, shown as U+FFFD") << head + "\xE4\xBD";
        QTest::newRow("no message") << QByteArray("08-05 17:16:12.345    12    12 I C01800/samgr/SAMGR: ");
        QTest::newRow("the older DOMAIN/tag form") << QByteArray("08-05 17:16:12.345  1234  1234 F 01800/SAMGR: abort");
        QTest::newRow("not a hilog line") << QByteArray("hilog: \"buffer\"\x02 cleared");
        QTest::newRow("empty") << QByteArray();
    }
    void lines_are_written_as_the_library_writes_them() {
        QFETCH(QByteArray, line);
        const LogEntry entry = decode_hilog_line(line);
        QByteArray out("already there\n");
        cli::append_json_line(out, entry);
        QCOMPARE(out, QByteArray("already there\n") + QByteArray::fromStdString(library_dump(entry)));
    }

    void plain_lines_show_no_control_character_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("as it is") << QByteArray("heartbeat 1 写入 ©") << QByteArray("heartbeat 1 写入 ©\n");
        QTest::newRow("the tab stays") << QByteArray("a\tb") << QByteArray("a\tb\n");
        QTest::newRow("an escape sequence") << QByteArray("\x1b[2Jgone") << QByteArray("\xEF\xBF\xBD[2Jgone\n");
        QTest::newRow("DEL and C1 controls") << QByteArray("a\x7f" "b\xC2\x9B" "c") << QByteArray("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\n");
        QTest::newRow("a carriage return inside") << QByteArray("over\rwrite") << QByteArray("over\xEF\xBF\xBDwrite\n");
    }
    void plain_lines_show_no_control_character() {
        QFETCH(QByteArray, line);
        QByteArray out;
        cli::append_plain_line(out, decode_hilog_line(line));
        QTEST(out, "printed");
        // A follow's text goes out as it came only when no line of it would change, wherever in
        // the text the line lies.
        const QByteArray other(37, 'a');
        for (const QByteArray& text : {line + '\n', other + '\n' + line + '\n' + other + '\n', other + line + '\n'}) {
            QCOMPARE(cli::plain_as_is(text), out == line + '\n');
        }
    }
};

QTEST_GUILESS_MAIN(TestLogOutput)
#include "test_log_output.moc"
