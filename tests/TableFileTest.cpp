/*
 * Tests the CP1251 codec, the TAB-separated table format read and written by TableFile, the
 * StringGrid that holds a table, FileOps folder and file helpers, and VerificationState counts. A
 * grid is saved as one CP1251 line per row, with TABs between cells and CRLF after every row.
 * Loading sizes the grid from the widest line and needs a header line plus at least one data row.
 * Byte helpers such as cp1251, readBytes and writeBytes come through the included headers.
 */
#include "TestSupport.h"

#include "Cp1251.h"
#include "FileOps.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "VerificationState.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Separators go only between cells, so an empty 14-column row is tabs(13) followed by CRLF.
QByteArray tabs(int n)
{
    return QByteArray(n, '\t');
}

} // namespace

TEST(Cp1251, RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Decoding all 256 bytes and encoding them again must give the same bytes, so every byte value
    // maps to a character and back.
    EXPECT_EQ(Cp1251::encode(Cp1251::decode(all)), all);
    EXPECT_EQ(Cp1251::encode(QStringLiteral("Ёё№")), QByteArray("\xA8\xB8\xB9"));
    EXPECT_EQ(Cp1251::encode(QStringLiteral("Аяz")), QByteArray("\xC0\xFFz"));
    // A character with no CP1251 byte is written as a single '?'.
    EXPECT_EQ(Cp1251::encode(QStringLiteral("日")), QByteArray("?"));
}

TEST(Cp1251, MissingCharactersAreNamedOnceInTheOrderTheyCome)
{
    const struct {
        QString text;
        QStringList missing;
    } cases[] = {
        {QStringLiteral("Манометр ДМ-02 «МП» №5 ±0,5 ?"), {}}, // a typed "?" is a character like any other
        {QStringLiteral("Ø100"), {QStringLiteral("Ø")}},
        {QStringLiteral("≈Ø≈ ü"), {QStringLiteral("≈"), QStringLiteral("Ø"), QStringLiteral("ü")}},
        {QStringLiteral("датчик 🔥"), {QStringLiteral("🔥")}}, // outside the basic plane: one character
    };
    // missingCharacters names each unstorable character once, in order of first appearance, and
    // checkStorable reports a problem exactly when that list is not empty.
    for (const auto &c : cases) {
        EXPECT_EQ(Cp1251::missingCharacters(c.text), c.missing) << c.text.toStdString();
        EXPECT_EQ(Cp1251::checkStorable(c.text).has_value(), !c.missing.isEmpty());
    }
}

TEST(TableFile, SavesExactBytes)
{
    StringGrid g(14, 3);
    g.setCells(0, 0, QStringLiteral("№"));
    g.setCells(13, 0, QStringLiteral("Примечание"));
    g.setCells(1, 1, QStringLiteral("Манометр"));
    // Each of the 3 rows carries exactly 13 TABs for 14 columns, trailing empty cells included:
    // row 1 is one TAB, "Манометр", then 12 TABs.
    const QByteArray expected = cp1251(QStringLiteral("№")) + tabs(13) + cp1251(QStringLiteral("Примечание")) + "\r\n"
        + tabs(1) + cp1251(QStringLiteral("Манометр")) + tabs(12) + "\r\n" + tabs(13) + "\r\n";
    EXPECT_EQ(TableFile::encode(g), expected);
    // One byte per Cyrillic letter.
    EXPECT_EQ(cp1251(QStringLiteral("Манометр")).size(), 8);
}

// One load scenario: the raw file bytes, the grid shape expected afterwards and whether the load
// should succeed.
struct LoadCase
{
    const char *name;
    QByteArray bytes;
    int cols;
    int rows;
    bool ok;
};

// Lets gtest print a failing case by its name rather than by its raw bytes.
static void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(TableLoad, ShapeOfLoadedGrid)
{
    const LoadCase &c = GetParam();
    // The grid starts at 3x3, so the expected shape shows what the load itself set.
    StringGrid g(3, 3);
    const Error e = TableFile::loadGridFromBytes(c.bytes, g);
    // A failed load leaves a 1x1 grid with no fixed row, as the header_alone and empty_file cases
    // expect. Success gives one fixed header row.
    EXPECT_EQ(!e, c.ok);
    EXPECT_EQ(g.ColCount(), c.cols);
    EXPECT_EQ(g.RowCount(), c.rows);
    EXPECT_EQ(g.FixedRows(), c.ok ? 1 : 0);
}

// In widest_line_decides the lines hold 13, 13 and 15 TABs, so the grid gets 15 + 1 = 16 columns.
// A lone header line fails because there is no data row.
INSTANTIATE_TEST_SUITE_P(
    Format, TableLoad,
    ::testing::Values(LoadCase{"header_and_two_rows", tabs(13) + "\r\n" + tabs(13) + "\r\n" + tabs(13) + "\r\n", 14, 3, true},
                      LoadCase{"widest_line_decides", tabs(13) + "\r\n" + tabs(13) + "\r\n" + tabs(15) + "\r\n", 16, 3, true},
                      LoadCase{"last_line_without_crlf", "a\tb\r\nc\td", 2, 2, true},
                      LoadCase{"empty_line_in_middle", "a\r\n\r\nb\r\n", 1, 3, true},
                      LoadCase{"lf_only_lines", "a\tb\nc\td\n", 2, 2, true},
                      LoadCase{"header_alone", "a\tb\r\n", 1, 1, false},
                      LoadCase{"empty_file", "", 1, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TableFile, SaveLoadRoundTrip)
{
    QTemporaryDir dir;
    // The file name has Cyrillic letters and spaces, so the path handling is covered as well as
    // the contents.
    const QString file = dir.filePath(QStringLiteral("Приборы КИП и А СКЛАД.dat"));
    StringGrid g(14, 3);
    g.setCells(1, 1, QStringLiteral("Термометр"));
    g.setCells(12, 1, QStringLiteral("01.02.2025"));
    ASSERT_FALSE(TableFile::SaveGridToFile(file, g));
    // Three rows give three CRLFs, the last row included.
    EXPECT_EQ(readBytes(file).count("\r\n"), 3);

    StringGrid back(1, 1);
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, back));
    EXPECT_EQ(back.ColCount(), 14);
    EXPECT_EQ(back.RowCount(), 3);
    EXPECT_EQ(back.FixedRows(), 1);
    EXPECT_EQ(back.Cells(1, 1), QStringLiteral("Термометр"));
    EXPECT_EQ(back.Cells(12, 1), QStringLiteral("01.02.2025"));
    // Encoding the reloaded grid gives the saved file byte for byte.
    EXPECT_EQ(TableFile::encode(back), readBytes(file));
}

TEST(TableFile, ShorterLinesReadEmptyAndSaveFullWidth)
{
    StringGrid g(1, 1);
    // The header sets 3 columns; the short second row reads as empty in the columns it lacks, and
    // saving pads it to full width as "x\t\t".
    ASSERT_FALSE(TableFile::loadGridFromBytes("a\tb\tc\r\nx\r\n", g));
    EXPECT_EQ(g.Cells(1, 1), QString());
    EXPECT_EQ(TableFile::encode(g), QByteArray("a\tb\tc\r\nx\t\t\r\n"));
}

TEST(TableFile, LoadWalksCurrentCellOverEveryCell)
{
    StringGrid g(1, 1);
    QStringList steps;
    int clicks = 0;
    g.OnSelectCell = [&](int c, int r) { steps.append(QStringLiteral("%1,%2").arg(c).arg(r)); };
    g.OnClick = [&] { ++clicks; };
    // Loading moves the current cell over each field present in the file, firing OnSelectCell and
    // OnClick once per field. The short row "c" adds only (0,1), so there are 3 steps and 3
    // clicks.
    ASSERT_FALSE(TableFile::loadGridFromBytes("a\tb\r\nc\r\n", g));
    EXPECT_EQ(steps, (QStringList{"0,0", "1,0", "0,1"}));
    EXPECT_EQ(clicks, 3);
}

TEST(TableFile, MissingFileFailsAndLoadTableIfExistsKeepsGrid)
{
    QTemporaryDir dir;
    StringGrid g(14, 2);
    g.setCells(1, 1, QStringLiteral("keep"));
    // A missing file gives false and leaves the grid's cells as they were.
    EXPECT_FALSE(TableFile::LoadTableIfExists(dir.filePath(QStringLiteral("none.dat")), g));
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("keep"));

    writeBytes(dir.filePath(QStringLiteral("t.dat")), tabs(13) + "\r\n" + tabs(13) + "\r\n");
    EXPECT_TRUE(TableFile::LoadTableIfExists(dir.filePath(QStringLiteral("t.dat")), g));
    // The file's header row is blank, yet cell (13,0) afterwards reads "Примечание".
    EXPECT_EQ(g.Cells(13, 0), QStringLiteral("Примечание"));

    // Unlike LoadTableIfExists, LoadGridFromFile returns an error for a missing file and resets
    // the grid to 1x1.
    EXPECT_TRUE(TableFile::LoadGridFromFile(dir.filePath(QStringLiteral("none.dat")), g).has_value());
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.ColCount(), 1);
}

TEST(TableFile, SaveIntoMissingFolderIsReported)
{
    QTemporaryDir dir;
    StringGrid g(2, 2);
    const Error e = TableFile::SaveGridToFile(dir.filePath(QStringLiteral("no/such/folder/t.dat")), g);
    ASSERT_TRUE(e.has_value());
    // The error text names the file it could not write.
    EXPECT_TRUE(e->contains(QStringLiteral("t.dat")));
}

TEST(StringGrid, DeleteRowMovesRowsUp)
{
    StringGrid g(1, 5);
    for (int r = 0; r < 5; ++r)
        g.setCells(0, r, QString::number(r));
    // Deleting row 1 of rows "0".."4" shifts the later rows up, so row 1 now holds "2" and the
    // last row, index 3, holds "4".
    TableFile::DeleteGridRow(g, 1);
    ASSERT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.rowCells(1), QStringList{"2"});
    EXPECT_EQ(g.Cells(0, 3), QStringLiteral("4"));
    TableFile::DeleteGridRow(g, 3);
    EXPECT_EQ(g.RowCount(), 3);
}

TEST(StringGrid, CellTextNeverHoldsSeparators)
{
    StringGrid g(3, 2);
    // TAB, CR and LF are each stored as a space, so "a\tb\r\nc" becomes "a b  c" and cell text
    // cannot split a row or a line on save. The neighbouring cells stay empty.
    g.setCells(1, 1, QStringLiteral("a\tb\r\nc"));
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("a b  c"));
    EXPECT_EQ(g.Cells(2, 1), QString());
    EXPECT_EQ(g.Cells(0, 1), QString());
}

// The TAB locator and counter against a plain search, on lines whose TABs fall in and across the
// 32-byte blocks of the fast scan, and with fewer wanted than the line has.
TEST(StringGrid, TabScansAgreeWithAPlainSearch)
{
    const QList<QByteArray> lines = {
        "", "\t", "abc", "a\tb", QByteArray(31, 'x') + '\t' + 'y', QByteArray(32, '\t'),
        QByteArray(70, 'x') + "\t\t" + QByteArray(40, 'y') + '\t', QByteArray(100, '\t') + 'z',
        QByteArray(30, 'x') + "\t\tab\t", QByteArray(32, 'x') + '\t', QByteArray(63, 'x') + "\t\t",
    };
    for (const QByteArray &line : lines) {
        std::vector<qsizetype> expected;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\t')
                expected.push_back(i);
        }
        EXPECT_EQ(countByte(line, '\t'), qsizetype(expected.size())) << line.size() << " bytes";
        for (int max : {0, 1, 3, 27, 200}) {
            // At least one slot is allocated so that data() points at real storage when max is 0.
            // The slots start at -1.
            std::vector<qsizetype> got(size_t(std::max(max, 1)), -1);
            const int n = tabsOfLine(line, got.data(), max);
            // tabsOfLine reports at most max positions, in line order.
            const size_t want = std::min(expected.size(), size_t(max));
            ASSERT_EQ(size_t(n), want) << line.size() << " bytes, max " << max;
            for (size_t i = 0; i < want; ++i)
                EXPECT_EQ(got[i], expected[i]) << line.size() << " bytes, TAB " << i;
        }
    }
}

TEST(StringGrid, ShapeRules)
{
    StringGrid g(14, 2);
    EXPECT_EQ(g.FixedRows(), 1);
    // A two-row grid reports one fixed row, and setFixedRows(2) returns a false value.
    EXPECT_FALSE(g.setFixedRows(2));
    g.setRowCount(1);
    // Shrinking to a single row drops the fixed rows to zero.
    EXPECT_EQ(g.FixedRows(), 0);
    g.setRowCount(4);
    // Growing the row count adds rows whose cells read empty.
    EXPECT_EQ(g.Cells(5, 3), QString());
    g.setCells(13, 2, QStringLiteral("x"));
    g.setColCount(5);
    g.setColCount(14);
    EXPECT_EQ(g.Cells(13, 2), QString()); // cut columns do not come back
}

TEST(StringGrid, SelectionMovesCurrentCellWithoutEvents)
{
    StringGrid g(4, 6);
    int events = 0;
    g.OnSelectCell = [&](int, int) { ++events; };
    g.OnClick = [&] { ++events; };
    // setSelection puts the current cell on the selection's bottom-right corner (3,4) and fires no
    // event.
    g.setSelection(QRect(QPoint(0, 1), QPoint(3, 4)));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.Col(), 3);
    // setRow fires OnSelectCell and OnClick once each, so the count becomes 2.
    g.setRow(2);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(g.Row(), 2);
}

TEST(FileOps, CopyDeleteAndInspect)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    writeBytes(src + QStringLiteral("/a.dat"), "A");
    writeBytes(src + QStringLiteral("/b.bin"), "B");
    writeBytes(src + QStringLiteral("/sub/c.dat"), "C");

    // Mask: matching entries into a target folder that is made.
    EXPECT_TRUE(FileOps::CopyFiles(src + QStringLiteral("/*.dat"), dir.filePath(QStringLiteral("m/n"))));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("m/n/a.dat"))), QByteArray("A"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("m/n/b.bin"))));
    // Folder to a new name, then file over an existing file.
    EXPECT_TRUE(FileOps::CopyFiles(src, dir.filePath(QStringLiteral("copy"))));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("copy/sub/c.dat"))), QByteArray("C"));
    writeBytes(dir.filePath(QStringLiteral("copy/a.dat")), "old");
    EXPECT_TRUE(FileOps::CopyFiles(src + QStringLiteral("/a.dat"), dir.filePath(QStringLiteral("copy/a.dat"))));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("copy/a.dat"))), QByteArray("A"));
    // Copying a source that does not exist returns false.
    EXPECT_FALSE(FileOps::CopyFiles(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("x"))));

    QDir().mkpath(dir.filePath(QStringLiteral("e/inner")));
    // A folder holding only an empty subfolder is not empty, and a folder that does not exist is
    // not reported as empty.
    EXPECT_FALSE(FileOps::IsFolderEmpty(dir.filePath(QStringLiteral("e"))));
    EXPECT_TRUE(FileOps::IsFolderEmpty(dir.filePath(QStringLiteral("e/inner"))));
    EXPECT_FALSE(FileOps::IsFolderEmpty(dir.filePath(QStringLiteral("nope"))));

    // DeleteFolder refuses an empty path, a relative path and the root.
    EXPECT_FALSE(FileOps::DeleteFolder(QString()));
    EXPECT_FALSE(FileOps::DeleteFolder(QStringLiteral("relative/path")));
    EXPECT_FALSE(FileOps::DeleteFolder(QStringLiteral("/")));
    EXPECT_TRUE(FileOps::DeleteFolder(dir.filePath(QStringLiteral("copy"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("copy"))));
}

TEST(StringGrid, CopiedRowsOutliveTheSourceGridsNextLoad)
{
    StringGrid source(1, 1);
    ASSERT_FALSE(TableFile::loadGridFromBytes(cp1251(QStringLiteral("h\tx\r\nМанометр\tМП\r\n")), source));
    StringGrid target(2, 3);
    // setRawLine takes row 1 of source as stored bytes. Later edits and a reload of source leave
    // target's copy unchanged.
    target.setRawLine(1, source.rawLine(1));
    source.setCells(0, 1, QStringLiteral("Термометр"));
    ASSERT_FALSE(TableFile::loadGridFromBytes("a\tb\r\nc\td\r\n", source));
    EXPECT_EQ(target.Cells(0, 1), QStringLiteral("Манометр"));
    EXPECT_EQ(target.Cells(1, 1), QStringLiteral("МП"));
    EXPECT_EQ(source.Cells(0, 1), QStringLiteral("c"));
}

TEST(CountVerificationStatesMemo, FollowsCellChanges)
{
    StringGrid g(1, 1);
    // Row 1 has "M" in column 1, "M1" in column 2 and "01.01.2020" in column 12, with column 13
    // empty after the last TAB.
    ASSERT_FALSE(TableFile::loadGridFromBytes(QByteArray(13, '\t') + "\r\n\tM\tM1" + QByteArray(10, '\t') + "01.01.2020\t\r\n"
                                                  + QByteArray(13, '\t') + "\r\n",
                                              g));
    const QDate today(2024, 3, 15);
    // With today 15.03.2024 and 30 as the last argument, a date from 2020 counts as finished.
    EXPECT_EQ(VerificationState::CountVerificationStates(g, today, 30).finished, 1);
    // A date five days after today moves the row into the second count.
    g.setCells(12, 1, QStringLiteral("20.03.2024"));
    EXPECT_EQ(VerificationState::CountVerificationStates(g, today, 30), (VerificationState::Counts{0, 1, 0, 0}));
    // Clearing the date moves the row into the fourth count, so each cell change shows in the next
    // count.
    g.setCells(12, 1, QString());
    EXPECT_EQ(VerificationState::CountVerificationStates(g, today, 30), (VerificationState::Counts{0, 0, 0, 1}));
    // After row 1 is deleted only blank rows remain, and every count is zero.
    g.deleteRow(1);
    EXPECT_EQ(VerificationState::CountVerificationStates(g, today, 30), VerificationState::Counts{});
}
