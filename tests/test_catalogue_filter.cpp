// The filtering rules: matching, folding, the selection rule and how far the pager looks.
#include "catalogue/catalogue_filter.h"

#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

namespace {

// A few apps as the catalogue gives them; the matching over 10,000 of them runs in test_finding.
json sample_apps() {
    // The tests name these entries by their place, 0 to 4, so inserting or moving one shifts the
    // expected lists further down. They mix number ids, a text id with a full-width digit, an
    // entry without bundle_name and one without id.
    return json::array({
        json{{"id", 1}, {"name", "鸿蒙天气 Weather"}, {"bundle_name", "com.quillfern.weather"}},
        json{{"id", 2}, {"name", "云笔记 CloudNotes"}, {"bundle_name", "com.quillfern.notes"}},
        json{{"id", "app-３"}, {"name", "ｶﾒﾗ Camera"}, {"bundle_name", "com.quillfern.camera"}},
        json{{"id", 40}, {"name", "Ｗａｌｌｅｔ 钱包"}},  // full-width letters in the catalogue itself
        json{{"name", "No id"}},
    });
}

// Gives a braced list its type: a test row's << can't take bare braces, and the value has to be
// the std::vector<int> that the column was declared with.
std::vector<int> positions(std::initializer_list<int> list) { return list; }

}  // namespace

// Qt Test runs a slot once for each row added by its _data twin. QFETCH reads a column by name, so
// the names and types in both slots have to agree.
class TestCatalogueFilter final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typed_text_is_folded_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::newRow("case") << QStringLiteral("WeAther") << QStringLiteral("weather");
        QTest::newRow("full-width letters and digits") << QStringLiteral("ＷＥＡＴＨＥＲ１２") << QStringLiteral("weather12");
        QTest::newRow("half-width katakana") << QStringLiteral("ｶﾒﾗ") << QStringLiteral("カメラ");
        // The ideographic space becomes a plain space within the text and Ｗ becomes w. The same
        // blank at either end is dropped, as the "only blanks" row shows.
        QTest::newRow("ideographic space inside") << QStringLiteral("天气　Ｗ") << QStringLiteral("天气 w");
        QTest::newRow("blanks at the ends") << QStringLiteral("  notes\t") << QStringLiteral("notes");
        QTest::newRow("only blanks") << QStringLiteral(" 　 ") << QString();
        QTest::newRow("pasted line break") << QStringLiteral("com.quillfern\n") << QStringLiteral("com.quillfern");
    }
    void typed_text_is_folded() {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QCOMPARE(search_query(typed), query);
    }

    void apps_match_by_name_bundle_or_id_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<int>>("found");
        QTest::newRow("chinese name") << QStringLiteral("天气") << positions({0});
        QTest::newRow("latin name, other case") << QStringLiteral("cloudnotes") << positions({1});
        QTest::newRow("bundle") << QStringLiteral("com.quillfern.") << positions({0, 1, 2});
        QTest::newRow("numeric id") << QStringLiteral("40") << positions({3});
        // Here the full-width digit is in the stored id and the typed 3 is plain, so the match
        // needs the indexed fields folded the same way as the typed text.
        QTest::newRow("text id with a full-width digit") << QStringLiteral("app-3") << positions({2});
        QTest::newRow("full-width typed") << QStringLiteral("ＣＡＭＥＲＡ") << positions({2});
        QTest::newRow("half-width katakana in the name") << QStringLiteral("カメラ") << positions({2});
        QTest::newRow("full-width in the name, typed plainly") << QStringLiteral("wallet") << positions({3});
        // A field's end is no bridge into the next field.
        QTest::newRow("across two fields") << QStringLiteral("weathercom") << positions({});
        QTest::newRow("no match") << QStringLiteral("zzz") << positions({});
        // An empty query leaves nothing to filter by and finds all five entries, including the one
        // without id.
        QTest::newRow("cleared") << QString() << positions({0, 1, 2, 3, 4});
    }
    void apps_match_by_name_bundle_or_id() {
        QFETCH(QString, typed);
        QFETCH(std::vector<int>, found);
        SearchIndex index;
        for (const json& app : sample_apps()) index.add(app_search_fields(app));
        const QString query = search_query(typed);
        // Comparing vectors checks the order as well: find() has to return positions in ascending
        // order.
        QCOMPARE(index.find(query), found);
        // holds() answers for one entry what find() answers for the whole list. Asking it about
        // each position catches the two disagreeing, on hits as well as misses.
        for (int i = 0; i < index.size(); ++i) {
            QCOMPARE(index.holds(i, query), std::find(found.begin(), found.end(), i) != found.end());
        }
    }

    // While filtering, a hidden or missing selection falls to the first shown entry: with 2, 5, 9
    // shown and 4 selected, the result is 2. Without a filter the selection is left alone.
    void the_selection_rule_data() {
        QTest::addColumn<std::vector<int>>("shown");
        QTest::addColumn<int>("selected");  // -1: none
        QTest::addColumn<bool>("filtering");
        QTest::addColumn<int>("result");    // -1: none
        QTest::newRow("selected still shown stays") << positions({2, 5, 9}) << 5 << true << 5;
        QTest::newRow("selected hidden: first shown") << positions({2, 5, 9}) << 4 << true << 2;
        QTest::newRow("nothing selected: first shown") << positions({7}) << -1 << true << 7;
        QTest::newRow("nothing shown: none") << positions({}) << 3 << true << -1;
        QTest::newRow("cleared filter keeps the selection") << positions({0, 1, 2, 3}) << 3 << false << 3;
        // With filtering true the same input would select 0. Clearing the filter must not make a
        // choice the user hadn't made.
        QTest::newRow("cleared filter selects nothing new") << positions({0, 1, 2, 3}) << -1 << false << -1;
    }
    void the_selection_rule() {
        QFETCH(std::vector<int>, shown);
        QFETCH(int, selected);
        QFETCH(bool, filtering);
        QFETCH(int, result);
        // The columns hold plain ints, so -1 becomes nullopt on the way in and nullopt becomes -1
        // on the way out. Positions start at 0, so the two can't be confused.
        const std::optional<int> got =
            selection_after_filter(shown, selected < 0 ? std::nullopt : std::optional<int>(selected), filtering);
        QCOMPARE(got.value_or(-1), result);
    }

    void apps_are_found_by_the_text_form_of_their_id() {
        const json apps = sample_apps();
        QCOMPARE(find_app(apps, QStringLiteral("2")).value_or(-1), 1);
        QCOMPARE(find_app(apps, QStringLiteral("app-３")).value_or(-1), 2);
        // Position 3 exists, and "app-３" contains a 3 in full width, but no entry has the id 3.
        // Neither a position nor part of an id counts as a hit.
        QCOMPARE(find_app(apps, QStringLiteral("3")).value_or(-1), -1);
        QCOMPARE(find_app(apps, QString()).value_or(-1), -1);  // the entry without id is never "found"
        QCOMPARE(find_app(json::object(), QStringLiteral("1")).value_or(-1), -1);
    }

    // The page column is the last page already looked through. A hit wins over the other outcomes;
    // without one, has_more false gives End, and only then does the limit choose between Load and
    // AtLimit.
    void the_pager_looks_no_further_than_its_limit_data() {
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("has_more");
        QTest::addColumn<int>("next");
        using Next = VersionLookAhead::Next;
        QTest::newRow("found on page 1") << true << 1 << true << int(Next::Found);
        QTest::newRow("not yet, more exists") << false << 1 << true << int(Next::Load);
        QTest::newRow("page 49 may ask for 50") << false << 49 << true << int(Next::Load);
        QTest::newRow("page 50 is the last") << false << 50 << true << int(Next::AtLimit);
        QTest::newRow("catalogue ends first") << false << 12 << false << int(Next::End);
        QTest::newRow("found on the last page") << true << 50 << false << int(Next::Found);
    }
    void the_pager_looks_no_further_than_its_limit() {
        QFETCH(bool, found);
        QFETCH(int, page);
        QFETCH(bool, has_more);
        QFETCH(int, next);
        // A new VersionLookAhead for each row starts from the default limit of 50, so no row
        // depends on the one before.
        QCOMPARE(int(VersionLookAhead().next(found, page, has_more)), next);
    }

    // One object goes through the whole sequence, so the order of these steps matters: each check
    // rests on the limit left by the calls before it.
    void looking_further_moves_the_limit_on_and_a_failure_stops_it() {
        VersionLookAhead look;
        QCOMPARE(look.limit(), 50);
        QVERIFY(look.allows(50));
        QVERIFY(!look.allows(51));
        look.extend(50);
        QCOMPARE(look.limit(), 100);
        QCOMPARE(look.next(false, 99, true), VersionLookAhead::Next::Load);
        look.stop(7);  // page 7 failed
        // The limit stood at 100, so page 7 would have given Load. After stop(7) it gives AtLimit
        // although has_more is true, which keeps a failed page from being asked for again and
        // again.
        QCOMPARE(look.next(false, 7, true), VersionLookAhead::Next::AtLimit);
        look.extend(7);
        // extend() counts 50 pages on from the page it is given, not from the old limit: 7 + 50 =
        // 57, as 50 + 50 = 100 before.
        QCOMPARE(look.limit(), 57);
        look.reset();
        QCOMPARE(look.limit(), 50);
    }

    // The matches (3), versions looked through (240) and pages (12) are fixed in the test slot.
    // Only the state and the total vary here, and the page count shows up in the limit note alone.
    void the_note_tells_how_far_the_pager_looked_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("note");
        using Next = VersionLookAhead::Next;
        QTest::newRow("looking") << int(Next::Load) << QStringLiteral("1200")
                                 << QStringLiteral("正在查找… 3 个匹配，已查 240/1200 个版本");
        QTest::newRow("enough") << int(Next::Found) << QStringLiteral("1200") << QStringLiteral("3 个匹配，已查 240/1200 个版本");
        QTest::newRow("end") << int(Next::End) << QStringLiteral("240") << QStringLiteral("3 个匹配，已查全部 240 个版本");
        QTest::newRow("limit") << int(Next::AtLimit) << QStringLiteral("1200") << QStringLiteral("3 个匹配，已查前 12 页 (240/1200 个版本)");
        // An unknown total is an empty string, and the note then leaves out the slash and the
        // total.
        QTest::newRow("no total") << int(Next::Found) << QString() << QStringLiteral("3 个匹配，已查 240 个版本");
    }
    void the_note_tells_how_far_the_pager_looked() {
        QFETCH(int, state);
        QFETCH(QString, total);
        QFETCH(QString, note);
        QCOMPARE(version_search_note({3, 240, total, 12, VersionLookAhead::Next(state)}), note);
    }
};

// Runs without a GUI application object, so this test needs no display; nothing here may create a
// widget.
QTEST_GUILESS_MAIN(TestCatalogueFilter)
#include "test_catalogue_filter.moc"
