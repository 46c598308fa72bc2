// Reading the app's log: hilog's lines into their fields, the byte stream into lines, the
// filter, and the ring that bounds what a long follow keeps.
#include "device/follow_resume.h"
#include "device/hilog_line.h"
#include "device/log_filter.h"
#include "device/log_ring.h"

#include <QtCore/QStringList>

#include <QtTest/QTest>

using namespace quillfern;

namespace {

// "MM-DD HH:MM:SS.mmm text" as the app's hilog line; a line without a stamp stays as it is.
LogEntry app_line(const QString& line) {
    if (line.size() < 19 || !line.at(0).isDigit()) return parse_hilog_line(line);
    return parse_hilog_line(QStringLiteral("%1 23456 23456 I A00000/com.example.lab/testTag: %2").arg(line.left(18), line.mid(19)));
}

// The lines a splitter makes of a stream fed in pieces, cut at `cuts`.
QStringList split(QByteArrayView stream, std::initializer_list<qsizetype> cuts, qsizetype max = 64 * 1024) {
    LineSplitter splitter(max);
    QStringList lines;
    const LineSplitter::Text text = [&](QByteArrayView t) {
        QVERIFY(t.endsWith('\n'));
        for_each_line(t, [&](QByteArrayView line) { lines.append(QString::fromUtf8(line)); });
    };
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        splitter.feed(stream.sliced(from, cut - from), text);
        from = cut;
    }
    splitter.feed(stream.sliced(from), text);
    splitter.finish(text);
    return lines;
}

}  // namespace

class TestHilog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_are_read_into_their_fields_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::newRow("two-digit PID, right-aligned")
            << QByteArray("08-05 17:16:12.345    12    12 I C01800/samgr/SAMGR: AddProc:foundation. size:75") << true << 12 << "I"
            << "C01800" << "samgr" << "SAMGR" << "AddProc:foundation. size:75";
        QTest::newRow("five-digit PID")
            << QByteArray("08-05 17:16:12.345 23456 23460 W A00000/com.example.app/testTag: versionCode 3 is running") << true << 23456
            << "W" << "A00000" << "com.example.app" << "testTag" << "versionCode 3 is running";
        QTest::newRow("a tag with ::")
            << QByteArray("08-05 17:16:12.345  1197  1203 E C01406/render_service/OHOS::RS: [Load] Can't find (1260 x 2720)") << true
            << 1197 << "E" << "C01406" << "render_service" << "OHOS::RS" << "[Load] Can't find (1260 x 2720)";
        QTest::newRow("a process name with :")
            << QByteArray("08-05 17:16:12.345 23457 23470 D A0003D/com.example.app:render/Render: frame: 16 ms") << true << 23457 << "D"
            << "A0003D" << "com.example.app:render" << "Render" << "frame: 16 ms";
        QTest::newRow("the older DOMAIN/tag form")
            << QByteArray("08-05 17:16:12.345  1234  1234 F 01800/SAMGR: abort") << true << 1234 << "F" << "01800" << "" << "SAMGR" << "abort";
        QTest::newRow("CR LF line end")
            << QByteArray("08-05 17:16:12.345 23456 23456 I A00000/com.example.app/testTag: heartbeat 4\r") << true << 23456 << "I"
            << "A00000" << "com.example.app" << "testTag" << "heartbeat 4";
        // hilog cuts a long line at its byte limit, in the middle of a character if it must.
        QTest::newRow("cut in the middle of a UTF-8 character")
            << QByteArray("08-05 17:16:12.345 23456 23456 I A00000/com.example.app/testTag: 你好").chopped(1) << true << 23456 << "I"
            << "A00000" << "com.example.app" << "testTag" << QStringLiteral("你\uFFFD\uFFFD");  // one for each byte left of it
        QTest::newRow("hilog's own words") << QByteArray("Log type core,app,only_prerelease buffer clear successfully") << false << -1 << " "
                                           << "" << "" << "" << "Log type core,app,only_prerelease buffer clear successfully";
        QTest::newRow("no message separator") << QByteArray("08-05 17:16:12.345 23456 23456 I A00000/com.example.app/testTag") << false
                                              << -1 << " " << "" << "" << "" << "08-05 17:16:12.345 23456 23456 I A00000/com.example.app/testTag";
        QTest::newRow("a PID of ten digits") << QByteArray("08-05 17:16:12.345 1111111111 23456 I A00000/a/b: c") << false << -1 << " " << ""
                                             << "" << "" << "08-05 17:16:12.345 1111111111 23456 I A00000/a/b: c";
        QTest::newRow("no level") << QByteArray("08-05 17:16:12.345 23456 23456 X A00000/a/b: c") << false << -1 << " " << "" << ""
                                  << "" << "08-05 17:16:12.345 23456 23456 X A00000/a/b: c";
    }
    void lines_are_read_into_their_fields() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parsed);
        const LogEntry entry = decode_hilog_line(bytes);
        QCOMPARE(entry.kind == LogEntry::Kind::Device, parsed);
        QTEST(int(entry.pid), "pid");
        QTEST(QString(level_letter(entry.level)), "level");
        QTEST(QString::fromUtf8(entry.domain()), "domain");
        QTEST(QString::fromUtf8(entry.process()), "process");
        QTEST(QString::fromUtf8(entry.tag()), "tag");
        QTEST(QString::fromUtf8(entry.message()), "message");
        QVERIFY(!entry.utf8.endsWith('\r'));
        if (parsed) QCOMPARE(QString::fromUtf8(entry.time()), QStringLiteral("08-05 17:16:12.345"));
    }

    // Chunks end anywhere: in a line, in a CR LF, in a character. Every cut gives the same lines,
    // each made fit to show; an empty line is left out.
    void a_stream_splits_into_the_same_lines_wherever_its_chunks_end() {
        const QByteArray stream = QByteArray("08-05 17:16:12.345    12    12 I A00000/a/b: 你好\r\n\n") +
                                  "08-05 17:16:12.346 23456 23456 E A00000/a/b: 再见 \xE4\xBD\n" + "no line end at the last";
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            const QStringList lines = split(stream, {cut});
            QCOMPARE(lines.size(), 3);
            QCOMPARE(QString::fromUtf8(decode_hilog_line(lines[0].toUtf8()).message()), QStringLiteral("你好"));
            QCOMPARE(QString::fromUtf8(decode_hilog_line(lines[1].toUtf8()).message()), QString::fromUtf8("再见 \xE4\xBD"));  // U+FFFD
            QCOMPARE(lines[2], QStringLiteral("no line end at the last"));
        }
    }

    void an_endless_line_is_cut_so_memory_stays_bounded() {
        QCOMPARE(split("0123456789abcdefghij\nxy", {}, 8), (QStringList{"01234567", "89abcdef", "ghij", "xy"}));
        QCOMPARE(split("0123456789abcdefghij\nxy", {5, 13}, 8), (QStringList{"01234567", "89abcdef", "ghij", "xy"}));
    }

    // Most of a follow's bytes are passed on as they came: no copy for a chunk of sound lines.
    void sound_lines_are_handed_on_as_they_came() {
        const QByteArray chunk("08-05 17:16:12.345 23456 23456 I A00000/a/b: 你好\nheartbeat 2\npart of the next");
        LineSplitter splitter;
        QList<QByteArrayView> texts;
        splitter.feed(chunk, [&](QByteArrayView text) { texts.append(text); });
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0].data(), chunk.constData());
        QCOMPARE(texts[0], chunk.first(chunk.indexOf("part")));
    }

    void the_filter_keeps_levels_and_text_data() {
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("kept");  // the warning, the debug line, hilog's own line, a notice
        QTest::newRow("everything") << "D,I,W,E,F" << "" << QList<bool>{true, true, true, true};
        QTest::newRow("W,E,F") << "W,E,F" << "" << QList<bool>{true, false, true, true};
        QTest::newRow("text, case ignored") << "D,I,W,E,F" << "HEARTBEAT" << QList<bool>{false, true, false, true};
        QTest::newRow("text in the tag") << "d,i,w,e,f" << "testtag" << QList<bool>{true, true, false, true};
        QTest::newRow("both") << "W" << "heartbeat" << QList<bool>{false, false, false, true};
    }
    void the_filter_keeps_levels_and_text() {
        QFETCH(QString, levels);
        QFETCH(QString, text);
        QFETCH(QList<bool>, kept);
        const std::optional<LevelMask> mask = parse_level_list(levels);
        QVERIFY(mask);
        const LogFilter filter{*mask, text};
        const LogEntry lines[] = {parse_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23456 W A00000/app/testTag: versionCode 3")),
                                  parse_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23456 D A00000/app/testTag: heartbeat 1")),
                                  parse_hilog_line(QStringLiteral("Log type core,app buffer clear successfully")),
                                  LogEntry::notice(QStringLiteral("应用未运行"))};
        for (int i = 0; i < 4; ++i) QVERIFY2(filter.accepts(lines[i]) == kept[i], qPrintable(lines[i].utf8));
    }

    // The query's terms, as Logcat users type them: same kind, any of them; different kinds,
    // all of them; "-" excludes. A term that cannot be read is said and left out.
    void the_query_reads_terms_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("kept");  // one letter per line below: the heartbeat, the slow request, the dropped frame, 写入, hilog's own line
        QTest::addColumn<bool>("error");
        QTest::newRow("nothing") << "" << "yyyyy" << false;
        QTest::newRow("a text, case ignored") << "HEARTBEAT" << "y----" << false;
        QTest::newRow("a phrase in quotes") << "\"request slow\"" << "-y---" << false;
        QTest::newRow("Chinese text") << "写入" << "---y-" << false;
        QTest::newRow("a letter with a case beyond ASCII") << "grÖSSE" << "-----" << false;
        QTest::newRow("beyond ASCII, folded") << "grÖße" << "---y-" << false;
        QTest::newRow("two texts: either") << "heartbeat frame" << "y-y--" << false;
        QTest::newRow("tag: holds the text") << "tag:net" << "-y---" << false;
        QTest::newRow("two tags: either") << "tag:testTag tag:Render" << "y-yy-" << false;
        QTest::newRow("pid:") << "pid:23457" << "--y--" << false;
        QTest::newRow("level: and above") << "level:W" << "-yy--" << false;
        QTest::newRow("level: by name") << "level:error" << "--y--" << false;
        QTest::newRow("kinds together: all") << "level:W request" << "-y---" << false;
        QTest::newRow("excluded") << "-heartbeat" << "-yyyy" << false;
        QTest::newRow("a tag without a text") << "tag:testTag -heartbeat" << "---y-" << false;
        QTest::newRow("excluded tag") << "-tag:testTag" << "-yy-y" << false;
        QTest::newRow("a regular expression") << "/slow \\d+ ms/" << "-y---" << false;
        QTest::newRow("a regular expression with a blank, case ignored") << "/FRAME  ?DROPPED/" << "--y--" << false;
        QTest::newRow("excluded regular expression") << "-/^\\d\\d-/" << "----y" << false;
        QTest::newRow("a quoted key is text") << "\"tag:testTag\"" << "-----" << false;
        QTest::newRow("an unclosed regular expression") << "/slow" << "yyyyy" << true;
        QTest::newRow("a bad regular expression") << "/(/ heartbeat" << "y----" << true;
        QTest::newRow("no PID") << "pid:abc" << "yyyyy" << true;
        QTest::newRow("no level") << "level:X frame" << "--y--" << true;
    }
    void the_query_reads_terms() {
        QFETCH(QString, query);
        QFETCH(QString, kept);
        const LogFilter filter(kAllLevels, query);
        QTEST(!filter.error().isEmpty(), "error");
        const LogEntry lines[] = {
            parse_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23456 D A00000/com.example.app/testTag: heartbeat 1")),
            parse_hilog_line(QStringLiteral("08-05 17:16:12.346 23456 23460 W A00000/com.example.app/NetStack: request slow 1200 ms")),
            parse_hilog_line(QStringLiteral("08-05 17:16:12.347 23457 23457 E A00000/com.example.app:render/Render: frame dropped")),
            parse_hilog_line(QStringLiteral("08-05 17:16:12.348 23456 23456 I A00000/com.example.app/testTag: 写入完成 Größe=12")),
            parse_hilog_line(QStringLiteral("hilog: buffer cleared")),
        };
        QString got;
        for (const LogEntry& line : lines) got += filter.accepts(line) ? u'y' : u'-';
        QCOMPARE(got, kept);
        QVERIFY(filter.accepts(LogEntry::notice(QStringLiteral("应用未运行"))));  // the program's notices always pass
    }

    // What a line was chosen by is marked where it stands in the line.
    void the_matches_are_marked_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("texts, every place, case ignored") << "slow s" << QStringList{"S", "s", "slow", "s", "s"};
        QTest::newRow("the tag only in the tag") << "tag:net" << QStringList{"Net"};
        QTest::newRow("a regular expression") << "/\\d+ ms/" << QStringList{"1200 ms"};
        QTest::newRow("the PID and the level") << "pid:23456 level:W" << QStringList{"23456", "W"};
        QTest::newRow("nothing for an excluded term") << "-heartbeat" << QStringList{};
    }
    void the_matches_are_marked() {
        QFETCH(QString, query);
        const LogEntry line = parse_hilog_line(QStringLiteral("08-05 17:16:12.346 23456 23460 W A00000/net/NetStack: request slow 1200 ms"));
        const QString text = line.text();
        QStringList marked;
        for (const TextRange& range : LogFilter(kAllLevels, query).highlights(line, text)) marked.append(text.mid(range.start, range.length));
        QTEST(marked, "marked");
    }

    // The ring is bounded by its text as well as by its lines, and a line longer than a log line
    // can be is kept cut (at a character's start), with the length it had.
    void the_ring_keeps_at_most_its_bytes_and_cuts_long_lines() {
        LogRing ring(1000, 64 * 1024);
        const QByteArray header("08-05 17:16:12.345 23456 23456 I A00000/com.example.app/testTag: ");
        for (int i = 0; i < 100; ++i) ring.append(decode_hilog_line(header + QByteArray(4096 - header.size(), 'a' + i % 26)));
        QCOMPARE(ring.size(), qsizetype(16));
        QVERIFY(ring.bytes() <= 64 * 1024);
        QCOMPARE(ring.dropped(), quint64(84));
        QVERIFY(ring.at(15).utf8.endsWith(QByteArray(10, 'a' + 99 % 26)));  // the newest kept

        const QByteArray chinese = QStringLiteral("很长").toUtf8().repeated(65536 / 6);
        ring.append(decode_hilog_line(header + chinese));
        const LogEntry cut = ring.at(ring.size() - 1);
        QVERIFY(cut.cut());
        QCOMPARE(cut.full_size, qint32(header.size() + chinese.size()));
        QVERIFY(cut.utf8.size() <= kKeptLineBytes);
        QVERIFY(cut.utf8.size() > kKeptLineBytes - 3);
        QVERIFY(!cut.text().contains(QChar::ReplacementCharacter));  // cut between characters
        QCOMPARE(QString::fromUtf8(cut.tag()), QStringLiteral("testTag"));
        QVERIFY(ring.bytes() <= 64 * 1024);

        // A pause's ring handed over whole.
        LogRing held(1000, 64 * 1024);
        held.append(LogEntry::notice(QStringLiteral("held")));
        ring.take_all(held);
        QCOMPARE(held.size(), qsizetype(0));
        QCOMPARE(ring.at(ring.size() - 1).text(), QStringLiteral("held"));
    }

    // A hilog started again prints the process's buffer: what was shown is left out, and what
    // was logged meanwhile (also stamped among the shown lines) is not.
    void a_replayed_buffer_shows_only_what_is_new_data() {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("replay");
        QTest::addColumn<QStringList>("admitted");
        const QString a = QStringLiteral("08-05 17:16:12.100 a"), b = QStringLiteral("08-05 17:16:12.200 b"),
                      c = QStringLiteral("08-05 17:16:12.300 c"), d = QStringLiteral("08-05 17:16:12.400 d");
        QTest::newRow("the buffer again, then more") << QStringList{a, b} << QStringList{a, b, c, d} << QStringList{c, d};
        QTest::newRow("logged while no hilog ran, stamped between") << QStringList{a, c} << QStringList{a, b, c, d} << QStringList{b, d};
        // A burst shares its stamp: each line of it is told apart by its text.
        const QString t1 = QStringLiteral("08-05 17:16:12.500 beat 1.1"), t2 = QStringLiteral("08-05 17:16:12.500 beat 1.2"),
                      t3 = QStringLiteral("08-05 17:16:12.500 beat 1.3");
        QTest::newRow("lines of one stamp") << QStringList{a, t1, t2} << QStringList{a, t1, t2, t3} << QStringList{t3};
        // The same line twice in the buffer, shown twice: both are met again.
        QTest::newRow("a line repeated") << QStringList{a, a, b} << QStringList{a, a, b, a} << QStringList{a};
        const QString old_year = QStringLiteral("12-31 23:59:59.990 last of the year"), new_year = QStringLiteral("01-01 00:00:00.010 first of the year");
        QTest::newRow("across a new year") << QStringList{old_year} << QStringList{old_year, new_year} << QStringList{new_year};
        QTest::newRow("older than the lines remembered") << QStringList{b, c} << QStringList{a, b, c, d} << QStringList{d};
        const QString bare = QStringLiteral("hilog: a line of its own");
        QTest::newRow("a line without a stamp") << QStringList{a, bare} << QStringList{a, bare, b} << QStringList{b};
        QTest::newRow("nothing shown yet") << QStringList{} << QStringList{a, b} << QStringList{a, b};
        QTest::newRow("an empty line first") << QStringList{QString()} << QStringList{QString(), b} << QStringList{b};
        // The buffer was emptied meanwhile (hilog -r): only the new lines come.
        QTest::newRow("an emptied buffer") << QStringList{a, b} << QStringList{c} << QStringList{c};
    }
    void a_replayed_buffer_shows_only_what_is_new() {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, replay);
        FollowResume resume;
        for (const QString& line : shown) QVERIFY(resume.admit(app_line(line)));
        resume.resume();
        QStringList admitted;
        for (const QString& line : replay) {
            if (resume.admit(app_line(line))) admitted.append(line);
        }
        QTEST(admitted, "admitted");
        // Another process next: none of its lines was shown.
        resume.reset();
        resume.resume();
        for (const QString& line : shown) QVERIFY(resume.admit(app_line(line)));
    }

    void level_lists_are_read_and_written_as_hilog_takes_them() {
        // Case and blanks do not matter on the way in, and the result comes out in the fixed order
        // D, I, W, E, F, not in the order typed.
        QCOMPARE(level_list(*parse_level_list(QStringLiteral("f,w, E"))), QStringLiteral("W,E,F"));
        // One unknown letter refuses the whole list, so W is not kept on its own. An empty list is
        // refused as well and does not mean "no levels".
        QVERIFY(!parse_level_list(QStringLiteral("W,X")));
        QVERIFY(!parse_level_list(QString()));
        QCOMPARE(level_list(kAllLevels), QStringLiteral("D,I,W,E,F"));
    }

    // The ring keeps the newest lines, oldest first, and says how many it dropped.
    void the_ring_keeps_the_last_n_lines() {
        LogRing ring(3);
        for (int i = 1; i <= 5; ++i) ring.append(LogEntry::notice(QString::number(i)));
        QCOMPARE(ring.size(), 3);
        QCOMPARE(ring.at(0).text(), QStringLiteral("3"));
        QCOMPARE(ring.at(2).text(), QStringLiteral("5"));
        QCOMPARE(ring.appended(), quint64(5));
        QCOMPARE(ring.dropped(), quint64(2));
        std::vector<LogEntry> batch;
        for (int i = 6; i <= 7; ++i) batch.push_back(LogEntry::notice(QString::number(i)));
        ring.append(std::move(batch));
        QCOMPARE(ring.at(0).text(), QStringLiteral("5"));
        ring.set_capacity(2);  // smaller: the oldest go at once
        QCOMPARE(ring.size(), 2);
        QCOMPARE(ring.at(0).text(), QStringLiteral("6"));
        ring.set_capacity(4);  // larger: the order stays, room for more
        ring.append(LogEntry::notice(QStringLiteral("8")));
        QCOMPARE(ring.size(), 3);
        QCOMPARE(ring.at(0).text(), QStringLiteral("6"));
        QCOMPARE(ring.at(2).text(), QStringLiteral("8"));
        ring.clear();
        QCOMPARE(ring.size(), 0);
        QCOMPARE(ring.appended(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestHilog)
#include "test_hilog.moc"
