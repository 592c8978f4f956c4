/*
 * Tests WholeBaseFile, which builds the whole-base text from the base folder's list files in a
 * sectioned or a labelled layout. It also tests WholeBaseController, which loads that text into
 * the passports grid SG7 or the schedule grid SG9. The file tests compare the built CP1251 bytes
 * with texts assembled from WholeBaseFixture rows, and check maxCells and the line index over
 * large and empty bases. The view tests create Form1, call rebuildWholeBase, and read the grids,
 * the total edit, the cell painters and the text the revision action N42 sees. Further tests count
 * file writes through a SaveFile::FileLayer and check that leftover text files are removed.
 */
#include "WholeBaseFixture.h"

#include "ArchiveMenus.h"
#include "CellPainter.h"
#include "Cp1251.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "WholeBaseController.h"
#include "WholeBaseFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using F = WholeBaseFixture;

// A heading line as it appears in the sectioned text: a TAB, then the title. For example,
// section("ОБЪЕКТЫ") is "\tОБЪЕКТЫ".
QString section(const char *text)
{
    return QLatin1Char('\t') + QString::fromUtf8(text);
}

QStringList gridLines(const StringGrid &g)
{
    QStringList out;
    // Cells are joined back with TABs so a grid row compares directly with a text line.
    for (int r = 0; r < g.RowCount(); ++r)
        out.append(g.rowCells(r).join(QLatin1Char('\t')));
    return out;
}

// Cells as the grid shows them: every line padded to the grid's columns.
QString padded(const QString &line, int cols)
{
    // TABs are appended until the line has cols - 1 of them, which is cols cells. For example,
    // "a\tb" at 14 columns gets 12 more TABs. Longer lines stay as they are.
    const int tabs = int(line.count(QLatin1Char('\t')));
    return line + QString(qMax(0, cols - 1 - tabs), QLatin1Char('\t'));
}

} // namespace

TEST(WholeBaseFile, SectionedLayoutHoldsEveryTableUnderItsHeading)
{
    F f;
    const QString e = EmptyRow;
    const QStringList expected = {
        section("РАЗДЕЛ МЕТРОЛОГИИ"),
        section("ПРИБОРЫ КИП и А  СКЛАД"), F::header(), F::W1, F::W2, e,
        section("ПРИБОРЫ КИП и А в ПОВЕРКУ"), QString(), // missing list: one empty line
        section("ПРИБОРЫ КИП и А в РЕМОНТ"), F::header(), F::R1, F::R2, e,
        section("ПРИБОРЫ КИП и А на СПИСАНИЕ"), F::header(), e,
        section("ОБЪЕКТЫ"),
        section("Котельная"), F::header(), F::A, F::B, QStringLiteral("\t"), // no empty positions or lines
        QStringLiteral("\t"), QStringLiteral("\t"),                          // an empty line of the list
        section("../Секрет"), QStringLiteral("\t"),                          // no file name: no table
        section("Насосная"), QStringLiteral("\t"),                           // missing table: nothing
        section("ВНЕШНИЕ СВЯЗИ"),
        section("ЦСМ"), F::header(), F::C1, QStringLiteral("\t"), // no empty row
        section("Лаборатория"), QString(), QStringLiteral("\t"),   // missing table: one empty line
    };
    // maxCells is the widest line's cell count. lineCount must match the expected lines one for
    // one.
    const auto c = WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Sectioned);
    EXPECT_EQ(Cp1251::decode(c.bytes), Cp1251::decode(crlfLines(expected)));
    EXPECT_EQ(c.maxCells, 14);
    EXPECT_EQ(c.lineCount(), expected.size());
}

TEST(WholeBaseFile, LabelledLayoutPutsTheLocationBeforeEveryLine)
{
    F f;
    const QString e = EmptyRow;
    const QString wh = QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №");
    const QString ver = QStringLiteral("Приборы КИП и А в ПОВЕРКУ Строка №");
    const QString rep = QStringLiteral("ПРИБОРЫ КИП и А в РЕМОНТ Строка №");
    const QString off = QStringLiteral("Приборы КИП и А на СПИСАНИЕ Строка №");
    const QString tab = QStringLiteral("\t");
    const QStringList expected = {
        wh + F::header() + tab, wh + F::W1 + tab, wh + F::W2 + tab, wh + e + tab,
        ver + tab, // missing list: the label alone
        rep + F::header() + tab, rep + F::R1 + tab, rep + F::R2 + tab, rep + e + tab,
        off + F::header(), off + e, // no TAB after the write-off lines
        QStringLiteral("Котельная (Технологический параметр)") + F::header(),
        QStringLiteral("Котельная (Давление пара)") + e,
        QStringLiteral("Котельная (Температура воды)") + F::A,
        QStringLiteral("Котельная (Уровень)") + e,
        QStringLiteral("Котельная (Расход газа)") + F::B, // position 5 keeps the 5th parameter name
        QStringLiteral("Котельная ()"),                   // a line past the parameter names
        tab,
        QStringLiteral(" ()"), tab,         // an empty line of the object list
        QStringLiteral("../Секрет ()"), tab, // no file name: label only
        QStringLiteral("Насосная ()"), tab,  // missing table and parameter file
        QStringLiteral("ЦСМ Строка №") + F::header(), QStringLiteral("ЦСМ Строка №") + F::C1, tab,
        QStringLiteral("Лаборатория Строка №"), tab,
    };
    // In this layout each list line starts with its location label. Object lines take the
    // parameter name at their position.
    const auto c = WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Labelled);
    EXPECT_EQ(Cp1251::decode(c.bytes), Cp1251::decode(crlfLines(expected)));
    EXPECT_EQ(c.maxCells, 15); // the TAB after the first three lists
    // The built text must contain no row with Чужой прибор.
    EXPECT_FALSE(c.bytes.contains(Cp1251::encode(u"Чужой прибор")));
}

TEST(WholeBaseFile, TextOfManyMegabytesKeepsEveryLine)
{
    // Far more than the first megabyte of the buffer: the text grows several times on the way.
    F f;
    QStringList lines = {F::header()};
    for (int i = 0; i < 40000; ++i)
        lines.append(i % 2 ? F::W1 : F::W2);
    writeBytes(f.dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines(lines));
    const auto sectioned = WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Sectioned);
    const auto c = WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Labelled);
    // 4 << 20 is 4 MiB, well past the first megabyte the buffer starts from.
    ASSERT_GT(c.bytes.size(), 4 << 20);
    EXPECT_EQ(c.line(1), cp1251(QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №") + F::W2 + QLatin1Char('\t')));
    EXPECT_EQ(c.line(40000), cp1251(QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №") + F::W1 + QLatin1Char('\t')));
    // lineEnd holds where each line ends before its CR LF, so the last end plus 2 is the text's
    // length.
    EXPECT_EQ(c.bytes.size(), c.lineEnd.back() + 2);
    EXPECT_EQ(sectioned.line(3), cp1251(F::W2));
    EXPECT_EQ(sectioned.line(40002), cp1251(F::W1));
    EXPECT_EQ(sectioned.bytes.size(), sectioned.lineEnd.back() + 2);
    // The last build's length only sizes the buffer: too short or too long, the text is the same.
    for (const qsizetype hint : {qsizetype(1000), c.bytes.size(), 3 * c.bytes.size()})
        EXPECT_EQ(WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Labelled, hint).bytes, c.bytes) << hint;
}

TEST(WholeBaseFile, EmptyBaseGivesHeadingsOnly)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    // Four lists with only a header and an empty row, no object list, and an empty organisation
    // list.
    for (const char *n : {"Приборы КИП и А СКЛАД", "Приборы КИП и А в ПОВЕРКУ", "Приборы КИП и А в РЕМОНТ",
                          "Приборы КИП и А на СПИСАНИЕ"})
        writeBytes(dbf + QString::fromUtf8(n) + QStringLiteral(".dat"), crlfLines({F::header(), EmptyRow}));
    QFile::remove(dbf + QStringLiteral("Object.bin"));
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), {});
    const auto c = WholeBaseFile::build(dbf, WholeBaseFile::Layout::Sectioned);
    // One top heading, 3 lines per list (heading, header, empty row) and the two section headings:
    // 1 + 12 + 2 = 15.
    EXPECT_EQ(c.lineCount(), 1 + 4 * 3 + 2);
    EXPECT_TRUE(c.bytes.endsWith(cp1251(QStringLiteral("\tОБЪЕКТЫ\r\n\tВНЕШНИЕ СВЯЗИ\r\n"))));
}

TEST(WholeBaseView, PassportsTabShowsTheSectionsWithoutNumbersAndRunsThePhotoRevisionOverTheText)
{
    F f;
    Form1 w(f.p.session);
    w.FormCreate();
    auto *wb = WholeBaseController::of(w);
    ASSERT_NE(wb, nullptr);
    QAction *revision = w.findChild<QAction *>(QStringLiteral("N42"));
    ASSERT_NE(revision, nullptr);
    QByteArray seenByRevision;
    // The slot reads revisionText while N42 fires, so the text must be set at that moment.
    QObject::connect(revision, &QAction::triggered, [&] {
        ASSERT_NE(wb->revisionText(), nullptr);
        seenByRevision = *wb->revisionText();
    });

    wb->rebuildWholeBase(WholeBaseController::View::Passports);

    const auto built = WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Sectioned);
    EXPECT_EQ(seenByRevision, built.bytes);
    // Once the rebuild returns the text is gone again. It exists only while the revision runs.
    EXPECT_EQ(wb->revisionText(), nullptr);
    const StringGrid &g = *w.grid(QStringLiteral("SG7"));
    ASSERT_EQ(g.RowCount(), built.lineCount());
    EXPECT_EQ(g.ColCount(), 14);
    // Column 0 is hidden with width 0, and the grid has no fixed rows.
    EXPECT_EQ(g.ColWidths(0), 0);
    EXPECT_EQ(g.FixedRows(), 0);
    // Each grid row shows the built line from its first TAB on, padded to 14 cells, and a line
    // with no TAB shows empty. The part before the first TAB is what the grid drops.
    for (int r = 0; r < g.RowCount(); ++r) {
        const QString line = Cp1251::decode(built.line(r));
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        EXPECT_EQ(g.rowCells(r).join(QLatin1Char('\t')), padded(tab < 0 ? QString() : line.mid(tab), 14)) << r;
    }
    EXPECT_EQ(g.Cells(ColName, 0), QStringLiteral("РАЗДЕЛ МЕТРОЛОГИИ"));
    EXPECT_EQ(g.Cells(ColName, 3), QStringLiteral("Манометр показывающий"));
    EXPECT_EQ(g.Cells(ColName, g.RowCount() - 2), QString()); // missing organisation: an empty line
}

namespace {

// Counts every call that would make or change a file: opening for writing or creating, making a
// folder, renaming, linking.
class WriteCounter : public SaveFile::FileLayer
{
public:
    // Any flag that can write, create or truncate counts, while read-only opens pass uncounted.
    // Every override forwards to FileLayer, so the real call still happens.
    int openAt(int dir, const char *path, int flags, mode_t mode) override
    {
        if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC))
            writes.append(QString::fromLocal8Bit(pathOf(dir, path)));
        return FileLayer::openAt(dir, path, flags, mode);
    }
    int makeFolderAt(int dir, const char *name, mode_t mode) override
    {
        writes.append(QString::fromLocal8Bit(pathOf(dir, name)));
        return FileLayer::makeFolderAt(dir, name, mode);
    }
    int renameAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        writes.append(QString::fromLocal8Bit(pathOf(toDir, to)));
        return FileLayer::renameAt(fromDir, from, toDir, to);
    }
    int linkAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        writes.append(QString::fromLocal8Bit(pathOf(toDir, to)));
        return FileLayer::linkAt(fromDir, from, toDir, to);
    }

    // The target path of each counted call.
    QStringList writes;
};

} // namespace

// The whole-base text holds every row of the base: building the passports tab and revising the
// photos over it write no file anywhere, so no copy of it is left for others to read.
TEST(WholeBaseView, PassportsTabWritesNoFile)
{
    F f;
    const QString photos = f.p.dir() + QStringLiteral("Bases/Test/Photo/");
    writeBytes(photos + QStringLiteral("МП-100.jpg"), "used");
    writeBytes(photos + QStringLiteral("Снятый.jpg"), "unused");
    Form1 w(f.p.session);
    w.FormCreate();
    w.findChild<ArchiveMenus *>()->awaitArchive(); // the start's archive writes on a thread of its own
    WriteCounter counter;
    {
        // Only calls made while use is alive are counted, and the block ends it before the checks.
        SaveFile::ScopedFileLayer use(counter);
        WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Passports);
    }
    EXPECT_EQ(counter.writes, QStringList());
    // The revision did run over the text.
    EXPECT_TRUE(QFile::exists(photos + QStringLiteral("МП-100.jpg")));
    // Снятый.jpg goes and МП-100.jpg stays, so the revision ran over the text. Removing a file is
    // not one of the counted calls.
    EXPECT_FALSE(QFile::exists(photos + QStringLiteral("Снятый.jpg")));
}

TEST(WholeBaseView, ObjectAndOrganisationCalledTheWholeBaseKeepTheirTables)
{
    F f;
    // Both an object and an organisation are named "Вся база", so their table file shares that
    // name.
    writeBytes(f.dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Вся база")}));
    writeBytes(f.dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("Вся база")}));
    const QString table = f.dbf + QStringLiteral("Вся база.dat");
    writeBytes(table, crlfLines({F::header(), F::C1, EmptyRow}));
    Form1 w(f.p.session);
    w.FormCreate();
    auto *wb = WholeBaseController::of(w);
    QByteArray seenByRevision;
    QObject::connect(w.findChild<QAction *>(QStringLiteral("N42")), &QAction::triggered,
                     [&] { seenByRevision = wb->revisionText() ? *wb->revisionText() : QByteArray(); });

    wb->rebuildWholeBase(WholeBaseController::View::Passports);

    EXPECT_EQ(seenByRevision, WholeBaseFile::build(f.dbf, WholeBaseFile::Layout::Sectioned).bytes);
    // The rebuild must leave that table's bytes exactly as written.
    EXPECT_EQ(readBytes(table), crlfLines({F::header(), F::C1, EmptyRow}));
}

TEST(WholeBaseView, ReaderGetsTheViewButNothingIsRevised)
{
    F f;
    Form1 w(f.p.session);
    w.FormCreate();
    // readOnlyRun is set after FormCreate. The rebuild must still fill SG7, yet N42 must never
    // fire.
    f.p.session.readOnlyRun = true;
    bool revised = false;
    QObject::connect(w.findChild<QAction *>(QStringLiteral("N42")), &QAction::triggered, [&] { revised = true; });

    WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Passports);

    EXPECT_FALSE(revised);
    EXPECT_EQ(w.grid(QStringLiteral("SG7"))->Cells(ColName, 3), QStringLiteral("Манометр показывающий"));
}

// Earlier versions left the text in the shared temporary folder, readable by everyone, when the
// program died on the tab; the next start removes what is this user's.
TEST(WholeBaseFile, LeftoversOfEarlierRunsGoAtTheNextStart)
{
    QTemporaryDir temp;
    const QString dir = temp.path() + QLatin1Char('/');
    writeBytes(dir + QStringLiteral("elsewhere.dat"), "not ours");
    // Expected removals: a plain file of this user whose name is the prefix word, a number, and "
    // Вся база.dat". A name without the number, with an extra suffix, or without the prefix stays,
    // as do links and folders.
    const struct
    {
        const char *name;
        const char *kind; // file, others (another user's file), link, folder
        bool removed;
    } cases[] = {
        {"Дравелин 4242 Вся база.dat", "file", true},
        {"Дравелин 7 Вся база.dat", "others", false},
        {"Дравелин 8 Вся база.dat", "link", false}, // a link is no file the program wrote
        {"Дравелин 9 Вся база.dat", "folder", false},
        {"Дравелин Вся база.dat", "file", false},
        {"Дравелин 10 Вся база.dat.txt", "file", false},
        {"Вся база.dat", "file", false},
    };
    const bool root = geteuid() == 0;
    for (const auto &c : cases) {
        const QString path = dir + QString::fromUtf8(c.name);
        const QByteArray kind = c.kind;
        if (kind == "link") {
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("elsewhere.dat"), path));
        } else if (kind == "folder") {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            writeBytes(path, "\tМанометр\tМП-100\r\n");
        }
        // Only root can give a file to another user; others try the rest.
        if (kind == "others" && root) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
    }

    // removeLeftovers returns how many entries it removed, checked against the count tallied
    // below.
    const int removed = WholeBaseFile::removeLeftovers(temp.path());

    int expected = 0;
    for (const auto &c : cases) {
        const bool removes = c.removed || (!root && QByteArray(c.kind) == "others");
        expected += removes ? 1 : 0;
        const QFileInfo info(dir + QString::fromUtf8(c.name));
        // A link whose target is gone still reports isSymLink. A removed case must therefore be
        // neither file nor link.
        EXPECT_EQ(!info.exists() && !info.isSymLink(), removes) << c.name << " " << c.kind;
    }
    EXPECT_EQ(removed, expected);
    // Removing the link must leave the file it points to untouched.
    EXPECT_EQ(readBytes(dir + QStringLiteral("elsewhere.dat")), QByteArray("not ours"));
}

TEST(WholeBaseView, StartRemovesTheLeftoversOfEarlierRuns)
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    // TMPDIR points at the temporary folder, so the start's cleanup looks there. It is restored
    // afterwards so later tests see their own folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString leftover = temp.path() + QStringLiteral("/Дравелин 4242 Вся база.dat");
    writeBytes(leftover, "\tМанометр\tМП-100\r\n");
    {
        F f;
        Form1 w(f.p.session);
        // The block destroys the window and fixture before TMPDIR is restored and the result
        // checked.
        w.FormCreate();
    }
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    EXPECT_FALSE(QFile::exists(leftover));
}

TEST(WholeBaseView, ScheduleTabListsEveryInstrumentWithItsLocation)
{
    F f;
    Form1 w(f.p.session);
    w.FormCreate();
    // The header is set by hand. The rebuild must keep row 0, as checked below.
    w.grid(QStringLiteral("SG9"))->setCells(0, 0, QStringLiteral("Локализация  СИ"));

    WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Schedule);

    const StringGrid &sg7 = *w.grid(QStringLiteral("SG7"));
    EXPECT_EQ(sg7.ColCount(), 15);
    EXPECT_EQ(sg7.Cells(0, 1), QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №1"));

    const StringGrid &g = *w.grid(QStringLiteral("SG9"));
    EXPECT_EQ(g.ColCount(), 14);
    EXPECT_EQ(g.FixedCols(), 0);
    // The label is glued to the first cell, the line padded, and only the first 14 cells kept,
    // dropping the 15th.
    auto row = [](const QString &label, const QString &line) { return padded(label + line, 14).section('\t', 0, 13); };
    const QStringList expected = {
        row(QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №"), F::W1),
        row(QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД Строка №"), F::W2),
        row(QStringLiteral("ПРИБОРЫ КИП и А в РЕМОНТ Строка №"), F::R1), // no end date, but a type
        row(QStringLiteral("Котельная (Температура воды)"), F::A),
        row(QStringLiteral("Котельная (Расход газа)"), F::B),
        row(QStringLiteral("ЦСМ Строка №"), F::C1),
        EmptyRow,
    };
    // mid(1) skips the header. Only instrument rows are listed, followed by one empty row.
    EXPECT_EQ(gridLines(g).mid(1), expected);
    EXPECT_EQ(g.Cells(0, 0), QStringLiteral("Локализация  СИ"));
    EXPECT_EQ(w.ctl<QLineEdit>(QStringLiteral("Edit23"))->text(), QStringLiteral("Всего: 6"));
    EXPECT_TRUE(g.hasOption(StringGrid::goRowSelect));
}

TEST(WholeBaseView, EmptyBaseListsNothing)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    QFile::remove(dbf + QStringLiteral("Object.bin"));
    QFile::remove(dbf + QStringLiteral("Vneshka.bin"));
    Form1 w(p.session);
    w.FormCreate();
    WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Schedule);
    const StringGrid &g = *w.grid(QStringLiteral("SG9"));
    // Only the header and the empty tail remain when no list has rows.
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_TRUE(g.rawLine(1).isEmpty());
    EXPECT_EQ(w.ctl<QLineEdit>(QStringLiteral("Edit23"))->text(), QStringLiteral("Всего: 0"));
}

TEST(WholeBaseView, RowsArePaintedByTheirKind)
{
    F f;
    Form1 w(f.p.session);
    w.FormCreate();
    auto *wb = WholeBaseController::of(w);
    wb->rebuildWholeBase(WholeBaseController::View::Passports);
    const StringGrid &sg7 = *w.grid(QStringLiteral("SG7"));
    QPalette pal;
    // One cell is painted into a 40x40 magenta image. The pixel near the corner shows the
    // background the painter filled.
    auto colourAt = [&](QAbstractItemDelegate *d, int col, int row) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter qp(&img);
        static_cast<CellPainter *>(d)->paintCell(&qp, img.rect(), col, row, false, pal);
        qp.end();
        return img.pixel(38, 38);
    };
    QAbstractItemDelegate *painter7 = w.view(QStringLiteral("SG7"))->itemDelegate();
    const QRgb lime = qRgb(0, 255, 0), aqua = qRgb(0, 255, 255), grey = qRgb(128, 128, 128);
    EXPECT_EQ(colourAt(painter7, ColName, 0), lime);                     // РАЗДЕЛ МЕТРОЛОГИИ
    EXPECT_EQ(colourAt(painter7, ColName, 1), aqua);                     // a list's heading
    EXPECT_EQ(colourAt(painter7, ColName, 2), pal.color(QPalette::Midlight).rgb()); // its header row
    EXPECT_EQ(colourAt(painter7, ColName, 3), pal.color(QPalette::Base).rgb());     // an instrument
    // Row 11 of SG7 must hold the ТЛ-4 row, as the ASSERT checks before the colour is read.
    const int r1 = 11;
    ASSERT_EQ(sg7.Cells(ColModel, r1), QStringLiteral("ТЛ-4"));
    EXPECT_EQ(colourAt(painter7, ColD2, r1), grey); // a type and no end date

    // The schedule grid paints end dates in red and yellow only.
    wb->rebuildWholeBase(WholeBaseController::View::Schedule);
    const StringGrid &sg9 = *w.grid(QStringLiteral("SG9"));
    QAbstractItemDelegate *painter9 = w.view(QStringLiteral("SG9"))->itemDelegate();
    ASSERT_EQ(sg9.Cells(ColModel, 3), QStringLiteral("ТЛ-4"));
    // In SG9 the same row without an end date keeps the base colour, unlike the grey in SG7.
    EXPECT_EQ(colourAt(painter9, ColD2, 3), pal.color(QPalette::Base).rgb());
    EXPECT_EQ(colourAt(painter9, ColD2, 1), qRgb(255, 0, 0)); // 20.12.2024
}
