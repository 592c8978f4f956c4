/*
 * Tests RemarkEditor's two edits, replacing a row's remark and setting a row's verification date,
 * by checking the grid, the saved table file, the journal records and the prompts shown. The
 * fixture builds a temporary base, creates its journal from the template and notes how many lines
 * it starts with, then fills a grid with a header row, three instrument rows and an empty fourth
 * row. Prompts are answered from a scripted list and logged, so a test can check what was asked or
 * shown and in which order. The last tests make saves fail, or inject a kill or a full disk at
 * every disk change and a failure at every transaction step, to check that the table and its
 * journal records move together.
 */
#include "TestSupport.h"

#include "DiskFaults.h"
#include "FailingSave.h"
#include "FileTransaction.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "ListRows.h"
#include "RemarkEditor.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A base with a journal and a table of three instruments (rows 1 .. 3) and a fourth row, which
// is the empty last row of an organisation or the last position of an object.
struct RemarkFixture : ::testing::Test
{
    RemarkFixture()
    {
        const QString data = p.makeBase();
        p.session.LocDBFDir = p.session.DBFDir = data;
        // The journal is made before its length is noted, so records() skips every template line
        // and sees only what the test wrote.
        Journal(p.session).createFromTemplateIfMissing();
        journalStart = fileLines(journalFile()).size();
        // The table file is not written here, so tests that expect nothing saved can check that it
        // still does not exist.
        file = data + QStringLiteral("ЦСМ.dat");
        // Column 0 stays empty and row r goes to grid row r + 1, which keeps row 0 as the header
        // and row 4 as the empty last row of the 14 by 5 grid.
        const char *rows[][14] = {
            {"", "Манометр", "МП-100", "F1", "I1", "", "0-10 кгс/см2", "0,2", "1,5", "2019", "12", "10.01.2024",
             "10.01.2025", "на щите"},
            {"", "Термометр", "ТТЖ", "F2", "I2", "", "0-100 С", "1", "1", "2020", "24", "01.02.2023", "01.02.2025", ""},
            {"", "Манометр", "ДМ-02", "F3", "I3", "", "0-6 кгс/см2", "0,1", "1,5", "2021", "", "", "", ""},
        };
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 14; ++c)
                grid.setCells(c, r + 1, QString::fromUtf8(rows[r][c]));
        }
    }
    QString journalFile() const { return p.session.DBFDir + QStringLiteral("History.dat"); }
    // Records written by the test, without their time stamps.
    QStringList records() const
    {
        QStringList out;
        // mid(journalStart) drops the lines the journal held before the test, so an untouched
        // journal gives an empty list.
        const QStringList lines = fileLines(journalFile()).mid(journalStart);
        for (const QString &l : lines)
            out.append(l.section(QLatin1Char('\t'), 1));
        return out;
    }
    // The editor takes its row from the selection, so a one-cell selection in column 1 picks the
    // whole row.
    void select(int row) { grid.setSelection(QRect(1, row, 1, 1)); }

    TempProgram p;
    QString file;
    qsizetype journalStart = 0;
    StringGrid grid{14, 5};
    // Declared after p, so the session it is built from already exists when it is constructed;
    // swapping these members would build the editor on an unmade session.
    RemarkEditor editor{p.session};
};

// The exact confirmation text as the prompt log holds it, with its "ask: " prefix.
const QString Question = QStringLiteral(
    "ask: Редактируем примечания к прибору | Внимание!\r\nТекст в графе \"Примечания\" будет заменен на введённый.\r\n"
    "Не заполненное поле ввода примечаний очистит графу.\r\n\r\n\"Да\" - Так нужно. \"Нет\" - Отменить.");

} // namespace

TEST_F(RemarkFixture, ClickedRowGivesItsRemarkExceptTheEmptyLastRow)
{
    select(1);
    // Row 1 gives its remark, row 2 an empty string for an empty remark, and the empty row 4 of an
    // organisation gives no value at all.
    EXPECT_EQ(RemarkEditor::clickedRemark(grid, true), QStringLiteral("на щите"));
    select(2);
    EXPECT_EQ(RemarkEditor::clickedRemark(grid, true), QString());
    select(4);
    EXPECT_EQ(RemarkEditor::clickedRemark(grid, true), std::nullopt);
    EXPECT_EQ(RemarkEditor::clickedRemark(grid, false), QString()); // an object's last position
}

TEST_F(RemarkFixture, NewRemarkIsJournalledBeforeAndAfterAndSaved)
{
    select(1);
    p.prompts.answers = {Prompts::Yes};
    EXPECT_EQ(editor.changeRemark(&grid, true, file, QStringLiteral("снят на поверку")), RemarkEditor::Outcome::Done);
    EXPECT_EQ(p.prompts.log, QStringList{Question});
    const QString cells = QStringLiteral("Манометр\tМП-100\tF1\tI1\t\t0-10 кгс/см2\t0,2\t1,5\t2019\t12\t10.01.2024\t10.01.2025\t");
    // Both records carry columns 1 to 12 and then the remark: the first with the old remark, the
    // second with the new one.
    EXPECT_EQ(records(), QStringList({"Вход в редактор\t" + cells + "на щите", "Новое примечание\t" + cells + "снят на поверку"}));
    StringGrid saved;
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, saved));
    EXPECT_EQ(saved.Cells(ColRemark, 1), QStringLiteral("снят на поверку"));

    // An empty box empties the remark; the second record ends with its empty remark field.
    p.prompts.answers = {Prompts::Yes};
    // The answer list is refilled because each change asks again before it writes.
    editor.changeRemark(&grid, true, file, QString());
    EXPECT_EQ(grid.Cells(ColRemark, 1), QString());
    EXPECT_TRUE(records().last().endsWith(QStringLiteral("10.01.2025\t")));
}

TEST_F(RemarkFixture, RemarkChangesThatWriteNothing)
{
    struct Case
    {
        const char *what;
        Prompts::Button answer;
        int row;
        bool hasTable;
        bool readOnly;
        RemarkEditor::Outcome outcome;
        // Whether the confirmation was shown before the edit stopped.
        bool asked;
    } cases[] = {
        {"declined", Prompts::No, 1, true, false, RemarkEditor::Outcome::Declined, true},
        {"empty last row", Prompts::Yes, 4, true, false, RemarkEditor::Outcome::NotServed, true},
        {"page without a table", Prompts::Yes, 1, false, false, RemarkEditor::Outcome::Done, true},
        {"read-only", Prompts::Yes, 1, true, true, RemarkEditor::Outcome::NotServed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log and answers are reset per case so the asked count covers this case only.
        select(c.row);
        p.prompts.log.clear();
        p.prompts.answers = {c.answer};
        if (c.readOnly)
            p.session.readOnlyRun = true;
        EXPECT_EQ(editor.changeRemark(c.hasTable ? &grid : nullptr, true, file, QStringLiteral("x")), c.outcome);
        EXPECT_EQ(p.prompts.log.size(), c.asked ? 1 : 0);
        EXPECT_EQ(grid.Cells(ColRemark, 1), QStringLiteral("на щите"));
        EXPECT_TRUE(records().isEmpty());
        // No case may save the table, not even the page without a table that still ends as Done.
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(RemarkFixture, RemarkTheTableCannotHoldIsRefusedBeforeTheQuestion)
{
    select(1);
    p.prompts.answers = {Prompts::Yes};
    EXPECT_EQ(editor.changeRemark(&grid, true, file, QStringLiteral("Ø100 ≈ 4")), RemarkEditor::Outcome::NotServed);
    // The only prompt is the error, so the confirmation question is never reached for text the
    // table cannot hold.
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Знаки \"Ø\", \"≈\" не могут быть записаны в базу")));
    EXPECT_EQ(grid.Cells(ColRemark, 1), QStringLiteral("на щите"));
    EXPECT_TRUE(records().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(RemarkFixture, VerificationDateSetsIntervalDateAndEnd)
{
    select(3);
    // Interval 1 from 31.01.2024 ends on 29.02.2024: one month on, cut to the last day of the
    // leap-year February.
    EXPECT_TRUE(editor.changeVerificationDate(grid, false, QDate(2024, 1, 31), 1, QStringLiteral("Котельная"), file));
    EXPECT_EQ(grid.Cells(ColInter, 3), QStringLiteral("1"));
    EXPECT_EQ(grid.Cells(ColD1, 3), QStringLiteral("31.01.2024"));
    EXPECT_EQ(grid.Cells(ColD2, 3), QStringLiteral("29.02.2024"));
    EXPECT_EQ(grid.Cells(ColRemark, 3), QString()); // no plan remark, also for a manometer
    // The interval field of the record holds the new 1, and the place name goes into the remark
    // field of the record while the row's remark stays empty.
    EXPECT_EQ(records(), QStringList{"Нов. дата поверки\tМанометр\tДМ-02\tF3\tI3\t\t0-6 кгс/см2\t0,1\t1,5\t2021\t1\t"
                                     "31.01.2024\t29.02.2024\tРедактирование даты поверки в \"Котельная\""});
    StringGrid saved;
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, saved));
    EXPECT_EQ(saved.Cells(ColD2, 3), QStringLiteral("29.02.2024"));
}

TEST_F(RemarkFixture, VerificationDateClearedWithoutDateOrWithIntervalZero)
{
    // Two ways of clearing: no date with interval 12, or a date with interval 0.
    for (const auto &[date, interval] : {std::pair{QDate(), 12}, std::pair{QDate(2024, 5, 1), 0}}) {
        select(1);
        // Row 1 is refilled each time, since the first pass clears it.
        grid.setCells(ColInter, 1, QStringLiteral("12"));
        grid.setCells(ColD1, 1, QStringLiteral("10.01.2024"));
        EXPECT_TRUE(editor.changeVerificationDate(grid, false, date, interval, QStringLiteral("Котельная"), file));
        for (int col : {ColInter, ColD1, ColD2})
            EXPECT_EQ(grid.Cells(col, 1), QString());
        EXPECT_EQ(grid.Cells(ColRemark, 1), QStringLiteral("на щите"));
        EXPECT_TRUE(records().last().startsWith(QStringLiteral("Нов. дата поверки\tМанометр\tМП-100\t")));
    }
    // Each clearing still journals one record, two in all.
    EXPECT_EQ(records().size(), 2);
}

TEST_F(RemarkFixture, VerificationDateOnTheEmptyLastRowOrReadOnlyWritesNothing)
{
    select(4);
    // Row 4 of an organisation is the empty last row, so nothing is set.
    EXPECT_FALSE(editor.changeVerificationDate(grid, true, QDate(2024, 1, 31), 12, QStringLiteral("ЦСМ"), file));
    EXPECT_EQ(grid.Cells(ColD1, 4), QString());
    p.session.readOnlyRun = true;
    select(3);
    // The read-only run refuses even a real instrument row.
    EXPECT_FALSE(editor.changeVerificationDate(grid, true, QDate(2024, 1, 31), 12, QStringLiteral("ЦСМ"), file));
    EXPECT_EQ(grid.Cells(ColD1, 3), QString());
    EXPECT_TRUE(records().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

// A table that cannot be saved keeps its row as the file has it and nothing is journalled: the
// journal never reports a change that is not in the table.
TEST_F(RemarkFixture, EditsWhoseTableCannotBeSavedLeaveRowAndJournalAlone)
{
    // The table is saved first so the file exists and its bytes can be compared after the failed
    // saves.
    ASSERT_FALSE(TableFile::SaveGridToFile(file, grid));
    const QByteArray table = readBytes(file);
    // Row 1 as saved, the state every failed edit must leave in the grid.
    const QStringList row1 = [&] {
        QStringList cells;
        for (int c = 0; c < grid.ColCount(); ++c)
            cells.append(grid.Cells(c, 1));
        return cells;
    }();
    const struct
    {
        const char *what;
        std::function<void()> edit;
    } cases[] = {
        {"remark",
         [&] {
             p.prompts.answers = {Prompts::Yes};
             EXPECT_EQ(editor.changeRemark(&grid, true, file, QStringLiteral("снят")), RemarkEditor::Outcome::NotServed);
         }},
        {"verification date",
         [&] { EXPECT_FALSE(editor.changeVerificationDate(grid, false, QDate(2024, 5, 1), 12, QStringLiteral("ЦСМ"), file)); }},
        {"verification data cleared",
         [&] { EXPECT_FALSE(editor.changeVerificationDate(grid, false, QDate(), 12, QStringLiteral("ЦСМ"), file)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        select(1);
        p.prompts.log.clear();
        {
            // The inner block ends this object's life before the checks, so only the edit's own
            // save runs under it.
            const FailingSave full(QStringLiteral("ЦСМ.dat"));
            c.edit();
        }
        for (int col = 0; col < grid.ColCount(); ++col)
            EXPECT_EQ(grid.Cells(col, 1), row1[col]) << col;
        EXPECT_EQ(readBytes(file), table);
        EXPECT_TRUE(records().isEmpty());
        ASSERT_FALSE(p.prompts.log.isEmpty());
        EXPECT_TRUE(p.prompts.log.last().startsWith(QStringLiteral("error: ")));
        // The error shown last names the table that could not be saved.
        EXPECT_TRUE(p.prompts.log.last().contains(QStringLiteral("ЦСМ.dat"))) << p.prompts.log.last().toStdString();
    }
}

// A remark or date change is one transaction of the table and its journal records: killed
// before any change it makes on the disk, the change is afterwards there with its records or not
// there with none of them, once the next start has run. A full disk from any change on, or a step
// of the transaction that fails alone, leaves it undone and says so, or standing: then only a
// journal that could not take the records goes without them, and the user is told.
TEST_F(RemarkFixture, ChangeStandsWithItsJournalRecordsAtEveryStep)
{
    // Saved so that the folder image holds the table as well as the journal.
    ASSERT_FALSE(TableFile::SaveGridToFile(file, grid));
    const QString data = p.session.DBFDir;
    const FolderImage image(data);
    const auto &before = image.files();
    // The grid is restored with the folder for each run, so every injected fault starts from the
    // same row values.
    const ListRows::Snapshot original(grid);
    const struct
    {
        const char *what;
        std::function<bool()> run;
        QString notDone;
    } cases[] = {
        {"remark",
         [&] {
             select(1);
             p.prompts.answers = {Prompts::Yes};
             return editor.changeRemark(&grid, true, file, QStringLiteral("снят")) == RemarkEditor::Outcome::Done;
         },
         "error: Примечание не изменено.\r\n"},
        {"verification date",
         [&] { return editor.changeVerificationDate(grid, false, QDate(2024, 5, 1), 12, QStringLiteral("ЦСМ"), file); },
         "error: Дата поверки не изменена.\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        const auto reset = [&] {
            image.restore();
            original.restore(grid);
            p.prompts.log.clear();
        };
        const auto change = [&] { changed = c.run(); };
        reset();
        change();
        // A run without faults must succeed, or the states compared below would say nothing.
        ASSERT_TRUE(changed);
        const auto after = snapshot(data);
        ASSERT_NE(after, before);
        auto withoutRecords = after;
        // Table changed but journal as before: the only other state allowed, when the journal
        // could not take its records and the user was told.
        withoutRecords["History.dat"] = before.value("History.dat");
        // After the next start: as the command left it and told it; no temporary file of a save
        // cut short is left.
        const auto check = [&](bool killed) {
            EXPECT_EQ(nextStartRepairs(p.session), QStringList());
            const auto now = snapshot(data);
            const QString shown = p.prompts.log.join('\n');
            // A killed run leaves no half state: the next start must show all of the change or
            // none of it.
            if (killed) {
                EXPECT_TRUE(now == before || now == after);
            } else if (!changed) {
                EXPECT_EQ(now, before);
                // A change left undone says so with its own message.
                EXPECT_TRUE(p.prompts.log.last().startsWith(c.notDone)) << shown.toStdString();
            } else if (shown.contains(QStringLiteral("Запись в журнал не сделана"))) {
                EXPECT_EQ(now, withoutRecords);
            } else {
                EXPECT_EQ(now, after);
            }
        };
        // Each disk change in turn is killed or finds the disk full, with reset before and check
        // after every run.
        atEveryChange({DiskFaults::Mode::Kill, DiskFaults::Mode::Full}, reset, change,
                      [&](const FaultRun &run) { check(run.mode == DiskFaults::Mode::Kill); });
        // At least four transaction steps must be tried, each made to fail on its own.
        EXPECT_GE(atEveryTransactionStep(FileTransaction::Fault::Failure, reset, change, [&] { check(false); }), 4)
            << "the record, the table, the journal records and the record's removal are steps of one transaction";
    }
}
