/*
 * Tests InPlaceEdit on a warehouse list. A press that is not the left button opens a cell editor.
 * Ending the edit writes the table and, for factory and inventory numbers, the NumberFaq.bin and
 * NumberInv.bin registries. EditFixture builds a base of five instruments whose registries list
 * exactly their numbers. Tests press, type into the grid and call end, then read the table file,
 * the registries and the prompts log. The fault test repeats press, type and end after restoring
 * folder and grid, under kills, full disks and failing transaction steps.
 */
#include "TestSupport.h"

#include "DiskFaults.h"
#include "FailingSave.h"
#include "FileTransaction.h"
#include "InPlaceEdit.h"
#include "ListRows.h"
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A base with a warehouse list of five instruments, rows 1 .. 5, and its empty last row.
struct EditFixture : ::testing::Test
{
    EditFixture()
    {
        const QString data = p.makeBase();
        // Both folder settings point at the new base, so the table and the registries are found in
        // the same folder.
        p.session.LocDBFDir = p.session.DBFDir = data;
        file = data + QStringLiteral("Приборы КИП и А СКЛАД.dat");
        // Row 0 is the header and rows 1 to 5 hold instruments; row 6 of the grid's 7 stays empty
        // as the list's last row.
        grid.setCells(ColNo, 0, QStringLiteral("№"));
        for (int r = 1; r <= 5; ++r) {
            grid.setCells(ColNo, r, QString::number(r));
            grid.setCells(ColName, r, QStringLiteral("Манометр"));
            grid.setCells(ColModel, r, QStringLiteral("МП-100"));
            grid.setCells(ColFaqN, r, QStringLiteral("F%1").arg(r));
            grid.setCells(ColInvN, r, QStringLiteral("I%1").arg(r));
        }
        // Row selection is on, as in the list; a press that opens an editor must switch it off.
        grid.setOption(StringGrid::goRowSelect, true);
        // Each number in the grid is registered exactly once, one per CRLF line.
        writeBytes(data + QStringLiteral("NumberFaq.bin"), crlfLines({"F1", "F2", "F3", "F4", "F5"}));
        writeBytes(data + QStringLiteral("NumberInv.bin"), crlfLines({"I1", "I2", "I3", "I4", "I5"}));
    }
    QString registry(const char *name) const { return p.session.DBFDir + QString::fromLatin1(name); }
    // After this, presses open no editor and ends write no file.
    void readOnly() { p.session.readOnlyRun = true; }

    TempProgram p;
    QString file;
    // 14 columns, 7 rows.
    StringGrid grid{14, 7};
    RegistryFiles numbers{p.session};
    // Declared after p and numbers, so both exist when the editor that refers to them is built.
    InPlaceEdit edit{p.session, numbers};
};

} // namespace

TEST(InPlaceEditCells, OnlyNamesNumbersAndRemarkOfInstrumentRows)
{
    // The grid holds no text, so the verdicts depend only on column and row. Row 0 is the header
    // and row 4 is the empty last row; column 14 lies past the last of the 14 columns.
    StringGrid g(14, 5); // rows 1 .. 3 hold instruments, row 4 is the empty last row
    struct Case
    {
        int col, row;
        bool editable;
    } cases[] = {{ColName, 1, true},    {ColYear, 3, true},   {ColRemark, 2, true}, {ColNo, 2, false},
                 {ColInter, 2, false},  {ColD1, 2, false},    {ColD2, 2, false},    {ColName, 0, false},
                 {ColName, 4, false},   {ColGRSI, 1, true},   {14, 1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(InPlaceEdit::editableCell(g, c.col, c.row), c.editable) << c.col << "," << c.row;
}

TEST_F(EditFixture, RemarkTypedInPlaceIsSavedWhenTheCurrentCellMoves)
{
    // true means an editor opened; the press also makes that cell current.
    ASSERT_TRUE(edit.press(grid, true, ColRemark, 3));
    EXPECT_TRUE(grid.hasOption(StringGrid::goEditing));
    EXPECT_TRUE(grid.hasOption(StringGrid::goAlwaysShowEditor));
    EXPECT_FALSE(grid.hasOption(StringGrid::goRowSelect));
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), ColRemark);
    grid.setCells(ColRemark, 3, QStringLiteral("поверен в ЦСМ"));

    // true means an open edit was closed; the typed remark must now be in the table file.
    EXPECT_TRUE(edit.end(grid, file));
    EXPECT_FALSE(grid.hasOption(StringGrid::goEditing));
    StringGrid saved;
    // LoadGridFromFile returns false when it loaded the file, as the ASSERT_FALSE shows.
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, saved));
    EXPECT_EQ(saved.Cells(ColRemark, 3), QStringLiteral("поверен в ЦСМ"));
    // The next move finds no edit open and writes nothing.
    QFile::remove(file);
    // The file was removed just before, so its absence afterwards proves end wrote nothing.
    EXPECT_FALSE(edit.end(grid, file));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(EditFixture, PressesThatOpenNoEditor)
{
    EXPECT_FALSE(edit.press(grid, false, ColName, 2)); // left button: the drag's business
    // ColD2 holds a date that is not edited in place.
    EXPECT_FALSE(edit.press(grid, true, ColD2, 2));
    EXPECT_FALSE(edit.press(grid, true, ColName, 6)); // empty last row
    EXPECT_FALSE(grid.hasOption(StringGrid::goEditing));
    EXPECT_TRUE(grid.hasOption(StringGrid::goRowSelect));

    readOnly();
    // Set by hand: in read-only mode a refused press also clears editing.
    grid.setOption(StringGrid::goEditing, true);
    EXPECT_FALSE(edit.press(grid, true, ColName, 2));
    EXPECT_FALSE(grid.hasOption(StringGrid::goEditing));
}

TEST_F(EditFixture, ReadOnlyModeWritesNothingEvenForAnEditOpenBefore)
{
    ASSERT_TRUE(edit.press(grid, true, ColName, 2));
    grid.setCells(ColName, 2, QStringLiteral("Термометр"));
    readOnly();
    // The file now differs from the grid; a read-only end must still not overwrite it, though it
    // reports the edit closed.
    writeBytes(file, "other user's table\r\n");
    EXPECT_TRUE(edit.end(grid, file));
    EXPECT_EQ(readBytes(file), QByteArray("other user's table\r\n"));
}

// One edit of row 2: the column, the typed text, whether it is refused, the two registries
// expected afterwards and the message expected (empty when none).
struct NumberCase
{
    const char *what;
    int col;
    QString typed;
    bool refused;
    QStringList faq; // registries afterwards
    QStringList inv;
    QString message;
};

// gtest uses this to name the case in failure output.
static void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.what;
}

class NumberEdit : public EditFixture, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(NumberEdit, RegistriesStayTrue)
{
    const NumberCase &c = GetParam();
    // Kept so that a refused number can be checked as put back.
    const QString before = grid.Cells(c.col, 2);
    ASSERT_TRUE(edit.press(grid, true, c.col, 2));
    grid.setCells(c.col, 2, c.typed);
    // The return value is not checked; only the effects are.
    edit.end(grid, file);

    EXPECT_EQ(grid.Cells(c.col, 2), c.refused ? before : c.typed);
    EXPECT_EQ(fileLines(registry("NumberFaq.bin")), c.faq);
    EXPECT_EQ(fileLines(registry("NumberInv.bin")), c.inv);
    StringGrid saved;
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, saved));
    // The saved table matches the grid whether the number was taken or refused.
    EXPECT_EQ(saved.Cells(c.col, 2), grid.Cells(c.col, 2));
    if (c.message.isEmpty())
        EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
    else
        EXPECT_EQ(p.prompts.log, QStringList({"beep", "message: " + c.message}));
}

// Row 2 holds F2 and I2. F4 and I1 belong to other rows and are refused. F77 removes F2 and is
// appended last. "-" and an empty cell both remove I2. Retyping F2 changes nothing. A number typed
// into ColGRSI leaves the registries alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberEdit,
    ::testing::Values(
        NumberCase{"factory_number_in_use", ColFaqN, "F4", true, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I2", "I3", "I4", "I5"}, "Прибор с заводским номером F4\r\nуже имеется в базе"},
        NumberCase{"inventory_number_in_use", ColInvN, "I1", true, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I2", "I3", "I4", "I5"}, "Прибор с инвентарным номером I1\r\nуже имеется в базе"},
        NumberCase{"new_factory_number", ColFaqN, "F77", false, {"F1", "F3", "F4", "F5", "F77"},
                   {"I1", "I2", "I3", "I4", "I5"}, ""},
        NumberCase{"inventory_number_removed", ColInvN, "-", false, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I3", "I4", "I5"}, ""},
        NumberCase{"inventory_number_emptied", ColInvN, "", false, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I3", "I4", "I5"}, ""},
        NumberCase{"same_number_again", ColFaqN, "F2", false, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I2", "I3", "I4", "I5"}, ""},
        NumberCase{"other_columns_leave_registries_alone", ColGRSI, "F4", false, {"F1", "F2", "F3", "F4", "F5"},
                   {"I1", "I2", "I3", "I4", "I5"}, ""}),
    [](const auto &info) { return std::string(info.param.what); });

// A table or registry that cannot be written keeps the cell, the table and the registries as
// their files have them, and the user hears why: otherwise the old number could go to a second
// instrument and the new one be refused.
TEST_F(EditFixture, FailedSaveLeavesGridAndRegistriesAsTheFileHasThem)
{
    // The table is saved first, so the folder snapshot already holds it and every case must leave
    // it equal.
    ASSERT_FALSE(TableFile::SaveGridToFile(file, grid));
    const auto before = snapshot(p.session.DBFDir);
    const QString table = QFileInfo(file).fileName();
    const struct
    {
        int col;
        QString typed;
        QString failing;
    } cases[] = {{ColFaqN, "F77", table},           {ColInvN, "-", table},
                 {ColRemark, "поверен", table},     {ColFaqN, "F77", "NumberFaq.bin"},
                 {ColInvN, "I77", "NumberInv.bin"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.col);
        SCOPED_TRACE(c.failing.toStdString());
        p.prompts.log.clear();
        // The cell's text before typing, which a failed save must put back.
        const QString cell = grid.Cells(c.col, 2);
        ASSERT_TRUE(edit.press(grid, true, c.col, 2));
        grid.setCells(c.col, 2, c.typed);
        {
            // While this object lives, saving the named file fails; the first three cases fail the
            // table and the last two a registry.
            const FailingSave full(c.failing);
            EXPECT_TRUE(edit.end(grid, file));
        }
        EXPECT_EQ(grid.Cells(c.col, 2), cell);
        EXPECT_EQ(snapshot(p.session.DBFDir), before);
        // Exactly one prompt, an error naming the file that could not be written.
        ASSERT_EQ(p.prompts.log.size(), 1);
        EXPECT_TRUE(p.prompts.log[0].startsWith("error: ")) << p.prompts.log[0].toStdString();
        EXPECT_TRUE(p.prompts.log[0].contains(c.failing)) << p.prompts.log[0].toStdString();
    }
}

// A number's change is one transaction of the table and its registry: killed before any change
// it makes on the disk, the two are afterwards both old or both new once the next start has run,
// so a number is registered exactly while an instrument carries it. A full disk from any change
// on, or a step of the transaction that fails alone, leaves both old and says so, or both new.
TEST_F(EditFixture, NumberChangeStandsWithItsRegistryAtEveryStep)
{
    ASSERT_FALSE(TableFile::SaveGridToFile(file, grid));
    const QString data = p.session.DBFDir;
    // The folder image and the grid snapshot let reset start every run from the same state.
    const FolderImage image(data);
    const auto &before = image.files();
    const ListRows::Snapshot original(grid);
    const struct
    {
        int col;
        QString typed;
    } cases[] = {{ColFaqN, "F77"}, {ColInvN, "-"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.col);
        // Each run needs a fresh press, because every end closes the edit it saved.
        const auto reset = [&] {
            image.restore();
            original.restore(grid);
            p.prompts.log.clear();
            EXPECT_TRUE(edit.press(grid, true, c.col, 2));
            grid.setCells(c.col, 2, c.typed);
        };
        const auto change = [&] { edit.end(grid, file); };
        reset();
        change();
        // The folder after an undisturbed run; this is the "both new" state.
        const auto after = snapshot(data);
        ASSERT_NE(after, before);
        // After the next start: as the command left it, and as the grid shows it; no temporary
        // file of a save cut short is left.
        const auto check = [&](bool killed) {
            // The next start must finish or undo a cut-short transaction without reporting
            // anything.
            EXPECT_EQ(nextStartRepairs(p.session), QStringList());
            const auto now = snapshot(data);
            // A kill leaves no message, so only the two whole states are allowed.
            if (killed) {
                EXPECT_TRUE(now == before || now == after);
                return;
            }
            // Otherwise the grid shows which state it is: the typed number means after; the old
            // number means before, together with an error that says the number was not changed.
            const bool changed = grid.Cells(c.col, 2) == c.typed;
            EXPECT_EQ(now, changed ? after : before);
            if (!changed) {
                EXPECT_TRUE(p.prompts.log.value(0).startsWith("error: Номер не изменён."))
                    << p.prompts.log.join('\n').toStdString();
            }
        };
        // Runs reset, change and check once for every disk change the command makes, first killing
        // at that change, then filling the disk from it.
        atEveryChange({DiskFaults::Mode::Kill, DiskFaults::Mode::Full}, reset, change,
                      [&](const FaultRun &run) { check(run.mode == DiskFaults::Mode::Kill); });
        // Each transaction step is also made to fail alone; at least four steps are expected.
        EXPECT_GE(atEveryTransactionStep(FileTransaction::Fault::Failure, reset, change, [&] { check(false); }), 4)
            << "the record, the table, the registry and the record's removal are steps of one transaction";
    }
}

TEST_F(EditFixture, ParameterNamesAreWrittenOnlyWhenChanged)
{
    const QString paramFile = p.session.DBFDir + QStringLiteral("КотельнаяC.dat");
    StringGrid names(1, 101);
    // Watching the column turns editing on for it.
    edit.watchParameterColumn(names);
    EXPECT_TRUE(names.hasOption(StringGrid::goEditing));

    // Loading the file ends editing without writing anything back.
    writeBytes(paramFile, crlfLines({"Параметр", "Давление пара", "Температура"}));
    // Loading moves the selection, and this hook ends the parameter edit. Loading must leave
    // editing off and mark nothing as changed.
    names.OnSelectCell = [&](int, int) { edit.endParameter(names, paramFile); };
    ASSERT_FALSE(TableFile::LoadGridFromFile(paramFile, names));
    EXPECT_FALSE(names.hasOption(StringGrid::goEditing));
    QFile::remove(paramFile);
    // No name was changed, so leaving writes nothing (the removed file stays absent) and editing
    // is on again.
    edit.leaveParameter(names, paramFile);
    EXPECT_FALSE(QFile::exists(paramFile));
    EXPECT_TRUE(names.hasOption(StringGrid::goEditing));

    ASSERT_TRUE(edit.pressParameter(names, true, 0, 2));
    EXPECT_EQ(names.Row(), 2);
    names.setCells(0, 2, QStringLiteral("Температура воды"));
    // One name changed, so leaving rewrites the whole file, one CRLF line per row.
    edit.leaveParameter(names, paramFile);
    EXPECT_EQ(readBytes(paramFile), crlfLines({"Параметр", "Давление пара", "Температура воды"}));
    EXPECT_TRUE(names.hasOption(StringGrid::goEditing));

    readOnly();
    names.setCells(0, 1, QStringLiteral("Расход"));
    // In read-only mode, leaving writes nothing and switches editing off; later presses open no
    // editor.
    edit.leaveParameter(names, paramFile);
    EXPECT_FALSE(names.hasOption(StringGrid::goEditing));
    EXPECT_FALSE(edit.pressParameter(names, true, 0, 1));
    EXPECT_EQ(readBytes(paramFile), crlfLines({"Параметр", "Давление пара", "Температура воды"}));
}
