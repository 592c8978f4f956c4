/*
 * Tests the whole-base word search and the two list filters. The first part calls the free
 * WholeBaseSearch functions directly: holdsWord over a table of cells and words encoded in CP1251,
 * lowerCase over mixed Cyrillic and Latin, and showOnly and hideByWord against reference walks
 * that delete one row per pass. The second part shows the schedule window through
 * ScheduleWindowFixture, presses its buttons, and checks the hit row, the selection, the "Всего"
 * total and the logged prompt messages. In both parts a tick callback, or the window's dispatch
 * hook, decides after each batch of rows whether the run goes on, stops or is abandoned.
 */
#include "ScheduleWindowFixture.h"

#include "Cp1251.h"
#include "Form1.h"
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "WholeBaseController.h"
#include "WholeBaseSearch.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the holdsWord table. name becomes the generated test's name, cell is the whole cell
// text, word is the searched word, and holds is the expected answer.
struct WordCase
{
    const char *name;
    const char *cell;
    const char *word; // lower case, as the search makes it
    bool holds;
};

// gtest uses this to print a parameter, so a failure shows the case name instead of a dump of the
// struct's raw bytes.
void PrintTo(const WordCase &c, std::ostream *os)
{
    *os << c.name;
}

// Taken together, the cases fix the word rules. A cell splits at blanks, and words are compared
// after lower-casing, whole words only. Punctuation such as a closing bracket stays part of its
// word. A quoted stretch is one word with its blanks, and an unclosed quote runs to the end of the
// cell.
const WordCase kWords[] = {
    {"whole_first_word", "Манометр показывающий", "манометр", true},
    {"longer_word", "Мановакуумметр", "манометр", false},
    {"no_partial_words", "манометры", "манометр", false},          // no partial words
    {"upper_case_word", "ПРИБОРЫ КИП и А  СКЛАД Строка №5", "склад", true},
    {"number_sign_word", "ПРИБОРЫ КИП и А  СКЛАД Строка №5", "№5", true},
    {"word_before_bracket", "Котельная (Давление пара)", "котельная", true},
    {"bracket_belongs_to_word", "Котельная (Давление пара)", "пара", false}, // "пара)" is the word
    {"quoted_words_keep_blank", "\"Ёлка ДМ\" 2", "ёлка дм", true},          // a quoted word keeps its blanks
    {"doubled_quote", "\"a\"\"b\" c", "a\"b", true},               // doubled quotes stand for one
    {"unclosed_quote", "\"незакрытая кавычка", "незакрытая кавычка", true},
    {"latin_with_dash", "ABC-1 x", "abc-1", true},
    {"blank_inside_cell", "a  b", "a b", false},                      // a word never holds a blank of the cell
    {"empty_cell", "", "x", false},
};

// An empty fixture is still needed, because TEST_P binds to a fixture that carries the WordCase
// parameter.
class HoldsWord : public ::testing::TestWithParam<WordCase>
{
};

} // namespace

TEST_P(HoldsWord, SplitsTheCellIntoLowerCaseWords)
{
    const WordCase &c = GetParam();
    // Both texts pass through Cp1251::encode because holdsWord compares CP1251 bytes. The word is
    // given already lowered, as the search lowers it before the call.
    EXPECT_EQ(WholeBaseSearch::holdsWord(Cp1251::encode(QString::fromUtf8(c.cell)),
                                         Cp1251::encode(QString::fromUtf8(c.word))),
              c.holds)
        << c.cell << " / " << c.word;
}

// The generator turns each case's name into the test name, so names must be unique and must be
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(WholeBaseSearch, HoldsWord, ::testing::ValuesIn(kWords),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WholeBaseSearch, LowerCaseCoversCyrillicAndLatin)
{
    // The round trip checks that lowerCase maps capital Ё, Ж, Я, Щ and Latin capitals in CP1251.
    // Digits and the № sign must come back unchanged.
    EXPECT_EQ(Cp1251::decode(WholeBaseSearch::lowerCase(Cp1251::encode(u"ЁЖИК Abc №1 ЯЩ"))), QStringLiteral("ёжик abc №1 ящ"));
}

// ---- The filters against the way the list has always been filtered: one row removed at a time,
// the window given its turn after every removal, "стоп" obeyed right after it. ----

namespace {

// Labels a0, a1 ... with every third row holding the word "склад" and every other row the type
// "МП-100" (column 2).
std::unique_ptr<StringGrid> listGrid(int rows)
{
    // 14 columns and rows + 2 lines: row 0 is the header, rows 1..rows hold data, and the last row
    // stays empty. For example, listGrid(9) has 11 rows.
    auto g = std::make_unique<StringGrid>(14, rows + 2);
    for (int r = 1; r <= rows; ++r) {
        // With 40 rows, rows 3, 6, ..., 39 hold СКЛАД, which is 13 hits for the hide filter.
        g->setCells(0, r, r % 3 == 0 ? QStringLiteral("СКЛАД Строка №%1").arg(r) : QStringLiteral("Цех %1").arg(r));
        // Odd rows get "МП-100" in capitals, so a show-only for "мп-100" passes only if it folds
        // case. The even rows' "мп-160" never matches.
        g->setCells(ColModel, r, r % 2 ? QStringLiteral("МП-100") : QStringLiteral("мп-160"));
    }
    g->setCells(0, 0, QStringLiteral("Локализация  СИ"));
    return g;
}

// Raw bytes of every row, header and empty tail included, so the comparison sees each byte and the
// row order.
QList<QByteArray> lines(const StringGrid &g)
{
    QList<QByteArray> out;
    for (int r = 0; r < g.RowCount(); ++r)
        out.append(g.rawLine(r));
    return out;
}

// Show-only as a walk of the current row with a removal per pass; stops after `passes` passes.
void showOnlyOneByOne(StringGrid &g, int col, const QByteArray &text, int passes)
{
    // The cursor starts at 1 to skip the header. The loop stops before the last row, so the empty
    // tail is never tested or deleted.
    int cursor = 1;
    // Each pass either deletes the row under the cursor, so the next row slides into its place, or
    // steps past it. Either way passes counts rows walked. Example with rows МП-100, мп-160,
    // МП-100: pass 1 keeps row 1, pass 2 deletes row 2, and pass 3 keeps the row that slid up.
    for (int pass = 0; cursor < g.RowCount() - 1 && pass < passes; ++pass) {
        // The whole cell, lowered, must equal text. The caller passes text already in lower case.
        if (WholeBaseSearch::lowerCase(g.cellBytes(col, cursor)) != text)
            g.deleteRow(cursor);
        else
            ++cursor;
    }
}

// Hide-by-word as passes from row 1, one removal each; stops after `removals` removals.
void hideOneByOne(StringGrid &g, const QByteArray &word, int removals)
{
    // Each removal searches again from row 1, as the row-by-row filter did, and deletes only the
    // first hit.
    for (int k = 0; k < removals; ++k) {
        const int hit = WholeBaseSearch::findWord(g, 0, word, 1);
        // A miss ends the walk. So does a hit on the last row, which keeps the trailing row in
        // place.
        if (hit < 0 || hit == g.RowCount() - 1)
            return;
        g.deleteRow(hit);
    }
}

} // namespace

// For each batch size and each stop point, the one-pass filters must leave exactly the grid the
// row-by-row reference leaves after the same amount of work.
TEST(WholeBaseFilters, OnePassGivesTheRowsAndOrderOfTheRowByRowWalkWhereverItStops)
{
    const int rows = 40;
    const QByteArray model = Cp1251::encode(u"мп-100");
    const QByteArray word = Cp1251::encode(u"склад");
    for (int perTick : {1, 3, 7}) {
        // stopAt runs while stopAt * perTick < rows + perTick. For perTick 7 and 40 rows that is
        // stopAt 1..6, since 6 * 7 = 42 < 47 and 49 is not. The last stop point therefore lies
        // past the end, and that run finishes unstopped.
        for (int stopAt = 1; stopAt * perTick < rows + perTick; ++stopAt) {
            // Show-only, stopped at the stopAt-th tick: the rows walked are filtered, the rest stay.
            auto g = listGrid(rows);
            int ticks = 0;
            // The callback answers Stop on its stopAt-th call and Go otherwise. Its row-count
            // argument is not used here.
            const auto out = WholeBaseSearch::showOnly(*g, ColModel, model, [&](int) {
                return ++ticks == stopAt ? WholeBaseSearch::Tick::Stop : WholeBaseSearch::Tick::Go;
            }, perTick);
            auto ref = listGrid(rows);
            // A stopped run has walked stopAt * perTick rows, so the reference makes that many
            // passes. An unstopped run walks all 40.
            showOnlyOneByOne(*ref, ColModel, model, out.stopped ? stopAt * perTick : rows);
            EXPECT_EQ(lines(*g), lines(*ref)) << "show-only, every " << perTick << ", stop " << stopAt;
            // However the run ends, the grid must still end with its empty row.
            EXPECT_TRUE(g->rawLine(g->RowCount() - 1).isEmpty());

            auto h = listGrid(rows);
            ticks = 0;
            const auto hidden = WholeBaseSearch::hideByWord(*h, word, [&](int) {
                return ++ticks == stopAt ? WholeBaseSearch::Tick::Stop : WholeBaseSearch::Tick::Go;
            }, perTick);
            auto hideRef = listGrid(rows);
            // hideByWord reports how many rows it removed. The reference removes that many, one at
            // a time, so content and order must both match.
            hideOneByOne(*hideRef, word, hidden.removed);
            EXPECT_EQ(lines(*h), lines(*hideRef)) << "hide, every " << perTick << ", stop " << stopAt;
        }
    }
}

TEST(WholeBaseFilters, TicksCountDownAndAnAbandonedRunLeavesTheGridAlone)
{
    auto g = listGrid(9);
    QList<int> counts;
    // The callback records the row count it is handed at each tick.
    WholeBaseSearch::hideByWord(*g, Cp1251::encode(u"склад"), [&](int rowCount) {
        counts.append(rowCount);
        return WholeBaseSearch::Tick::Go;
    }, 3);
    EXPECT_EQ(counts, (QList<int>{10, 9})); // 11 rows; after rows 3 and 6 one more went each time
    // The 11 rows, less the СКЛАД rows 3, 6 and 9, leave 8.
    EXPECT_EQ(g->RowCount(), 8);

    auto a = listGrid(9);
    const auto before = lines(*a);
    // Abandon on the first tick must set abandoned and leave every line as it was, header and
    // empty tail included.
    const auto out = WholeBaseSearch::showOnly(*a, ColModel, Cp1251::encode(u"мп-100"),
                                               [](int) { return WholeBaseSearch::Tick::Abandon; }, 2);
    EXPECT_TRUE(out.abandoned);
    EXPECT_EQ(lines(*a), before);
}

// ---- In the window ----

namespace {

// The constructor shows the schedule, so each test starts from the fixture's schedule list. The
// helpers reach named controls of the window w.
struct Window : ScheduleWindowFixture
{
    Window() { showSchedule(); }
    QLineEdit *edit(const char *name) { return w.ctl<QLineEdit>(QString::fromLatin1(name)); }
    // The radio button named sRadioButton<c> picks the column searched. For example,
    // checkColumn(2) checks sRadioButton2.
    void checkColumn(int c) { w.ctl<QRadioButton>(QStringLiteral("sRadioButton%1").arg(c))->setChecked(true); }
    // Column 0 of every SG9 row after the header. The trailing empty row yields the final empty
    // string seen in the expectations.
    QStringList labels()
    {
        QStringList out;
        for (int r = 1; r < sg9().RowCount(); ++r)
            out.append(sg9().Cells(0, r));
        return out;
    }
    // The prompt log collects each message the window shows, as "message: " plus its text. Tests
    // clear it between steps.
    QStringList &shown() { return f.p.prompts.log; }
};

// This text is appended to every word-search miss message, so the expectations add it to each
// miss.
const QString kTail = QStringLiteral("\r\nПоиск выполняется по одному слову без пробелов.\r\nПоиск частичных совпадений "
                                     "не выполняется.\r\nПопробуйте другой вариант.");

} // namespace

TEST(WholeBaseWordSearch, FindsTheNextRowThenMissesAndStartsOverFromTheTop)
{
    Window t;
    t.checkColumn(1);
    t.edit("sEdit2")->setText(QStringLiteral("МАНОМЕТР"));
    QList<int> hits;
    for (int i = 0; i < 3; ++i) {
        // Each click searches onward from the previous hit. The hit row is selected across columns
        // 0..13 and scrolled to the top.
        t.wb->sButton9Click();
        hits.append(t.wb->SearchRow());
        EXPECT_EQ(t.sg9().Selection(), QRect(QPoint(0, hits.last()), QPoint(13, hits.last())));
        EXPECT_EQ(t.sg9().TopRow(), hits.last());
    }
    EXPECT_EQ(hits, (QList<int>{1, 4, 5})); // W1, A, B; not Мановакуумметр, Термометр, Барометр
    EXPECT_TRUE(t.shown().isEmpty());

    // The fourth click finds nothing more. It shows the miss, empties the edit, and resets
    // SearchRow to 0 so the next search starts at the top.
    t.wb->sButton9Click();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: \"МАНОМЕТР\" В Наименовании СИ -  не найдено.") + kTail});
    EXPECT_TRUE(t.edit("sEdit2")->text().isEmpty());
    EXPECT_EQ(t.wb->SearchRow(), 0);

    // The lower-case query finds row 1 again. The search ignores case and restarts from the top
    // after a miss.
    t.edit("sEdit2")->setText(QStringLiteral("манометр"));
    t.wb->sButton9Click();
    EXPECT_EQ(t.wb->SearchRow(), 1);
}

TEST(WholeBaseWordSearch, ColumnsAndTheirMissMessages)
{
    struct Case
    {
        int col;
        const char *word;
        int hit; // 0: a miss
        const char *miss;
    };
    // Miss messages depend on the column. Columns 0 and 2 quote the word and say "не найдено";
    // columns 3 to 5 name the number field and say "не найден".
    const Case cases[] = {
        {0, "склад", 1, nullptr},
        {0, "котельная", 4, nullptr},
        {0, "поверку", 0, "message: \"поверку\" В локализации -  не найдено."},
        {2, "экм-1", 5, nullptr},
        {2, "мп", 0, "message: \"мп\" В Типе и Марке -  не найдено."},
        {3, "з-тл-4", 3, nullptr},
        {3, "123", 0, "message: Заводской № 123 не найден."},
        {4, "7", 0, "message: Инвентарный № 7 не найден."},
        {5, "9", 0, "message: Номер ГРСИ 9 не найден."},
    };
    Window t;
    for (const Case &c : cases) {
        // The log is cleared per case, so each check sees only that click's message.
        t.shown().clear();
        t.checkColumn(c.col);
        t.edit("sEdit2")->setText(QString::fromUtf8(c.word));
        t.wb->sButton9Click();
        // On a miss SearchCol drops back to 0; on a hit it holds the searched column.
        EXPECT_EQ(t.wb->SearchCol(), c.miss ? 0 : c.col) << c.word;
        if (c.miss) {
            EXPECT_EQ(t.shown(), QStringList{QString::fromUtf8(c.miss) + kTail});
        } else {
            EXPECT_EQ(t.wb->SearchRow(), c.hit) << c.word;
        }
    }
    t.shown().clear();
    // An empty query shows a request for a word instead of searching.
    t.edit("sEdit2")->clear();
    t.wb->sButton9Click();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral(
                             "message: Введите поисковый запрос:\r\nСлово или Номер СИ,\r\nВыберите направление поиска")});
}

TEST(WholeBaseWordSearch, BlanksAreNotTyped)
{
    Window t;
    // Typed blanks never reach either edit. After both edits got one blank, the log holds exactly
    // one warning.
    QTest::keyClicks(t.edit("sEdit2"), QStringLiteral("ab c"));
    EXPECT_EQ(t.edit("sEdit2")->text(), QStringLiteral("abc"));
    QTest::keyClicks(t.edit("sEditObrWord"), QStringLiteral("ceh 1"));
    EXPECT_EQ(t.edit("sEditObrWord")->text(), QStringLiteral("ceh1"));
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: Только одно слово!")});
}

TEST(WholeBaseShowOnly, KeepsRowsWhoseCellEqualsTheTextIgnoringCase)
{
    Window t;
    // The combo picks the type-and-mark column, which the filter compares against.
    t.w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->setCurrentText(QStringLiteral("в Типе и марке"));
    t.edit("sEditObr")->setText(QStringLiteral("МП-100"));
    // The button is disabled first, so the check below proves the filter enables it.
    t.button("sBtn_HideWord")->setEnabled(false);
    t.wb->sBtn_ShowDeviceClick();
    // Only the two rows whose model equals МП-100, ignoring case, remain, plus the empty tail.
    EXPECT_EQ(t.labels(), (QStringList{QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №1"),
                                       QStringLiteral("Котельная (Температура воды)"), QString()}));
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 2"));
    EXPECT_TRUE(t.button("sBtn_HideWord")->isEnabled());
    EXPECT_TRUE(t.w.findChild<QAction *>(QStringLiteral("ExportStat_Types"))->isVisible());
    EXPECT_EQ(t.sg9().Row(), 1);

    // "мп" equals no whole cell, so the partial text matches nothing. The grid keeps the 4 rows of
    // the previous filter.
    t.edit("sEditObr")->setText(QStringLiteral("мп"));
    t.wb->sBtn_ShowDeviceClick();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: в Типе и марке\rмп\rНет совпадений")});
    EXPECT_EQ(t.sg9().RowCount(), 4);

    t.shown().clear();
    // Empty text explains what to type and disables the hide button.
    t.edit("sEditObr")->clear();
    t.wb->sBtn_ShowDeviceClick();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: Чтобы вывести в таблицу только приборы,\rсоответствующие "
                                                    "критерию,\rвведите полный текст критерия для поиска")});
    EXPECT_FALSE(t.button("sBtn_HideWord")->isEnabled());
}

TEST(WholeBaseShowOnly, StopLeavesTheRowsNotYetWalkedAndAConsistentGrid)
{
    Window t;
    t.w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->setCurrentText(QStringLiteral("в Наименовании СИ"));
    t.edit("sEditObr")->setText(QStringLiteral("барометр"));
    QStringList totals;
    // The hook records the total and presses Stop. One recorded total means it ran once.
    t.wb->setDispatch([&] {
        totals.append(t.total());
        t.button("sBtn_Stop")->click();
    }, 2);
    t.wb->sBtn_ShowDeviceClick();
    // Rows W1 and W2 were walked and went; the rest stay.
    EXPECT_EQ(totals, QStringList{QStringLiteral("Всего: 4")});
    EXPECT_EQ(t.labels().first(), QStringLiteral("ПРИБОРЫ КИП и А в РЕМОНТ Строка №1"));
    // Header, four remaining rows and the empty tail make 6.
    EXPECT_EQ(t.sg9().RowCount(), 6);
    EXPECT_TRUE(t.sg9().rawLine(5).isEmpty());
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 4"));
    EXPECT_TRUE(t.button("sBtn_HideWord")->isEnabled());
    EXPECT_TRUE(t.button("sBtn_ShowDevice")->isEnabled());
}

// BtnOK rebuilds the list while the filter runs. The expected 8 rows and total 6 are the rebuilt
// list, so the running filter must not apply its result to it.
TEST(WholeBaseShowOnly, ARebuildDuringTheRunWins)
{
    Window t;
    t.edit("sEditObr")->setText(QStringLiteral("барометр"));
    bool rebuilt = false;
    t.wb->setDispatch([&] {
        if (!rebuilt) {
            rebuilt = true;
            t.button("BtnOK")->click();
        }
    }, 1);
    t.wb->sBtn_ShowDeviceClick();
    EXPECT_EQ(t.sg9().RowCount(), 8); // the full list of the rebuild, untouched by the stale filter
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 6"));
}

TEST(WholeBaseHideByWord, RemovesRowsWhoseLocationHoldsTheWord)
{
    Window t;
    t.edit("sEditObrWord")->setText(QStringLiteral("СКЛАД"));
    // Rows whose location holds СКЛАД as a whole word go, leaving 4, and nothing is shown.
    t.wb->sBtn_HideWordClick();
    EXPECT_EQ(t.labels(), (QStringList{QStringLiteral("ПРИБОРЫ КИП и А в РЕМОНТ Строка №1"),
                                       QStringLiteral("Котельная (Температура воды)"),
                                       QStringLiteral("Котельная (Расход газа)"), QStringLiteral("ЦСМ Строка №1"), QString()}));
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 4"));
    EXPECT_TRUE(t.button("sBtn_ShowDevice")->isEnabled());
    EXPECT_TRUE(t.shown().isEmpty());

    // The second word applies to the already filtered list, removing both rows that hold Строка.
    t.edit("sEditObrWord")->setText(QStringLiteral("строка"));
    t.wb->sBtn_HideWordClick();
    EXPECT_EQ(t.labels(), (QStringList{QStringLiteral("Котельная (Температура воды)"),
                                       QStringLiteral("Котельная (Расход газа)"), QString()}));

    // Running the same word again finds nothing and reports it.
    t.wb->sBtn_HideWordClick();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: В \"Локализации СИ\"\r\"строка\"\rНет совпадений")});

    t.shown().clear();
    t.edit("sEditObrWord")->clear();
    // An empty word explains what to type and disables the show-only button.
    t.wb->sBtn_HideWordClick();
    EXPECT_EQ(t.shown(), QStringList{QStringLiteral("message: Чтобы скрыть приборы из отображения в таблице,\r"
                                                    "введите ключевое слово из колонки \"Локализация СИ\".")});
    EXPECT_FALSE(t.button("sBtn_ShowDevice")->isEnabled());

    // BtnOK rebuilds the full list of 6 and empties the word edit.
    t.button("BtnOK")->click();
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 6"));
    EXPECT_TRUE(t.edit("sEditObrWord")->text().isEmpty());
}

TEST(WholeBaseHideByWord, StopKeepsTheLaterHits)
{
    Window t;
    t.edit("sEditObrWord")->setText(QStringLiteral("строка"));
    // Stop is pressed at the first dispatch. Only one hit goes, leaving a total of 5 and the next
    // Строка row first, with no message. StopFlag stays set afterwards.
    t.wb->setDispatch([&] { t.button("sBtn_Stop")->click(); }, 1);
    t.wb->sBtn_HideWordClick();
    EXPECT_EQ(t.labels().first(), QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №2"));
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 5"));
    EXPECT_TRUE(t.shown().isEmpty());
    EXPECT_TRUE(t.wb->StopFlag());
}
