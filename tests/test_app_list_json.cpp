// `apps --json` written straight from the catalogue's answer: the same bytes as dumping the
// parsed document, or declined (nothing written) where only the usual parse gets it right.
#include "catalogue/documents.h"
#include "cli/app_list_json.h"

#include <QtCore/QTemporaryFile>
#include <QtTest/QTest>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace quillfern;

// Sorts inputs into two groups, each driven by its own table: those that must be written exactly
// as the parsed document would be dumped, and those that must be declined through usable(). Some
// of the declined ones are valid JSON, so declining does not mean that the input is broken.
class TestAppListJson final : public QObject {
    Q_OBJECT
private:
    // Goes through a temporary file because write() takes a C stream, and returns the bytes that
    // reached the file.
    static QByteArray written(const cli::AppListJson& list) {
        QTemporaryFile file;
        if (!file.open()) return "cannot open";
#ifdef Q_OS_WIN
        std::FILE* out = _fdopen(_dup(file.handle()), "w");
#else
        // The stream gets a duplicate of the handle. fclose() then closes only the duplicate, and
        // the temporary file can still be read.
        std::FILE* out = fdopen(dup(file.handle()), "w");
#endif
        list.write(out);
        // Closing flushes the stream's buffer, so it has to come before the file is read.
        std::fclose(out);
        file.seek(0);
        return file.readAll();
    }

private Q_SLOTS:
    void matches_the_parsed_document_data() {
        QTest::addColumn<QByteArray>("body");
        // The dump orders members by name, so bundle_name comes out before id although the input
        // has it last but one.
        QTest::newRow("members by name, whitespace dropped")
            << QByteArray(" { \"apps\" : [ {\"id\": 7, \"name\": \"应用 📊\", \"bundle_name\": \"com.a\", \"main_ability\": \"E\"} , {} ] } ");
        QTest::newRow("escapes") << QByteArray("{\"apps\":[{\"s\":\"q\\\" b\\\\ /\\/ \\b\\f\\n\\r\\t \\u0001\\u001f \\u007f \\u2028 \\ud83d\\udcca\"}]}");
        // Numbers cannot simply be copied from the input: the dump writes 1E2 as 100.0 and -0 as
        // 0, while -0.0 keeps its sign and its fraction.
        QTest::newRow("numbers") << QByteArray("{\"apps\":[1,-1,0,9223372036854775807,-9223372036854775808,18446744073709551615,1.5,1.0,0.1,1e100,-2.5e-10,1E2,0.0,-0,-0.0]}");
        // The second "apps" replaces the first as a whole, and its object is written with "a"
        // before "z" and, inside "z", "x" before "y".
        QTest::newRow("a repeated name keeps the last") << QByteArray("{\"apps\":[{\"b\":1,\"a\":2,\"b\":3}],\"apps\":[{\"z\":{\"y\":[],\"x\":null},\"a\":true}]}");
        QTest::newRow("other members left out") << QByteArray("{\"total\":2,\"apps\":[],\"next\":\"x\"}");
        // The name written with an escape has to be decoded before it is recognised as "apps", and
        // the brackets inside the strings must not count as nesting.
        QTest::newRow("an escaped name, brackets in strings, space everywhere")
            << QByteArray(" \t\r\n{ \"a\\u0070ps\" :\n[ \"]\" , [ \"}\\\"[\" ] ,{ \"k\" : { } } , null ] , \"x\" : [ ] } \n");
        // The outer object is one level and the 63 lists are the rest. One more list makes 65
        // levels, which the other table expects to be declined.
        QTest::newRow("sixty-four levels") << QByteArray("{\"apps\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}");
        QTest::newRow("sixty-four levels in another member")
            << QByteArray("{\"apps\":[{\"id\":1}],\"x\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}");
        // Members after a nested object or list, at several depths: the writer's lists of members
        // grow while an outer object is half written.
        QTest::newRow("a member after a nested object") << QByteArray("{\"apps\":[{\"a\":{},\"b\":2}]}");
        QTest::newRow("members after nesting at several depths")
            << QByteArray("{\"apps\":[{\"a\":{\"b\":{\"c\":{\"d\":{},\"e\":[{\"f\":{},\"g\":1}],\"h\":\"x\"},\"i\":[[{\"j\":{}}],{}],\"k\":2},"
                          "\"l\":[{\"m\":{\"n\":{}},\"o\":0}],\"p\":null},\"q\":{\"r\":{}},\"s\":true},{\"t\":[{\"u\":{}}],\"v\":{},\"w\":3}]}");
        QTest::newRow("a deep object, then members at every depth on the way back")
            << [] {
                   QByteArray body = "{\"apps\":[";
                   for (int i = 0; i < 40; ++i) body += "{\"a\":";
                   body += "{}";
                   // Closes the objects from the inside out, so the innermost gets "b":0 and the
                   // outermost "b":39.
                   for (int i = 0; i < 40; ++i) body += ",\"b\":" + QByteArray::number(i) + "}";
                   return body + "]}";
               }();
    }
    void matches_the_parsed_document() {
        QFETCH(QByteArray, body);
        const std::optional<json> parsed = parse_json(body);
        QVERIFY(parsed);
        const cli::AppListJson list(body);
        QVERIFY(list.usable());
        QCOMPARE(list.size(), static_cast<qsizetype>(parsed->at("apps").size()));
        // The expected text is rebuilt from "apps" alone, which is why other members must vanish
        // from the output, and it ends in one newline.
        QCOMPARE(written(list), QByteArray::fromStdString(json{{"apps", parsed->at("apps")}}.dump()) + '\n');
    }

    void left_to_the_usual_parse_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("cut short") << QByteArray("{\"apps\":[{\"id\":1}");
        QTest::newRow("a comma after the last app") << QByteArray("{\"apps\":[{\"id\":1},]}");
        QTest::newRow("a comma after the last member") << QByteArray("{\"apps\":[],}");
        QTest::newRow("no comma between apps") << QByteArray("{\"apps\":[{} {}]}");
        QTest::newRow("a broken app") << QByteArray("{\"apps\":[{\"id\":1,}]}");
        QTest::newRow("a broken other member") << QByteArray("{\"apps\":[],\"x\":[1 2]}");
        QTest::newRow("a bare word") << QByteArray("{\"apps\":[tru]}");
        QTest::newRow("text after the document") << QByteArray("{\"apps\":[]} x");
        QTest::newRow("a second document") << QByteArray("{\"apps\":[]}{}");
        QTest::newRow("no apps") << QByteArray("{\"items\":[]}");
        QTest::newRow("apps not a list") << QByteArray("{\"apps\":{}}");
        QTest::newRow("a list at the top") << QByteArray("[]");
        // The number fits neither a signed nor an unsigned 64-bit integer; 18446744073709551615 in
        // the other table is the largest one that does.
        QTest::newRow("an integer beyond 64 bits") << QByteArray("{\"apps\":[{\"id\":123456789012345678901234567890}]}");
        QTest::newRow("sixty-five levels") << QByteArray("{\"apps\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}");
        QTest::newRow("sixty-five levels in another member")
            << QByteArray("{\"apps\":[{\"id\":1}],\"x\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}");
        // The byte 0xFF occurs nowhere in valid UTF-8.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"apps\":[\"\xff\"]}");
    }
    void left_to_the_usual_parse() {
        QFETCH(QByteArray, body);
        QVERIFY(!cli::AppListJson(body).usable());
    }
};

// No widgets are used, so this main gets by with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestAppListJson)
#include "test_app_list_json.moc"
