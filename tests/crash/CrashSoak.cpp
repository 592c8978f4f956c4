// Kills a worker with SIGKILL at random moments while it moves, sorts, edits, deletes and
// archives instruments of a large base and creates, renames and deletes objects, then starts
// over as the program would (finishing what a crash interrupted) and checks that every table is
// whole, no instrument is lost or doubled, the number registries agree with the tables, the
// object list and the object tables agree and the journal records every move, removal and
// rename once.
// Exit status 0 when every run held.
//
//     dravelin_crash_soak [--runs N] [--rows N] [--seed N] [--max-delay-ms N]
//
// The seed (--seed, else DRAVELIN_SOAK_SEED, else 1) decides the operations and the moments of
// the kills; a failed run prints the command that repeats them.

#include "GridPlaces.h"
#include "TestSupport.h"

#include "FileOps.h"
#include "FileTransaction.h"
#include "FolderCopy.h"
#include "InstrumentRemoval.h"
#include "InstrumentRow.h"
#include "MoveController.h"
#include "MoveTable.h"
#include "NamedTableStore.h"
#include "NumberRegistry.h"
#include "OperationalArchives.h"
#include "Sorting.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <string>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString ObjectName = QStringLiteral("Котёл");
const QString OrganisationName = QStringLiteral("ЦСМ");

enum Op { Idle, Moving, Sorting_, Editing, Removing, Archiving, Restoring, CreatingObject, RenamingObject,
          DeletingObject, OpCount };
const char *const OpNames[] = {"loading", "move", "sort", "edit and save", "delete or write-off", "archive",
                               "restore from an archive", "object create", "object rename", "object delete"};

// The object with the instruments is renamed among these names; empty objects come and go under
// the others.
const QString EmptyObjectName = QStringLiteral("Пустой %1");
bool isMainObject(const QString &name)
{
    return name.startsWith(ObjectName);
}

// Written by the worker, read by the parent after the kill: where the kill landed.
struct Shared
{
    std::atomic<int> ready{0};
    std::atomic<int> op{Idle};
    std::atomic<long> done{0};
};

QString instrumentLine(int i, int no)
{
    const QString d2 = QStringLiteral("%1.%2.%3").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(2024 + i % 4);
    return QStringList{QString::number(no), QStringLiteral("Манометр %1").arg(i % 37), QStringLiteral("МП-%1").arg(i % 101),
                       QStringLiteral("F%1").arg(i), QStringLiteral("I%1").arg(i), QStringLiteral("-"),
                       QStringLiteral("0-%1").arg(i % 50), QStringLiteral("0,1"), QStringLiteral("1,5"),
                       QString::number(1990 + i % 30), QStringLiteral("12"), QStringLiteral("01.01.2023"), d2,
                       i % 5 ? QString() : QStringLiteral("заметка %1").arg(i)}
        .join(QLatin1Char('\t'));
}

QString header()
{
    return QStringLiteral("№\tНаименование СИ\tТип и марка\tЗаводской №\tИнвентарный №\t№ в Гос.реестре\tТехническая х-ка\t"
                          "Цена деления\tКласс\tГод вып.\tИнт.(мес)\tПоверен\tГоден до\tПримечание");
}

QString emptyRow()
{
    return QString(13, QLatin1Char('\t'));
}

struct Layout
{
    Place place;
    QString file;
};

QStringList objectNames(const QString &dbf)
{
    QStringList names = fileLines(dbf + QStringLiteral("Object.bin"));
    names.removeAll(QString());
    return names;
}

// The lists, every object the object list names and the organisation.
QList<Layout> tables(const QString &dbf)
{
    QList<Layout> out;
    for (Place p : {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff})
        out.append({p, dbf + listCaption(p) + QStringLiteral(".dat")});
    for (const QString &name : objectNames(dbf))
        out.append({Place::Object, dbf + name + QStringLiteral(".dat")});
    out.append({Place::Organisation, dbf + OrganisationName + QStringLiteral(".dat")});
    return out;
}

// A base of `rows` instruments spread over the four lists, the organisation and the object.
void makeBase(const QString &dbf, int rows)
{
    const double share[] = {0.5, 0.2, 0.15, 0.14}; // the rest: organisation and object
    int next = 0;
    QStringList faq, inv;
    auto take = [&](int n) {
        QStringList lines{header()};
        for (int k = 0; k < n; ++k, ++next) {
            lines.append(instrumentLine(next, k + 1));
            faq.append(QStringLiteral("F%1").arg(next));
            inv.append(QStringLiteral("I%1").arg(next));
        }
        return lines;
    };
    TextLines::write(dbf + QStringLiteral("Object.bin"), {ObjectName});
    FileOps::CopyFiles(dbf + QStringLiteral("MaskC.dat"), dbf + ObjectName + QStringLiteral("C.dat"));
    const QList<Layout> t = tables(dbf);
    for (int i = 0; i < 4; ++i)
        TextLines::write(t[i].file, take(int(rows * share[i])) << emptyRow());
    // The object: its positions have no running numbers; the first ones hold instruments.
    const int onObject = qMin(50, (rows - next) / 2);
    QStringList object{header().section(QLatin1Char('\t'), 1).prepend(QLatin1Char('\t'))};
    for (const QString &line : take(onObject).mid(1))
        object.append(line.section(QLatin1Char('\t'), 1).prepend(QLatin1Char('\t')));
    while (object.size() < 101)
        object.append(emptyRow());
    TextLines::write(dbf + ObjectName + QStringLiteral(".dat"), object);
    TextLines::write(dbf + OrganisationName + QStringLiteral(".dat"), take(rows - next) << emptyRow());
    TextLines::write(dbf + NumberRegistry::factoryFile(), faq);
    TextLines::write(dbf + NumberRegistry::inventoryFile(), inv);
    TextLines::write(dbf + QStringLiteral("Vneshka.bin"), {OrganisationName});
    TextLines::write(dbf + QStringLiteral("History.dat"), {});
}

// ---- the worker ------------------------------------------------------------------------------

class Worker
{
public:
    Worker(TempProgram &p, const QString &dbf, Shared &shared, unsigned seed)
        : m_p(p), m_dbf(dbf), m_shared(shared), m_random(seed)
    {
        m_host.setCaption(Place::Organisation, OrganisationName);
        for (Place pl : AllPlaces) {
            if (isList(pl))
                m_host.setCaption(pl, listCaption(pl));
        }
        load();
    }

    [[noreturn]] void run()
    {
        m_shared.ready = 1;
        for (;;) {
            const int dice = pick(115);
            if (dice < 50)
                move();
            else if (dice < 60)
                sort();
            else if (dice < 75)
                edit();
            else if (dice < 85)
                remove();
            else if (dice < 95)
                archive();
            else if (dice < 100)
                restore();
            else
                objectCommand();
            m_shared.op = Idle;
            ++m_shared.done;
        }
    }

private:
    void load()
    {
        // The object with the instruments, under its name of the moment.
        for (const QString &name : objectNames(m_dbf)) {
            if (isMainObject(name))
                m_host.setCaption(Place::Object, name);
        }
        for (Place pl : AllPlaces)
            TableFile::LoadGridFromFile(m_host.tableFile(m_p.session, pl), m_host.grid(pl));
    }

    int pick(int n) { return n <= 0 ? 0 : int(m_random() % unsigned(n)); }

    // A row of p that holds an instrument, or -1.
    int instrumentRow(Place p)
    {
        StringGrid &g = m_host.grid(p);
        if (p != Place::Object)
            return g.RowCount() > 2 ? 1 + pick(g.RowCount() - 2) : -1;
        QList<int> filled;
        for (int r = 1; r < g.RowCount(); ++r) {
            if (!g.cellEmpty(ColName, r))
                filled.append(r);
        }
        return filled.isEmpty() ? -1 : filled[pick(int(filled.size()))];
    }

    void move()
    {
        m_shared.op = Moving;
        const Place source = AllPlaces[size_t(pick(6))];
        const Place target = AllPlaces[size_t(pick(6))];
        const int row = instrumentRow(source);
        if (row < 0 || !MoveTable::accepts(source, target))
            return;
        int dropRow = 1;
        if (target == Place::Object) {
            StringGrid &o = m_host.grid(Place::Object);
            QList<int> free;
            for (int r = 1; r < o.RowCount(); ++r) {
                if (o.cellEmpty(ColName, r) && o.cellEmpty(ColModel, r))
                    free.append(r);
            }
            if (free.isEmpty())
                return;
            dropRow = free[pick(int(free.size()))];
        }
        m_host.grid(source).selectCell(1, row);
        if (!m_mc.canStart(source))
            return;
        m_mc.enterDropView(source);
        if (m_mc.accepts(source, target, 1, dropRow))
            m_mc.drop(source, target, dropRow);
        m_mc.release(target);
        m_mc.release(source);
    }

    void sort()
    {
        m_shared.op = Sorting_;
        const Place p = AllPlaces[size_t(pick(4))];
        const auto &items = Sorting::items();
        Sorting::sortTable(m_p.session, m_host.grid(p), items[size_t(pick(int(items.size())))],
                           m_host.tableFile(m_p.session, p));
    }

    void edit()
    {
        m_shared.op = Editing;
        const Place p = AllPlaces[size_t(pick(4))];
        const int row = instrumentRow(p);
        if (row < 0)
            return;
        m_host.grid(p).setCells(ColRemark, row, QStringLiteral("правка %1").arg(m_shared.done));
        TableFile::SaveGridToFile(m_host.tableFile(m_p.session, p), m_host.grid(p));
    }

    void remove()
    {
        m_shared.op = Removing;
        const bool writeOff = pick(2);
        const Place p = writeOff ? Place::WriteOff : Place::Warehouse;
        const int row = instrumentRow(p);
        if (row < 0)
            return;
        m_host.grid(p).selectCell(1, row);
        m_p.prompts.answers = {Prompts::Yes};
        InstrumentRemoval(m_p.session)
            .run(writeOff ? InstrumentRemoval::Command::WriteOff : InstrumentRemoval::Command::Delete,
                 m_host.grid(p), m_host.tableFile(m_p.session, p));
    }

    void archive()
    {
        m_shared.op = Archiving;
        // Now and then two archives fall into one second: the second replaces the first.
        m_p.clock.moment = m_p.clock.moment.addSecs(pick(2));
        OperationalArchives(m_p.session, {}).BackUpBase();
    }

    void restore()
    {
        m_shared.op = Restoring;
        const QString backUp = m_p.session.BaseDir + QStringLiteral("BackUp/");
        const QStringList archives = QDir(backUp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (archives.isEmpty())
            return;
        const QString chosen = backUp + archives[pick(int(archives.size()))];
        OperationalArchives a(m_p.session, [chosen](const QString &, const QString &) { return chosen; });
        if (a.restore() == OperationalArchives::Outcome::Restart)
            load(); // the program starts again on the restored data
    }

    // Creates an empty object, renames an object (also the one with the instruments, whose table
    // the moves then save under its new name) or deletes an empty one, as the objects tab does.
    // The tab has a host of its own: what it opens is not the object the moves use.
    void objectCommand()
    {
        const QStringList names = objectNames(m_dbf);
        const int what = pick(3);
        m_p.prompts.log.clear();
        if (what == 0) {
            m_shared.op = CreatingObject;
            m_objects.create(EmptyObjectName.arg(pick(6)), names);
        } else if (what == 1) {
            m_shared.op = RenamingObject;
            const QString from = names.value(pick(int(names.size())));
            const QString to = isMainObject(from) ? ObjectName + QStringLiteral(" %1").arg(pick(6))
                                                  : EmptyObjectName.arg(pick(6));
            m_objects.rename(from, to);
            if (isMainObject(from) && objectNames(m_dbf).contains(to))
                m_host.setCaption(Place::Object, to);
        } else {
            m_shared.op = DeletingObject;
            m_p.prompts.answers = {Prompts::Ok};
            m_objects.remove(names.value(pick(int(names.size()))), names);
        }
    }

    TempProgram &m_p;
    QString m_dbf;
    Shared &m_shared;
    std::mt19937 m_random;
    GridPlaces m_host;
    MoveController m_mc{m_p.session, m_host};
    GridPlaces m_tabHost;
    FakePanel m_panel;
    ObjectStore m_objects{m_p.session, m_tabHost, m_panel};
};

// ---- the checks ------------------------------------------------------------------------------

// Problems of one data folder (the base's own or an archive's): torn or unreadable tables,
// doubled instruments, numbers registered without an instrument or instruments without them.
QStringList check(const QString &dbf, int *instruments)
{
    QStringList problems;
    QSet<QString> faq, inv;
    for (const Layout &t : tables(dbf)) {
        const QString name = QFileInfo(t.file).fileName();
        QFile f(t.file);
        if (!f.open(QIODevice::ReadOnly)) {
            problems.append(name + QStringLiteral(": missing"));
            continue;
        }
        const QByteArray bytes = f.readAll();
        if (!bytes.endsWith("\r\n"))
            problems.append(name + QStringLiteral(": torn, no line end at the end"));
        StringGrid g;
        if (Error e = TableFile::loadGridFromBytes(bytes, g)) {
            problems.append(name + QStringLiteral(": ") + *e);
            continue;
        }
        if (g.ColCount() != InstrumentColumns)
            problems.append(name + QStringLiteral(": %1 columns").arg(g.ColCount()));
        if (t.place == Place::Object && g.RowCount() != 101)
            problems.append(name + QStringLiteral(": %1 rows").arg(g.RowCount()));
        if (t.place == Place::Object) {
            StringGrid params;
            const QString paramFile = t.file.chopped(4) + QStringLiteral("C.dat");
            if (Error e = TableFile::LoadGridFromFile(paramFile, params))
                problems.append(name + QStringLiteral(": its parameter table: ") + *e);
        }
        if (t.place != Place::Object && g.rowCells(g.RowCount() - 1).join(QString()).size() != 0)
            problems.append(name + QStringLiteral(": no empty last row"));
        for (int r = 1; r < g.RowCount(); ++r) {
            if (g.cellEmpty(ColName, r))
                continue;
            const QString f3 = g.Cells(ColFaqN, r), f4 = g.Cells(ColInvN, r);
            if (faq.contains(f3))
                problems.append(QStringLiteral("instrument %1 doubled (%2)").arg(f3, name));
            faq.insert(f3);
            inv.insert(f4);
        }
    }
    const std::pair<QString, QSet<QString> *> registries[] = {{NumberRegistry::factoryFile(), &faq},
                                                              {NumberRegistry::inventoryFile(), &inv}};
    for (const auto &[file, inTables] : registries) {
        QSet<QString> registered;
        for (const QString &line : fileLines(dbf + file)) {
            if (!line.isEmpty())
                registered.insert(line);
        }
        for (const QString &n : registered - *inTables)
            problems.append(QStringLiteral("%1: %2 registered, but no instrument has it (lost)").arg(file, n));
        for (const QString &n : *inTables - registered)
            problems.append(QStringLiteral("%1: %2 in a table, but not registered").arg(file, n));
    }
    if (instruments)
        *instruments = int(faq.size());
    return problems;
}

// Tables of the data folder that no list names (left by a create, rename or delete that did not
// finish): the .dat files beyond those of the base itself and of the listed objects.
QStringList orphanTables(const QString &dbf, const QSet<QString> &baseFiles)
{
    QSet<QString> expected = baseFiles;
    for (const QString &name : objectNames(dbf)) {
        expected.insert(name + QStringLiteral(".dat"));
        expected.insert(name + QStringLiteral("C.dat"));
    }
    QStringList problems;
    for (const QString &f : QDir(dbf).entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        if (!expected.contains(f))
            problems.append(QStringLiteral("%1: a table no list names (orphan)").arg(f));
    }
    return problems;
}

// Where each instrument is, by factory number, as the tables of a data folder show it.
QHash<QString, Place> places(const QString &dbf)
{
    QHash<QString, Place> out;
    for (const Layout &t : tables(dbf)) {
        StringGrid g;
        if (TableFile::LoadGridFromFile(t.file, g))
            continue; // reported by check()
        for (int r = 1; r < g.RowCount(); ++r) {
            if (!g.cellEmpty(ColName, r))
                out.insert(g.Cells(ColFaqN, r), t.place);
        }
    }
    return out;
}

// Replays the journal's move and removal records from the places of the first base: each record
// must start where the instrument was (a doubled record starts where it already left, a lost one
// leaves a gap), and the replay must end where the tables have every instrument now.
QStringList checkJournal(const QString &dbf, const QHash<QString, Place> &start)
{
    QHash<QString, std::pair<Place, Place>> moves; // record text -> source and target
    auto caption = [](Place p, const QString &object) {
        return p == Place::Object ? object : p == Place::Organisation ? OrganisationName : listCaption(p);
    };
    for (Place from : AllPlaces) {
        for (Place to : AllPlaces) {
            if (MoveTable::accepts(from, to))
                moves.insert(MoveTable::description(from, to, caption(from, ObjectName), caption(to, ObjectName)), {from, to});
        }
    }
    QStringList problems;
    QHash<QString, std::optional<Place>> now(start.begin(), start.end()); // none: removed
    // The objects as their create, rename and delete records leave them; moves name the object
    // with the instruments by its name of the moment.
    QSet<QString> objects{ObjectName};
    QString mainObject = ObjectName;
    static const QRegularExpression objectRecord(
        QStringLiteral("^(Создание нового объекта |Удаление объекта |Переименование объекта  )\"(.*?)\"(?: в \"(.*)\")?$"));
    for (const QString &line : fileLines(dbf + QStringLiteral("History.dat"))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 5)
            continue;
        if (f[1] == QStringLiteral("Объект")) {
            const QRegularExpressionMatch m = objectRecord.match(f.last());
            if (!m.hasMatch()) {
                problems.append(QStringLiteral("journal: unknown object record \"%1\"").arg(f.last()));
                continue;
            }
            const QString kind = m.captured(1), name = m.captured(2), to = m.captured(3);
            const bool known = objects.contains(name);
            if (kind.startsWith(QStringLiteral("Создание")) == known)
                problems.append(QStringLiteral("journal: %1\"%2\" (a record doubled or lost)").arg(kind, name));
            objects.remove(name);
            if (kind.startsWith(QStringLiteral("Создание")))
                objects.insert(name);
            if (!to.isEmpty()) {
                objects.insert(to);
                if (name == mainObject) {
                    mainObject = to;
                    moves.clear();
                    for (Place from : AllPlaces) {
                        for (Place into : AllPlaces) {
                            if (MoveTable::accepts(from, into))
                                moves.insert(MoveTable::description(from, into, caption(from, mainObject), caption(into, mainObject)),
                                             {from, into});
                        }
                    }
                }
            }
            continue;
        }
        const QString faq = f[4];
        if (f[1] == QStringLiteral("Удалён") || f[1] == QStringLiteral("Списан")) {
            if (!now.value(faq))
                problems.append(QStringLiteral("journal: %1 %2, but it was gone already").arg(faq, f[1]));
            now.insert(faq, std::nullopt);
            continue;
        }
        if (f[1] != QStringLiteral("Перемещение СИ"))
            continue;
        const auto move = moves.constFind(f.last());
        if (move == moves.cend()) {
            problems.append(QStringLiteral("journal: unknown move record \"%1\"").arg(f.last()));
            continue;
        }
        if (now.value(faq) != move->first)
            problems.append(QStringLiteral("journal: %1 moved from %2, but it was not there (a record doubled or lost)")
                                .arg(faq, gridName(move->first)));
        now.insert(faq, move->second);
    }
    const QStringList listed = objectNames(dbf);
    if (QSet<QString>(listed.begin(), listed.end()) != objects)
        problems.append(QStringLiteral("journal: the objects %1, the list names %2")
                            .arg(QStringList(objects.begin(), objects.end()).join(QStringLiteral(", ")),
                                 listed.join(QStringLiteral(", "))));
    const QHash<QString, Place> tablesNow = places(dbf);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto inTables = tablesNow.constFind(it.key());
        const std::optional<Place> there = inTables == tablesNow.cend() ? std::nullopt : std::optional(*inTables);
        if (there != it.value())
            problems.append(QStringLiteral("journal: %1 should be %2, the tables have it %3")
                                .arg(it.key(), it.value() ? gridName(*it.value()) : QStringLiteral("gone"),
                                     there ? gridName(*there) : QStringLiteral("nowhere")));
    }
    return problems;
}

int argument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == name)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// --seed, else DRAVELIN_SOAK_SEED, else 1; nothing when the variable holds no number.
std::optional<unsigned> seedOf(int argc, char **argv)
{
    const QByteArray variable = qgetenv("DRAVELIN_SOAK_SEED");
    bool ok = true;
    const uint fromEnvironment = variable.isEmpty() ? 1u : variable.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return unsigned(argument(argc, argv, "--seed", int(fromEnvironment)));
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argument(argc, argv, "--runs", 10);
    const int rows = argument(argc, argv, "--rows", 20000);
    const int maxDelay = argument(argc, argv, "--max-delay-ms", 800);
    const std::optional<unsigned> seedGiven = seedOf(argc, argv);
    if (!seedGiven) {
        std::printf("DRAVELIN_SOAK_SEED is no number: %s\n", qgetenv("DRAVELIN_SOAK_SEED").constData());
        return 2;
    }
    const unsigned seed = *seedGiven;
    std::printf("crash soak: %d runs, %d instruments, seed %u\n", runs, rows, seed);

    TempProgram p;
    const QString dbf = p.makeBase();
    Session &s = p.session;
    s.LocDBFDir = s.DBFDir = dbf;
    s.LocBasesDir = p.dir() + QStringLiteral("Bases/");
    s.LocBaseName = QStringLiteral("Test");
    s.BaseDir = s.LocBasesDir + s.LocBaseName + QLatin1Char('/');
    s.StartDateText = QStringLiteral("15.03.2024");
    makeBase(dbf, rows);
    const QString pristine = p.dir() + QStringLiteral("pristine");
    FileOps::CopyFiles(dbf, pristine);
    QSet<QString> baseFiles;
    for (const QString &f : QDir(dbf).entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        if (!isMainObject(f))
            baseFiles.insert(f);
    }
    const QHash<QString, Place> startPlaces = places(dbf);
    int startCount = 0;
    if (const QStringList problems = check(dbf, &startCount); !problems.isEmpty() || startCount != rows) {
        std::printf("the generated base is not sound (%d instruments): %s\n", startCount,
                    qPrintable(problems.join(QStringLiteral("; "))));
        return 2;
    }

    auto *shared = static_cast<Shared *>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::mt19937 random(seed);
    int failures = 0;
    int killedIn[OpCount] = {};
    long operations = 0;
    for (int run = 0; run < runs; ++run) {
        FileOps::DeleteFolder(s.BaseDir);
        FileOps::CopyFiles(pristine, dbf);
        new (shared) Shared();
        const unsigned childSeed = unsigned(random());
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            Worker(p, dbf, *shared, childSeed).run();
        }
        while (!shared->ready)
            usleep(500);
        usleep(useconds_t(1000 * (random() % unsigned(maxDelay + 1))));
        const int op = shared->op;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ++killedIn[op];
        operations += shared->done;

        // What the next start does before it reads the base.
        QStringList problems;
        FolderCopy::finishInterrupted(s.BaseDir, FolderCopy::isBaseFolderName);
        FolderCopy::finishInterrupted(s.BaseDir + QStringLiteral("BackUp"), &OperationalArchives::isStampName);
        if (Error e = FileTransaction::recover(dbf))
            problems.append(QStringLiteral("recovery: ") + *e);
        int instruments = 0;
        problems += check(dbf, &instruments);
        const QString backUp = s.BaseDir + QStringLiteral("BackUp/");
        for (const QString &a : QDir(backUp).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &problem : check(backUp + a + QLatin1Char('/'), nullptr))
                problems.append(QStringLiteral("archive %1: %2").arg(a, problem));
        }
        problems += orphanTables(dbf, baseFiles);
        problems += checkJournal(dbf, startPlaces);
        if (!problems.isEmpty()) {
            ++failures;
            std::printf("run %d (killed during %s after %ld operations): %s\n", run, OpNames[op], shared->done.load(),
                        qPrintable(problems.mid(0, 10).join(QStringLiteral("\n    "))));
        }
    }
    std::printf("%d runs, %ld operations, %d failed; killed during:", runs, operations, failures);
    for (int op = 0; op < OpCount; ++op)
        std::printf(" %s %d%s", OpNames[op], killedIn[op], op + 1 < OpCount ? "," : "\n");
    if (failures > 0) {
        // The kills come after the same delays, so a repeat meets the same operations at about
        // the same moments.
        std::printf("repeat with: DRAVELIN_SOAK_SEED=%u %s --runs %d --rows %d --max-delay-ms %d\n", seed, argv[0],
                    runs, rows, maxDelay);
    }
    FileOps::DeleteFolder(s.BaseDir);
    return failures == 0 ? 0 : 1;
}
