#include "GridPlaces.h"
#include "TestSupport.h"

#include "EditorController.h"
#include "FileOps.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "InstrumentTable.h"
#include "MoveController.h"
#include "NamedTableStore.h"
#include "RemarkEditor.h"
#include "StringGrid.h"
#include "TableEditController.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

const QString Warehouse = QStringLiteral("Приборы КИП и А СКЛАД.dat");
const QString WriteOff = QStringLiteral("Приборы КИП и А на СПИСАНИЕ.dat");
const QString Thermometer = QStringLiteral("1\tТермометр\tТТЖ\tT-1\tI-1\t\t0-100\t1\t1\t2019\t12\t10.01.2024\t10.01.2025\t");
const QString Manometer = QStringLiteral("2\tМанометр\tМП-100\tM-2\tI-2\t\t0-10\t0,1\t1,5\t2020\t12\t01.03.2023\t01.03.2024\t");

bool mentions(const QStringList &log, const QString &text)
{
    return std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.contains(text); });
}

} // namespace

struct OddEndsCase
{
    const char *name;
    QByteArray bytes;
    QByteArray written; // what a save of the loaded grid writes
};

class OddLineEnds : public ::testing::TestWithParam<OddEndsCase>
{
};

// A file is read as lines whatever its line ends; written back, every line ends with CR LF.
TEST_P(OddLineEnds, ReadAsLinesAndWrittenBackWithCrLf)
{
    StringGrid g(1, 1);
    ASSERT_FALSE(TableFile::loadGridFromBytes(GetParam().bytes, g));
    EXPECT_EQ(TableFile::encode(g), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OddLineEnds,
    ::testing::Values(OddEndsCase{"cr_only", "a\tb\rc\td\r\t\r", "a\tb\r\nc\td\r\n\t\r\n"},
                      OddEndsCase{"lf_only", "a\tb\nc\td\n", "a\tb\r\nc\td\r\n"},
                      OddEndsCase{"mixed", "a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
                      OddEndsCase{"empty_lines_kept", "a\r\rb\r", "a\r\n\r\nb\r\n"},
                      // Long enough for the wide pass, which ends lines at LF only.
                      OddEndsCase{"cr_only_long", QByteArray("head\tcol\r") + QByteArray("row\tcells\r").repeated(9),
                                  QByteArray("head\tcol\r\n") + QByteArray("row\tcells\r\n").repeated(9)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextLines, EveryLineEndEndsALine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("NumberFaq.bin"));
    writeBytes(file, "F1\rF2\nF3\r\nF4");
    EXPECT_EQ(fileLines(file), (QStringList{"F1", "F2", "F3", "F4"}));
}

struct UnreadCase
{
    const char *name;
    QByteArray bytes; // null: no file
};

class UnreadFile : public ::testing::TestWithParam<UnreadCase>
{
};

// What could not be loaded is never written back, and the refusal names the file; the next
// table loaded into the grid is saved as usual.
TEST_P(UnreadFile, GridIsNeverWrittenBackUntilATableIsLoaded)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(Warehouse);
    if (!GetParam().bytes.isNull())
        writeBytes(file, GetParam().bytes);
    StringGrid g(14, 2);
    ASSERT_TRUE(TableFile::LoadGridFromFile(file, g));

    g.setCells(0, 0, QStringLiteral("x"));
    const Error e = TableFile::SaveGridToFile(file, g);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(file))) << e->toStdString();
    EXPECT_EQ(QFileInfo::exists(file), !GetParam().bytes.isNull());
    if (!GetParam().bytes.isNull()) {
        EXPECT_EQ(readBytes(file), GetParam().bytes);
    }

    ASSERT_FALSE(TableFile::loadGridFromBytes("h\r\n\r\n", g));
    EXPECT_FALSE(TableFile::SaveGridToFile(file, g));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadFile,
                         ::testing::Values(UnreadCase{"missing", QByteArray()}, UnreadCase{"empty", QByteArray("")},
                                           UnreadCase{"header_only", "h1\th2\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ShapeCase
{
    const char *name;
    QStringList lines;
    InstrumentTable::Shape shape;
    int rows; // -1: not an instrument table
};

class InstrumentTableLoad : public ::testing::TestWithParam<ShapeCase>
{
};

// Lists and organisations always end with the empty row that takes the next instrument, so
// nothing in the file is written over; an object keeps its positions; a table without the
// instrument columns is no instrument table and is left unread.
TEST_P(InstrumentTableLoad, GridTheCommandsCanWorkOn)
{
    const ShapeCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(Warehouse);
    const QByteArray bytes = crlfLines(c.lines);
    writeBytes(file, bytes);
    StringGrid g(14, 2);

    const Error e = InstrumentTable::load(file, g, c.shape);

    EXPECT_EQ(readBytes(file), bytes);
    if (c.rows < 0) {
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->contains(QDir::toNativeSeparators(file))) << e->toStdString();
        EXPECT_EQ(g.RowCount(), 1);
        EXPECT_TRUE(TableFile::refuseUnread(g));
        return;
    }
    ASSERT_FALSE(e) << e->toStdString();
    EXPECT_EQ(g.RowCount(), c.rows);
    for (int r = 0; r < c.lines.size(); ++r)
        EXPECT_EQ(g.rowCells(r).join('\t'), c.lines[r]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, InstrumentTableLoad,
    ::testing::Values(ShapeCase{"list_ending_with_an_instrument", {InstrumentHeader, Thermometer}, InstrumentTable::Shape::List, 3},
                      ShapeCase{"list_with_its_empty_row", {InstrumentHeader, Thermometer, EmptyRow}, InstrumentTable::Shape::List, 3},
                      ShapeCase{"list_ending_with_a_remark_only", {InstrumentHeader, EmptyRow + "в ремонте"}, InstrumentTable::Shape::List, 3},
                      ShapeCase{"object_positions", {InstrumentHeader, EmptyRow, Thermometer}, InstrumentTable::Shape::Positions, 3},
                      ShapeCase{"single_column", {"Наименование", "Термометр", ""}, InstrumentTable::Shape::List, -1}),
    [](const auto &info) { return std::string(info.param.name); });

// The window over a base whose warehouse and write-off tables could not be read.
class DamagedLists : public ::testing::TestWithParam<UnreadCase>
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        for (const QString &list : {Warehouse, WriteOff})
            writeBytes(dbf + list, GetParam().bytes);
        writeBytes(dbf + QStringLiteral("NumberFaq.bin"), crlfLines({"T-1"}));
        w = std::make_unique<Form1>(p.session);
        w->setTextWidth(sevenPerByte);
        w->FormCreate();
        before = snapshot(dbf);
        editor = w->findChild<EditorController *>();
        edits = w->findChild<TableEditController *>();
        ASSERT_TRUE(editor && edits);
    }

    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
    QMap<QString, QByteArray> before;
    EditorController *editor = nullptr;
    TableEditController *edits = nullptr;
};

TEST_P(DamagedLists, EveryCommandThatWouldSaveRefusesAndNamesTheFile)
{
    EXPECT_TRUE(mentions(p.prompts.log, QDir::toNativeSeparators(dbf + Warehouse))) << p.prompts.log.join('\n').toStdString();
    for (const char *box : {"CmbName", "CmbModel", "CmbTechAttr", "CmbKlass", "CmbYear"})
        w->ctl<QComboBox>(QString::fromLatin1(box))->setEditText(QStringLiteral("Датчик"));
    w->ctl<QLineEdit>(QStringLiteral("Edit2"))->setText(QStringLiteral("D-7"));
    w->ctl<QLineEdit>(QStringLiteral("sEdit1"))->setText(QStringLiteral("примечание"));

    const std::pair<const char *, std::function<void()>> commands[] = {
        {"add", [&] { editor->BtnAddClick(); }},
        {"edit", [&] { editor->BtnEditClick(); }},
        {"delete", [&] { editor->BtnDelClick(); }},
        {"write-off", [&] { editor->BtnDelSpisClick(); }},
        {"sort", [&] { edits->sortClick(QStringLiteral("SG1"), QStringLiteral("Name")); }},
        {"remark", [&] { edits->sButton11Click(); }},
        {"in-place edit", [&] { emit w->view(QStringLiteral("SG1"))->mouseDown(Qt::MiddleButton, {}, QPoint(3, 3)); }},
    };
    w->PageC1()->setCurrentIndex(0);
    for (const auto &[name, run] : commands) {
        p.prompts.log.clear();
        p.prompts.answers = {Prompts::Yes, Prompts::Yes};
        run();
        const QString table = QDir::toNativeSeparators(dbf + (QByteArrayView(name) == "write-off" ? WriteOff : Warehouse));
        ASSERT_EQ(p.prompts.log.size(), 1) << name << ": " << p.prompts.log.join('\n').toStdString();
        EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: ")) && p.prompts.log[0].contains(table))
            << name << ": " << p.prompts.log[0].toStdString();
        EXPECT_EQ(snapshot(dbf), before) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedLists,
                         ::testing::Values(UnreadCase{"empty", QByteArray("")}, UnreadCase{"header_only", "h1\th2\r\n"},
                                           UnreadCase{"single_column", "№\r\n1\r\n\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Dropping into or out of a table that could not be read moves nothing and names the file.
TEST(UnreadTable, DropIntoOrOutOfItMovesNothing)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    Session &s = p.session;
    s.LocDBFDir = s.DBFDir = dbf;
    FileOps::CopyFiles(p.path("NulDBF/MaskHistory.dat"), dbf + "History.dat");
    GridPlaces host;
    for (Place pl : {Place::Warehouse, Place::Verification})
        host.setCaption(pl, listCaption(pl));
    writeBytes(dbf + Warehouse, crlfLines({InstrumentHeader, Thermometer, EmptyRow}));
    writeBytes(dbf + listCaption(Place::Verification) + ".dat", "h1\th2\r\n");
    ASSERT_FALSE(InstrumentTable::load(dbf + Warehouse, host.grid(Place::Warehouse), InstrumentTable::Shape::List));
    ASSERT_TRUE(InstrumentTable::load(dbf + listCaption(Place::Verification) + ".dat", host.grid(Place::Verification),
                                      InstrumentTable::Shape::List));
    const auto before = snapshot(dbf);
    MoveController moves(s, host);

    for (const auto &[source, target] : {std::pair{Place::Warehouse, Place::Verification},
                                         std::pair{Place::Verification, Place::Warehouse}}) {
        p.prompts.log.clear();
        host.grid(source).setRow(host.grid(source).RowCount() > 2 ? 1 : 0);
        EXPECT_FALSE(moves.drop(source, target, 0).moved);
        ASSERT_EQ(p.prompts.log.size(), 1) << p.prompts.log.join('\n').toStdString();
        EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(dbf + listCaption(Place::Verification) + ".dat")));
        EXPECT_EQ(snapshot(dbf), before);
        EXPECT_EQ(host.grid(Place::Warehouse).rowCells(1).join('\t'), Thermometer);
    }
}

// The date editor of an organisation that could not be read changes nothing.
TEST(UnreadTable, DateEditorRefuses)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    p.session.LocDBFDir = p.session.DBFDir = dbf;
    const QString file = dbf + QStringLiteral("ЦСМ.dat");
    writeBytes(file, "");
    StringGrid g(14, 2);
    ASSERT_TRUE(InstrumentTable::load(file, g, InstrumentTable::Shape::List));
    const auto before = snapshot(dbf);
    RemarkEditor editor(p.session);
    EXPECT_FALSE(editor.changeVerificationDate(g, true, QDate(2024, 3, 1), 12, QStringLiteral("ЦСМ"), file));
    EXPECT_EQ(snapshot(dbf), before);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(file)));
}

// A warehouse file whose last line is an instrument, or whose lines end with CR alone: a new
// instrument goes after the ones already there, and the file is written with CR LF.
TEST(UnreadTable, AddKeepsTheLastInstrumentOfAnOddFile)
{
    for (const QByteArray &ends : {QByteArray("\r\n"), QByteArray("\r")}) {
        TempProgram p;
        const QString dbf = p.makeBase();
        QByteArray file = cp1251(InstrumentHeader) + ends + cp1251(Thermometer) + ends + cp1251(Manometer);
        writeBytes(dbf + Warehouse, file);
        Form1 w(p.session);
        w.setTextWidth(sevenPerByte);
        w.FormCreate();
        ASSERT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
        for (const char *box : {"CmbName", "CmbModel", "CmbTechAttr", "CmbKlass", "CmbYear"})
            w.ctl<QComboBox>(QString::fromLatin1(box))->setEditText(QStringLiteral("Датчик"));
        w.findChild<EditorController *>()->BtnAddClick();

        const QStringList lines = fileLines(dbf + Warehouse);
        ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0].section('\t', 1), InstrumentHeader.section('\t', 1));
        EXPECT_EQ(lines[1], Thermometer);
        EXPECT_EQ(lines[2], Manometer);
        EXPECT_EQ(lines[3].section('\t', 0, 2), QStringLiteral("3\tДатчик\tДатчик"));
        EXPECT_EQ(lines[4], EmptyRow);
        EXPECT_EQ(readBytes(dbf + Warehouse).count("\r\n"), 5);
    }
}
