#include "GridPlaces.h"
#include "TestSupport.h"

#include "Cp1251.h"
#include "FileOps.h"
#include "FileTransaction.h"
#include "InstrumentRow.h"
#include "MoveController.h"
#include "MoveTable.h"
#include "SaveFile.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One instrument line: number, name, type, factory number and end date (empty: no verification).
QString inst(const QString &no, const QString &name, const QString &model, const QString &faq, const QString &end,
             const QString &remark = {})
{
    const QString dates = end.isEmpty() ? QStringLiteral("\t\t") : QStringLiteral("12\t01.01.2023\t") + end;
    return QStringList{no, name, model, faq, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("0-10"),
                       QStringLiteral("0,1"), QStringLiteral("1,5"), QStringLiteral("2020"), dates, remark}
        .join(QLatin1Char('\t'));
}

// Columns 1 .. 12 of an instrument line, as a move record carries them.
QString journalFields(const QString &line)
{
    return line.split(QLatin1Char('\t')).mid(1, 12).join(QLatin1Char('\t'));
}

QString withNumber(const QString &line, const QString &no)
{
    QStringList cells = line.split(QLatin1Char('\t'));
    cells[0] = no;
    return cells.join(QLatin1Char('\t'));
}

const QString Manometer = inst("1", "Манометр", "МП-100", "F11", "01.01.2026");
const QString Thermometer = inst("2", "Термометр", "ТТЖ", "F12", "01.03.2024");
const QString Sensor = inst("1", "Датчик", "АИР", "F21", "");
const QString Voltmeter = inst("1", "Вольтметр", "В7", "F31", "20.03.2024");
const QString FlowMeter = inst("", "Расходомер", "ЭМИС", "F51", "01.06.2025");
const QString OldRemark = QStringLiteral("10.01.2024 №F99 Перемещён на вкладку \"Приборы КИП и А СКЛАД\"");
const QString Megger = inst("1", "Мегаомметр", "ЭС0202", "F81", "");

// The object "Котёл": 100 positions, an instrument on position 2, a remark of a former one on 3.
QStringList boilerLines()
{
    QStringList lines{QString(InstrumentHeader).replace(0, 1, QString())};
    for (int r = 1; r <= 100; ++r)
        lines.append(EmptyRow);
    lines[2] = FlowMeter;
    lines[3] = EmptyRow + OldRemark;
    return lines;
}

class MoveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        Session &s = p.session;
        s.LocDBFDir = dbf;
        s.DBFDir = dbf;
        s.StartDateText = QStringLiteral("01.03.2024"); // the program started before today
        FileOps::CopyFiles(p.path("NulDBF/MaskHistory.dat"), dbf + "History.dat");
        files = {
            {Place::Warehouse, {InstrumentHeader, Manometer, Thermometer, EmptyRow}},
            {Place::Verification, {InstrumentHeader, Sensor, EmptyRow}},
            {Place::Repair, {InstrumentHeader, Voltmeter, EmptyRow}},
            {Place::WriteOff, {InstrumentHeader, EmptyRow}},
            {Place::Object, boilerLines()},
            {Place::Organisation, {InstrumentHeader, Megger, EmptyRow}},
        };
        host.setCaption(Place::Object, QStringLiteral("Котёл"));
        host.setCaption(Place::Organisation, QStringLiteral("ЦСМ"));
        for (Place pl : AllPlaces) {
            if (isList(pl))
                host.setCaption(pl, listCaption(pl));
            writeBytes(file(pl), crlfLines(files[pl]));
            ASSERT_FALSE(TableFile::LoadGridFromFile(file(pl), host.grid(pl)));
        }
        before = snapshot();
    }

    QString file(Place pl) const { return dbf + host.caption(pl) + ".dat"; }
    // Every file of the data folder, decoded, for readable failures.
    std::map<std::string, std::string> snapshot() const { return decodedFiles(dbf); }
    QStringList journalLines() const { return fileLines(dbf + "History.dat"); }
    // Presses on a row of the source and drops it on the target at grid row dropRow.
    MoveController::DropResult move(Place source, int row, Place target, int dropRow)
    {
        host.grid(source).selectCell(1, row);
        EXPECT_TRUE(mc.canStart(source));
        mc.enterDropView(source);
        EXPECT_TRUE(mc.accepts(source, target, 1, dropRow));
        return mc.drop(source, target, dropRow);
    }

    TempProgram p;
    QString dbf;
    GridPlaces host;
    MoveController mc{p.session, host};
    std::map<Place, QStringList> files;
    std::map<std::string, std::string> before;
};

} // namespace

// Every source against every target, in and out of read-only mode. The repair and write-off
// lists place nothing on an object, and no grid takes its own rows.
TEST_F(MoveFixture, AcceptanceTable)
{
    using enum Place;
    // Rows: source SG1, SG2, SG3, SG4, SG5, SG8; columns: target in the same order.
    const bool table[6][6] = {
        {false, true, true, true, true, false},   // SG1
        {true, false, true, true, true, true},    // SG2
        {true, true, false, true, false, true},   // SG3
        {true, true, true, false, false, false},  // SG4
        {true, true, true, true, false, false},   // SG5
        {true, false, false, false, false, false} // SG8
    };
    for (bool readOnly : {false, true}) {
        if (readOnly)
            p.session.readOnlyRun = true;
        for (int s = 0; s < 6; ++s) {
            for (int t = 0; t < 6; ++t) {
                const Place source = AllPlaces[size_t(s)], target = AllPlaces[size_t(t)];
                EXPECT_EQ(mc.accepts(source, target, 1, 1), table[s][t] && !readOnly)
                    << gridName(source).toStdString() << " -> " << gridName(target).toStdString()
                    << (readOnly ? " read-only" : "");
            }
        }
        // Nothing is dragged in read-only mode.
        host.grid(Warehouse).selectCell(1, 1);
        EXPECT_EQ(mc.canStart(Warehouse), !readOnly);
    }
}

TEST_F(MoveFixture, PointsOutsideTheCellsAndClosedPlacesAreRefused)
{
    using enum Place;
    EXPECT_FALSE(mc.accepts(Verification, Warehouse, 1, 0));  // header row
    EXPECT_FALSE(mc.accepts(Verification, Warehouse, -1, -1)); // outside the cells
    EXPECT_FALSE(mc.accepts(Verification, Warehouse, 1, 99));
    host.setCaption(Object, noneOpenCaption(Object));
    EXPECT_FALSE(mc.accepts(Warehouse, Object, 1, 3));
    EXPECT_FALSE(mc.accepts(Object, Warehouse, 1, 1));
}

TEST_F(MoveFixture, DragStartsOnlyOnAnInstrument)
{
    using enum Place;
    struct Case {
        Place source;
        int row;
        bool starts;
    } cases[] = {
        {Warehouse, 1, true}, {Warehouse, 2, true}, {Warehouse, 3, false}, // the empty last row
        {Warehouse, 0, false},                                             // the header
        {Object, 2, true},    {Object, 3, false},   {Object, 4, false},    // a remark alone is no instrument
        {Organisation, 1, true}, {Organisation, 2, false},
    };
    for (const Case &c : cases) {
        host.grid(c.source).setSelection(QRect(1, c.row, 1, 1));
        EXPECT_EQ(mc.canStart(c.source), c.starts) << gridName(c.source).toStdString() << " row " << c.row;
    }
}

// One move for each kind of pair: the two tables afterwards, byte for byte, every other file of
// the base untouched, the journal record, the counters.
TEST_F(MoveFixture, OneMovePerKindOfPair)
{
    using enum Place;
    struct Case {
        const char *what;
        Place source;
        int row;
        Place target;
        int dropRow;
        QStringList sourceAfter, targetAfter;
        int targetRecordLine; // line of targetAfter that the record carries
        QString description;
    };
    QStringList boilerMovedToWarehouse = boilerLines();
    boilerMovedToWarehouse[2] = EmptyRow + "01.03.2024 №F51 Перемещён на вкладку \"Приборы КИП и А СКЛАД\"";
    QStringList boilerMovedToVerification = boilerLines();
    boilerMovedToVerification[2] = EmptyRow + "01.03.2024 №F51 Перемещён на вкладку \"Приборы КИП и А в ПОВЕРКУ \"";
    QStringList boilerWithThermometer = boilerLines();
    boilerWithThermometer[3] = withNumber(Thermometer, QString());
    const Case cases[] = {
        {"list to list", Verification, 1, Warehouse, 1, {InstrumentHeader, EmptyRow},
         {InstrumentHeader, Manometer, Thermometer, withNumber(Sensor, "3"), EmptyRow}, 3,
         "Приборы КИП и А в ПОВЕРКУ --> Приборы КИП и А СКЛАД"},
        {"list onto a free position of an object", Warehouse, 2, Object, 3, {InstrumentHeader, Manometer, EmptyRow},
         boilerWithThermometer, 3, "Приборы КИП и А СКЛАД --> Объект \"Котёл\""},
        {"object to the warehouse", Object, 2, Warehouse, 2, boilerMovedToWarehouse,
         {InstrumentHeader, Manometer, Thermometer, withNumber(FlowMeter, "3"), EmptyRow}, 3,
         "Объект \"Котёл\" --> Приборы КИП и А СКЛАД"},
        {"object to the verification list", Object, 2, Verification, 1, boilerMovedToVerification,
         {InstrumentHeader, Sensor, withNumber(FlowMeter, "2"), EmptyRow}, 2, "Объект Котёл --> Приборы КИП и А в ПОВЕРКУ"},
        {"list to the organisation", Repair, 1, Organisation, 1, {InstrumentHeader, EmptyRow},
         {InstrumentHeader, Megger, withNumber(Voltmeter, "2"), EmptyRow}, 2,
         "Приборы КИП и А в РЕМОНТ --> Организация \"ЦСМ\""},
        {"organisation to the warehouse", Organisation, 1, Warehouse, 1, {InstrumentHeader, EmptyRow},
         {InstrumentHeader, Manometer, Thermometer, withNumber(Megger, "3"), EmptyRow}, 3,
         "Организация \"ЦСМ\" --> Приборы КИП и А СКЛАД"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp(); // fresh tables and grids for each move
        const QStringList journalBefore = journalLines();

        const auto result = move(c.source, c.row, c.target, c.dropRow);

        EXPECT_TRUE(result.moved);
        EXPECT_EQ(result.onObject, c.target == Object);
        EXPECT_EQ(readBytes(file(c.source)), crlfLines(c.sourceAfter));
        EXPECT_EQ(readBytes(file(c.target)), crlfLines(c.targetAfter));
        for (const auto &[name, text] : snapshot()) {
            if (name != QFileInfo(file(c.source)).fileName().toStdString()
                && name != QFileInfo(file(c.target)).fileName().toStdString() && name != "History.dat") {
                EXPECT_EQ(text, before[name]) << name;
            }
        }
        const QStringList journal = journalLines();
        ASSERT_EQ(journal.size(), journalBefore.size() + 1);
        EXPECT_EQ(journal.last(), "15.03.2024 10:20:30\tПеремещение СИ\t"
                                      + journalFields(c.targetAfter[c.targetRecordLine]) + "\t" + c.description);
        // The counters follow the files.
        for (Place pl : {c.source, c.target}) {
            StringGrid onDisk;
            TableFile::LoadGridFromFile(file(pl), onDisk);
            EXPECT_EQ(host.counts[pl], VerificationState::CountVerificationStates(onDisk, host.today, 30))
                << gridName(pl).toStdString();
        }
        EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
        if (c.target != Object) { // the dropped row is the first one shown, the empty row below it
            EXPECT_EQ(host.grid(c.target).TopRow(), host.grid(c.target).RowCount() - 2);
        }
    }
}

TEST_F(MoveFixture, AfterADropOnTheWarehouseEveryPartnerIsFittedAndRecounted)
{
    using enum Place;
    host.fits.clear();
    host.counts.clear();
    move(Verification, 1, Warehouse, 1);
    for (Place pl : {Warehouse, Verification, Repair, WriteOff, Organisation})
        EXPECT_GT(host.fits[pl], 0) << gridName(pl).toStdString();
    EXPECT_EQ(host.fits[Object], 0); // the object is saved and recounted, not fitted
    for (Place pl : AllPlaces)
        EXPECT_TRUE(host.counts.contains(pl)) << gridName(pl).toStdString();
    EXPECT_EQ(host.counts[Warehouse], (VerificationState::Counts{1, 0, 1, 1}));
    EXPECT_EQ(host.counts[Verification], (VerificationState::Counts{}));
}

// A position holding an instrument is never overwritten: neither a filled name nor a type alone.
TEST_F(MoveFixture, OccupiedPositionRefusesTheDrop)
{
    using enum Place;
    for (int position : {2, 5}) {
        SetUp();
        if (position == 5) {
            host.grid(Object).setCells(ColModel, 5, QStringLiteral("ДМ-2010")); // type without a name
            TableFile::SaveGridToFile(file(Object), host.grid(Object));
            before = snapshot();
        }
        p.prompts.log.clear();
        const int journalBefore = int(journalLines().size());

        const auto result = move(Warehouse, 1, Object, position);

        EXPECT_FALSE(result.moved);
        EXPECT_EQ(p.prompts.log.value(0), "beep");
        EXPECT_TRUE(p.prompts.log.value(1).startsWith("message: Здесь уже установлен прибор.\r\nВыберите    другой"));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(int(journalLines().size()), journalBefore);
        EXPECT_EQ(host.grid(Object).ColWidths(ColNo), 4); // back in its normal view
    }
}

// With no object or organisation open their grids keep old rows; a drop must not write them to
// a file named after the empty tab.
TEST_F(MoveFixture, DropDoesNotSaveClosedObjectOrOrganisation)
{
    using enum Place;
    host.setCaption(Object, noneOpenCaption(Object));
    host.setCaption(Organisation, noneOpenCaption(Organisation));
    move(Verification, 1, Warehouse, 1);
    EXPECT_FALSE(QFileInfo::exists(dbf + "ОБЪЕКТЫ.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "ВНЕШНИЕ СВЯЗИ.dat"));
}

TEST_F(MoveFixture, DropViewAndRelease)
{
    using enum Place;
    host.grid(Warehouse).selectCell(1, 1);
    mc.enterDropView(Warehouse);
    for (Place r : MoveTable::receivers(Warehouse)) {
        EXPECT_EQ(host.grid(r).ColWidths(ColNo), 900);
        EXPECT_TRUE(host.grid(r).Cells(ColNo, 0).isEmpty());
    }
    EXPECT_EQ(host.grid(Organisation).Cells(ColNo, 0), QStringLiteral("№")); // not a receiver of SG1

    mc.release(Verification);
    EXPECT_EQ(host.grid(Verification).Cells(ColNo, 0), QStringLiteral("№"));
    EXPECT_EQ(host.grid(Verification).ColWidths(ColNo), 7 + 10); // "1" and "№" fitted
    mc.release(Object);
    EXPECT_EQ(host.grid(Object).ColWidths(ColNo), 4);

    mc.scrollListsToEnd();
    for (Place pl : {Warehouse, Verification, Repair, WriteOff, Organisation})
        EXPECT_EQ(host.grid(pl).TopRow(), host.grid(pl).RowCount() - 1);
}

TEST_F(MoveFixture, FailedSaveIsReported)
{
    using enum Place;
    // The warehouse table's place is taken by a folder: its save cannot succeed.
    QFile::remove(file(Warehouse));
    QDir().mkpath(file(Warehouse));
    move(Verification, 1, Warehouse, 1);
    ASSERT_FALSE(p.prompts.log.isEmpty());
    EXPECT_TRUE(p.prompts.log.first().startsWith("error: ")) << p.prompts.log.first().toStdString();
}

namespace {

// Crashes or fails the commit of the next move at a chosen step; cleared when the test ends.
struct InjectedFaults
{
    ~InjectedFaults() { FileTransaction::setHook({}); }
    void crashAtStep(int n)
    {
        FileTransaction::setHook([n, step = 0](const QString &) mutable {
            return ++step == n ? FileTransaction::Fault::Crash : FileTransaction::Fault::None;
        });
    }
    void failWritesOf(const QString &path)
    {
        FileTransaction::setHook([path](const QString &p) {
            return p == path ? FileTransaction::Fault::Failure : FileTransaction::Fault::None;
        });
    }
};

struct MoveKind
{
    const char *what;
    Place source;
    int row;
    Place target;
    int dropRow;
};

const MoveKind MoveKinds[] = {
    {"list to list", Place::Verification, 1, Place::Warehouse, 1},
    {"list onto an object", Place::Warehouse, 2, Place::Object, 4},
    {"object to a list", Place::Object, 2, Place::WriteOff, 1},
    {"list to the organisation", Place::Repair, 1, Place::Organisation, 1},
    {"organisation to the warehouse", Place::Organisation, 1, Place::Warehouse, 1},
};

} // namespace

// Killed at any step of its saves (before the intent record, before either table, before the
// journal record, before the intent record goes), a move is afterwards whole or undone once the
// next start has run: the instrument is never in both tables and never in neither, and the
// journal holds its record once exactly when it moved. A reader that logged in before that start
// does not make the record go twice or get lost.
TEST_F(MoveFixture, CrashAtAnyStepLeavesTheMoveWholeOrUndone)
{
    InjectedFaults faults;
    const QString logIn = QStringLiteral("15.03.2024 10:25:00\tВход ПК-2 Читатель\r\n");
    for (const MoveKind &k : MoveKinds) {
        SCOPED_TRACE(k.what);
        SetUp();
        move(k.source, k.row, k.target, k.dropRow);
        const auto moved = snapshot();
        ASSERT_EQ(journalLines().size(), fileLines(p.path("NulDBF/MaskHistory.dat")).size() + 1);
        for (bool readerCame : {false, true}) {
            for (int step = 1; step <= 5; ++step) {
                SCOPED_TRACE(std::to_string(step) + (readerCame ? ", a reader logged in" : ""));
                SetUp();
                faults.crashAtStep(step);
                move(k.source, k.row, k.target, k.dropRow);
                FileTransaction::setHook({});
                if (readerCame) {
                    ASSERT_FALSE(SaveFile::append(dbf + "History.dat", cp1251(logIn), true));
                }

                EXPECT_FALSE(FileTransaction::recover(dbf));
                auto expected = step == 1 ? before : moved;
                if (readerCame) { // the reader's line comes before the record it went ahead of
                    std::string &journal = expected["History.dat"];
                    journal.insert(step == 5 ? journal.size() : before.at("History.dat").size(), logIn.toStdString());
                }
                EXPECT_EQ(snapshot(), expected);
            }
        }
    }
}

// Killed while the source table was written in place (a folder that refuses the temporary file),
// its new bytes over part of the old ones: the next start finishes that table too, and the move
// stands whole with its journal record once.
TEST_F(MoveFixture, TableTornByAWriteInPlaceIsFinishedAtStart)
{
    InjectedFaults faults;
    for (const MoveKind &k : MoveKinds) {
        SCOPED_TRACE(k.what);
        SetUp();
        move(k.source, k.row, k.target, k.dropRow);
        const auto moved = snapshot();
        const QByteArray newSource = readBytes(file(k.source));
        SetUp();
        const QByteArray oldSource = readBytes(file(k.source));
        faults.crashAtStep(3); // the record and the target are written, the source is not
        move(k.source, k.row, k.target, k.dropRow);
        FileTransaction::setHook({});
        const QByteArray torn = newSource.size() < oldSource.size()
                                    ? newSource + oldSource.mid(newSource.size())
                                    : newSource.left((oldSource.size() + newSource.size()) / 2 + 1);
        writeBytes(file(k.source), torn);

        EXPECT_FALSE(FileTransaction::recover(dbf));
        EXPECT_EQ(snapshot(), moved);
    }
}

// A move whose table cannot be written changes nothing: neither file, nor the grids, nor the
// journal; the message names the file. Either table of the move may be the one that fails.
TEST_F(MoveFixture, FailedSaveOfAMoveChangesNothing)
{
    InjectedFaults faults;
    for (const MoveKind &k : MoveKinds) {
        for (Place failing : {k.target, k.source}) {
            SCOPED_TRACE(std::string(k.what) + ", failing " + gridName(failing).toStdString());
            SetUp();
            p.prompts.log.clear();
            faults.failWritesOf(file(failing));

            EXPECT_FALSE(move(k.source, k.row, k.target, k.dropRow).moved);

            EXPECT_EQ(snapshot(), before);
            ASSERT_EQ(p.prompts.log.size(), 1) << p.prompts.log.join('\n').toStdString();
            EXPECT_TRUE(p.prompts.log[0].startsWith("error: Прибор не перемещён.\r\n"));
            EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(file(failing))));
            for (Place pl : AllPlaces) { // the grids show the files (their headings may be in the drop view)
                StringGrid onDisk;
                TableFile::LoadGridFromFile(file(pl), onDisk);
                ASSERT_EQ(host.grid(pl).RowCount(), onDisk.RowCount()) << gridName(pl).toStdString();
                for (int r = 1; r < onDisk.RowCount(); ++r)
                    EXPECT_EQ(host.grid(pl).rowCells(r), onDisk.rowCells(r)) << gridName(pl).toStdString() << r;
            }
        }
    }
}

// A move onto a table that has no file yet, failing at the source: the table made for it goes
// again, so the instrument is not in two places.
TEST_F(MoveFixture, FailedMoveOntoATableWithoutAFileLeavesNoFile)
{
    InjectedFaults faults;
    QFile::remove(file(Place::Object));
    const auto without = snapshot();
    faults.failWritesOf(file(Place::Warehouse));

    EXPECT_FALSE(move(Place::Warehouse, 2, Place::Object, 4).moved);

    EXPECT_EQ(snapshot(), without);
    EXPECT_FALSE(FileTransaction::recover(dbf));
    EXPECT_EQ(snapshot(), without);
}

// A journal that cannot take the record (a folder stands in its place) does not undo a move:
// the move stands, and the lost record is reported once, naming the journal.
TEST_F(MoveFixture, LostJournalRecordIsReportedAndTheMoveStands)
{
    for (const MoveKind &k : MoveKinds) {
        SCOPED_TRACE(k.what);
        SetUp();
        move(k.source, k.row, k.target, k.dropRow);
        auto moved = snapshot();
        SetUp();
        QFile::remove(dbf + "History.dat");
        ASSERT_TRUE(QDir().mkdir(dbf + "History.dat"));
        p.prompts.log.clear();

        EXPECT_TRUE(move(k.source, k.row, k.target, k.dropRow).moved);

        moved.erase("History.dat");
        EXPECT_EQ(snapshot(), moved);
        ASSERT_EQ(p.prompts.log.size(), 1) << p.prompts.log.join('\n').toStdString();
        EXPECT_TRUE(p.prompts.log[0].startsWith("error: Запись в журнал не сделана.\r\n"));
        EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(dbf + "History.dat")));
        EXPECT_FALSE(QFileInfo::exists(dbf + FileTransaction::recordName()));
        QDir().rmdir(dbf + "History.dat"); // the next kind starts with a journal again
    }
}
