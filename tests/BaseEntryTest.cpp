/*
 * Drives base entry through every storage kind's base menu items and checks what each answer
 * leaves behind. Each check builds a fresh DrivesOfEveryKind, queues scripted answers in
 * p.prompts.answers, calls run with a 1-based item and then reads the prompt log, the Restart or
 * Stay outcome, the selection file Localis.txt, the local and shared lists, the drive memory files
 * and the file tree. snapshotWithFolders compares whole trees before and after for the refused or
 * cancelled paths. trace turns a kind and an item into the menu item's name, which labels each
 * failure.
 */
#include "TestSupport.h"

#include "BaseEntry.h"
#include "Form1.h"
#include "BaseSelection.h"
#include "DriveCommand.h"
#include "FailingSave.h"
#include "FileOps.h"
#include "TextLines.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Question expected when the chosen base already exists; %1 is filled with the base name through
// arg, and the lines are joined by \r just as the prompt log records them.
const QString Exists = QStringLiteral("ask: База существует | %1 уже существует.\rВы можете подключиться.\r"
                                      "\"Да\" - Подключиться.\r\"Нет\" - Отмена.");
// Question expected for a missing base on the Google kind, in every Google row of the creating
// cases.
const QString GoogleMissing = QStringLiteral("ask: Дравелин мульти | База с таким именем не найдена.\r"
                                             "Возможно, она не существует или переименована.\r"
                                             "\"Да\" - Создать чистую базу?\r"
                                             "\"Нет\" - Обновить в меню имена баз на Гугл диске");
// Missing-base question for DiskO item 2 and for the unmounted DiskO drive; it carries both a "Да"
// and a "Нет" line.
const QString CloudMissing = QStringLiteral("ask: Дравелин мульти | База не создана, переименована, удалена\r"
                                            "или облачный сервис не подключен.\r"
                                            "\"Да\" -  Создать чистую базу\r"
                                            "\"Нет\" - Обновить список баз");
// Same question without the "Да" line; it is expected for DiskO item 3 and the Local items, yet
// answering Yes still creates the base there.
const QString ShortMissing = QStringLiteral("ask: Дравелин мульти | База не создана, переименована, удалена\r"
                                            "или облачный сервис не подключен.\r"
                                            "\"Нет\" - Обновить список баз");

// One drive of each kind under <program>/drives, remembered for its kind, each with a bases folder
// that holds the base "Цех 1" and a shared list; the local lists beside the program name
// "Цех 1", "Цех 2", "Цех 3".
struct DrivesOfEveryKind
{
    TempProgram p;
    // Each root ends with '/', so appending a file name such as PingDV.txt gives a path inside the
    // drive.
    QString g = p.path(QStringLiteral("drives/G/"));
    QString o = p.path(QStringLiteral("drives/O/"));
    QString c = p.path(QStringLiteral("drives/C/"));
    // Local list content; checks compare against it to show that a local list was left as it was.
    QByteArray names = crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Цех 2"), QStringLiteral("Цех 3")});
    // Shared list on each drive, with an empty third line; a refresh is expected to copy exactly
    // these bytes into the local list.
    QByteArray sharedNames = crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Общая"), QString()});

    // For each kind, the remembered drive is set both in its memory file and in the session. Tests
    // that delete only the file still have the session memory, and can then check whether run
    // writes the file back.
    DrivesOfEveryKind()
    {
        for (StorageKind kind : AllStorageKinds) {
            const StorageInfo &info = storageInfo(kind);
            writeBytes(p.path(info.memoryFile), crlfLines({root(kind)}));
            BaseSelection::driveMemory(p.session, kind) = root(kind);
            writeBytes(p.path(info.listFile), names);
            // The wildcard copy needs NulDBF in the program folder; tests that delete NulDBF make
            // creation fail on this template.
            FileOps::CopyFiles(p.path(QStringLiteral("NulDBF/*")), bases(kind) + QStringLiteral("/Цех 1/DBF"));
            writeBytes(bases(kind) + QLatin1Char('/') + info.listFile, sharedNames);
        }
    }
    // Any kind other than Google and DiskO maps to the c root.
    QString root(StorageKind kind) const
    {
        return kind == StorageKind::Google ? g : kind == StorageKind::DiskO ? o : c;
    }
    // Google roots add "Мой диск/", so Google gives drives/G/Мой диск/Dravelin Bases and Local
    // gives drives/C/Dravelin Bases. The result has no trailing '/', so callers append one.
    QString bases(StorageKind kind) const
    {
        return root(kind) + (kind == StorageKind::Google ? QStringLiteral("Мой диск/") : QString())
            + QStringLiteral("Dravelin Bases");
    }
    // A new BaseEntry is made on the shared session for every call, so no state is carried between
    // runs except through the session and the disk.
    BaseEntry::Outcome run(StorageKind kind, int item) { return BaseEntry(p.session).run(kind, item); }
};

// Every file and folder under a folder, files with their bytes: what a cancelled or refused
// command must leave alone, an empty folder it made included.
QMap<QString, QByteArray> snapshotWithFolders(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden entries count, so dot-named leftovers show up. Folders map to "<dir>", so an empty
    // folder made by the command also changes the map. Keys are full paths, so only snapshots of
    // the same root compare.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).isDir() ? QByteArray("<dir>") : readBytes(path));
    }
    return files;
}

QStringList entries(const QString &folder)
{
    // Sorted by name and without hidden entries, so a list such as {"DBF", "Photo"} compares in a
    // stable order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

std::string trace(StorageKind kind, int item)
{
    // Subtracts one because items are 1-based; the item must lie within baseItems.
    return storageInfo(kind).baseItems[item - 1];
}

} // namespace

// For every kind, Yes enters "Цех 1" and restarts. No shows the cancellation message, writes no
// selection and leaves the template as seeded.
TEST(BaseEntry, ExistingBaseIsEnteredAfterYes)
{
    for (StorageKind kind : AllStorageKinds) {
        for (Prompts::Button answer : {Prompts::Yes, Prompts::No}) {
            DrivesOfEveryKind d;
            // Label such as the item name plus " yes", so a failure names the kind, the item and
            // the answer.
            const std::string where = trace(kind, 1) + (answer == Prompts::Yes ? " yes" : " no");
            const QString dbf = d.bases(kind) + QStringLiteral("/Цех 1/DBF/");
            // The template is seeded with other bytes so that a refresh from NulDBF can be told
            // apart from doing nothing.
            writeBytes(dbf + QStringLiteral("MaskObj.dat"), "old template");
            // Only the memory file goes; the session still remembers the root, so a Yes must write
            // the file back with that root.
            QFile::remove(d.p.path(storageInfo(kind).memoryFile));
            d.p.prompts.answers.push_back(answer);

            const auto outcome = d.run(kind, 1);

            QStringList log{Exists.arg(QStringLiteral("Цех 1"))};
            if (answer == Prompts::No)
                log.append(QStringLiteral("message: Отменено пользователем"));
            EXPECT_EQ(d.p.prompts.log, log) << where;
            EXPECT_EQ(outcome == BaseEntry::Outcome::Restart, answer == Prompts::Yes) << where;
            if (answer == Prompts::No) {
                EXPECT_FALSE(QFileInfo::exists(d.p.path(QStringLiteral("Localis.txt")))) << where;
                EXPECT_EQ(readBytes(dbf + QStringLiteral("MaskObj.dat")), "old template") << where;
                continue;
            }
            // The selection has four lines: the DBF folder with '/', the bases folder with '/',
            // the kind word and the base name.
            EXPECT_EQ(readBytes(d.p.path(QStringLiteral("Localis.txt"))),
                      crlfLines({dbf, d.bases(kind) + QLatin1Char('/'), storageInfo(kind).kindWord, QStringLiteral("Цех 1")}))
                << where;
            EXPECT_EQ(d.p.session.DBFDir, dbf) << where;
            EXPECT_EQ(readBytes(dbf + QStringLiteral("MaskObj.dat")), readBytes(d.p.path(QStringLiteral("NulDBF/MaskObj.dat"))))
                << where;
            EXPECT_EQ(readBytes(d.p.path(storageInfo(kind).memoryFile)), crlfLines({d.root(kind)})) << where;
            // Entering takes no lock and makes no archive: the next start does that.
            EXPECT_EQ(entries(d.bases(kind) + QStringLiteral("/Цех 1")), QStringList{"DBF"}) << where;
        }
    }
}

TEST(BaseEntry, MissingBaseIsCreatedFromTheTemplate)
{
    // The base is chosen by menu item. Item 1 is renamed "Новая" in the local list because "Цех 1"
    // already exists on every drive; items 2 and 3 name bases the drive lacks.
    const struct {
        StorageKind kind;
        int item;
        bool basesFolder; // the drive already has its bases folder
        QString question;
        // Whether the success message ends with a period; only Google items 2 and 3 lack it.
        bool fullStop;
    } cases[] = {
        {StorageKind::Google, 2, false, GoogleMissing, false},
        {StorageKind::Google, 3, true, GoogleMissing, false},
        {StorageKind::Google, 1, true, GoogleMissing, true},
        {StorageKind::DiskO, 2, true, CloudMissing, true},
        {StorageKind::DiskO, 3, false, ShortMissing, true},
        {StorageKind::Local, 1, true, ShortMissing, true},
        {StorageKind::Local, 3, false, ShortMissing, true},
    };
    for (const auto &c : cases) {
        DrivesOfEveryKind d;
        const std::string where = trace(c.kind, c.item);
        const StorageInfo &info = storageInfo(c.kind);
        const QString bases = d.bases(c.kind);
        // Removing the bases folder also removes the shared list, so creation must make both
        // again.
        if (!c.basesFolder)
            QDir(bases).removeRecursively();
        const QString name = c.item == 1 ? QStringLiteral("Новая") : QStringLiteral("Цех %1").arg(c.item);
        if (c.item == 1)
            writeBytes(d.p.path(info.listFile), crlfLines({name, QStringLiteral("Цех 2"), QStringLiteral("Цех 3")}));
        // Read after any rewrite above, because after creation the drive's list is expected to
        // hold exactly these bytes.
        const QByteArray localList = readBytes(d.p.path(info.listFile));
        QFile::remove(d.p.path(info.memoryFile));
        d.p.prompts.answers.push_back(Prompts::Yes);

        const auto outcome = d.run(c.kind, c.item);

        const QString message = QStringLiteral("message: Чистая база\r") + name
            + QStringLiteral("\rсоздана.\rВы можете её переименовать и наполнить приборами") + (c.fullStop ? "." : "");
        EXPECT_EQ(d.p.prompts.log, QStringList({c.question, message})) << where;
        EXPECT_EQ(outcome, BaseEntry::Outcome::Restart) << where;
        const QString folder = bases + QLatin1Char('/') + name;
        // A new base gets a DBF folder filled from the template and an empty Photo folder.
        EXPECT_EQ(entries(folder), QStringList({"DBF", "Photo"})) << where;
        EXPECT_EQ(entries(folder + QStringLiteral("/DBF")), entries(d.p.path(QStringLiteral("NulDBF")))) << where;
        EXPECT_TRUE(entries(folder + QStringLiteral("/Photo")).isEmpty()) << where;
        EXPECT_EQ(readBytes(d.p.path(QStringLiteral("Localis.txt"))),
                  crlfLines({folder + QStringLiteral("/DBF/"), bases + QLatin1Char('/'), info.kindWord, name}))
            << where;
        // The drive's list now names the bases of this installation.
        EXPECT_EQ(readBytes(bases + QLatin1Char('/') + info.listFile), localList) << where;
        // The Google variant leaves its drive memory alone; the others remember the drive.
        EXPECT_EQ(QFileInfo::exists(d.p.path(info.memoryFile)), c.kind != StorageKind::Google) << where;
        // Only DiskO gets the PingDV.txt marker at its root.
        EXPECT_EQ(QFileInfo::exists(d.o + QStringLiteral("PingDV.txt")), c.kind == StorageKind::DiskO) << where;
    }
}

// Answering No to the missing-base question refreshes the names from the drive. Only a drive that
// holds a list restarts, copies that list into the local one and rewrites the memory file.
TEST(BaseEntry, NoFetchesTheNamesAgain)
{
    enum Drive { NoBasesFolder, NoList, WithList };
    const struct {
        StorageKind kind;
        int item;
        Drive drive;
        // Note that the DiskO and Local NoList messages put a '/' after %2 while the Google one
        // does not.
        const char *message; // "%1" the root, "%2" the bases folder
    } cases[] = {
        {StorageKind::Google, 1, NoBasesFolder, "У Вас нет баз на диске %1"},
        {StorageKind::DiskO, 2, NoBasesFolder, "На диске %1 базы не найдены"},
        {StorageKind::Local, 1, NoBasesFolder, "На диске %1 базы не найдены"},
        {StorageKind::Local, 2, NoBasesFolder, "На диске %1 Локальные базы не найдены"},
        {StorageKind::Google, 2, NoList, "В директории %2\r список баз не найден"},
        {StorageKind::DiskO, 3, NoList, "В директории %2/\r список баз не найден"},
        {StorageKind::Local, 3, NoList, "В директории %2/\r список баз не найден"},
        {StorageKind::Google, 3, WithList, "Список баз обновлен"},
        {StorageKind::DiskO, 2, WithList, "Список баз обновлен"},
        {StorageKind::Local, 2, WithList, "Список баз обновлен"},
    };
    for (const auto &c : cases) {
        DrivesOfEveryKind d;
        // The Drive value goes in as its integer, for example " drive 1" for NoList.
        const std::string where = trace(c.kind, c.item) + " drive " + std::to_string(c.drive);
        const StorageInfo &info = storageInfo(c.kind);
        const QString bases = d.bases(c.kind);
        if (c.drive == NoBasesFolder)
            QDir(bases).removeRecursively();
        if (c.drive == NoList)
            QFile::remove(bases + QLatin1Char('/') + info.listFile);
        QFile::remove(d.p.path(info.memoryFile));
        d.p.prompts.answers.push_back(Prompts::No);

        const auto outcome = d.run(c.kind, c.item);

        // Exactly two entries are expected: the missing-base question and the result message.
        ASSERT_EQ(d.p.prompts.log.size(), 2) << where;
        EXPECT_EQ(d.p.prompts.log[1], QStringLiteral("message: ")
                                          + QString::fromUtf8(c.message).replace(QStringLiteral("%1"), d.root(c.kind))
                                                .replace(QStringLiteral("%2"), bases))
            << where;
        const bool updated = c.drive == WithList;
        EXPECT_EQ(outcome == BaseEntry::Outcome::Restart, updated) << where;
        // Without a list on the drive, the local list keeps the fixture's names.
        EXPECT_EQ(readBytes(d.p.path(info.listFile)), updated ? d.sharedNames : d.names) << where;
        EXPECT_EQ(QFileInfo::exists(d.p.path(info.memoryFile)), updated) << where;
        // A refresh selects nothing and creates nothing.
        EXPECT_FALSE(QFileInfo::exists(d.p.path(QStringLiteral("Localis.txt")))) << where;
        // A refresh never creates the bases folder it did not find.
        EXPECT_EQ(QFileInfo::exists(bases), c.drive != NoBasesFolder) << where;
    }
}

// Rows without a message remember the kind's own drive and cancel the question. Rows with a
// message remember a drive of another kind, which is refused with that message as the only log
// entry. Either way the outcome is Stay and the tree is unchanged.
TEST(BaseEntry, CancelAndRefusedDrivesChangeNothing)
{
    const struct {
        StorageKind kind;
        const char *remembered; // under drives/
        const char *message;    // null for the cancelled question; "%1" the root
    } cases[] = {
        {StorageKind::Google, "G/", nullptr},
        {StorageKind::DiskO, "O/", nullptr},
        {StorageKind::Local, "C/", nullptr},
        {StorageKind::Google, "C/", "Диск %1 не \"Гугл Диск\"\rили облачный сервис не запущен."},
        {StorageKind::DiskO, "C/", "Диск %1 не Диск-О"},
        {StorageKind::Local, "O/", "Диск %1не локальный диск"},
        {StorageKind::Local, "G/", "Диск %1не локальный диск"},
    };
    for (const auto &c : cases) {
        DrivesOfEveryKind d;
        // Only the session memory is redirected; the memory file still names the kind's own root.
        const QString root = d.p.path(QStringLiteral("drives/")) + QString::fromLatin1(c.remembered);
        BaseSelection::driveMemory(d.p.session, c.kind) = root;
        d.p.prompts.answers.push_back(Prompts::Cancel);
        // The snapshot is taken after the setup, so only changes made by run count.
        const auto before = snapshotWithFolders(d.p.dir());

        const auto outcome = d.run(c.kind, 2);

        const std::string where = trace(c.kind, 2) + ' ' + c.remembered;
        EXPECT_EQ(outcome, BaseEntry::Outcome::Stay) << where;
        EXPECT_EQ(snapshotWithFolders(d.p.dir()), before) << where;
        // One entry: either the cancelled question or the refusal, never both.
        ASSERT_EQ(d.p.prompts.log.size(), 1) << where;
        if (c.message)
            EXPECT_EQ(d.p.prompts.log[0], QStringLiteral("message: ") + QString::fromUtf8(c.message).arg(root)) << where;
        else
            EXPECT_TRUE(d.p.prompts.log[0].startsWith(QStringLiteral("ask: Дравелин мульти | "))) << where;
    }
}

// With the DiskO root gone, both answers end in Stay with the "not running" message after the
// question. The root is not recreated, and M_BaseList.txt keeps the fixture's names.
TEST(BaseEntry, DiskOThatDoesNotTakeTheMarkerIsNotRunning)
{
    for (Prompts::Button answer : {Prompts::Yes, Prompts::No}) {
        DrivesOfEveryKind d;
        // The cloud drive is not mounted: its root is not there at all.
        QDir(d.o).removeRecursively();
        d.p.prompts.answers.push_back(answer);
        EXPECT_EQ(d.run(StorageKind::DiskO, 1), BaseEntry::Outcome::Stay);
        EXPECT_EQ(d.p.prompts.log, QStringList({CloudMissing, QStringLiteral("message: Облачный сервис не запущен")}));
        EXPECT_FALSE(QFileInfo::exists(d.o));
        EXPECT_EQ(readBytes(d.p.path(QStringLiteral("M_BaseList.txt"))), d.names);
        EXPECT_FALSE(QFileInfo::exists(d.p.path(QStringLiteral("Localis.txt"))));
    }
}

// Each fault is set up on Local item 2 and answered Yes. The run must stay, end with an error,
// show no success message and leave the tree exactly as snapshotted.
TEST(BaseEntry, UnusableNamesAndFailedCopiesAreReported)
{
    enum Fault { EmptyLine, FolderName, TemplateMissing, TemplateMissingOnAFreshDrive, FileInTheWay };
    for (Fault fault : {EmptyLine, FolderName, TemplateMissing, TemplateMissingOnAFreshDrive, FileInTheWay}) {
        DrivesOfEveryKind d;
        const std::string where = "fault " + std::to_string(fault);
        const QString bases = d.bases(StorageKind::Local);
        switch (fault) {
        case EmptyLine:
            // The list's second line is empty, so item 2 names no base.
            writeBytes(d.p.path(QStringLiteral("L_BaseList.txt")), crlfLines({QStringLiteral("Цех 1"), QString()}));
            break;
        case FolderName:
            // A name that leads out of the bases folder.
            writeBytes(d.p.path(QStringLiteral("L_BaseList.txt")), crlfLines({QStringLiteral("Цех 1"), QStringLiteral("../Цех 1")}));
            break;
        case TemplateMissing:
            QDir(d.p.path(QStringLiteral("NulDBF"))).removeRecursively();
            break;
        // Here the bases folder that creation would make must be gone again afterwards, since the
        // snapshot lacks it.
        case TemplateMissingOnAFreshDrive: // the bases folder made for the base goes with it
            QDir(d.p.path(QStringLiteral("NulDBF"))).removeRecursively();
            QDir(bases).removeRecursively();
            break;
        case FileInTheWay:
            // A plain file sits where the base folder would go.
            writeBytes(bases + QStringLiteral("/Цех 2"), "not a folder");
            break;
        }
        d.p.prompts.answers.push_back(Prompts::Yes);
        // Taken after the fault is set up, so that setup is not counted as a change.
        const auto before = snapshotWithFolders(d.p.dir());

        EXPECT_EQ(d.run(StorageKind::Local, 2), BaseEntry::Outcome::Stay) << where;

        ASSERT_FALSE(d.p.prompts.log.isEmpty()) << where;
        EXPECT_TRUE(d.p.prompts.log.last().startsWith(QStringLiteral("error: "))) << where;
        EXPECT_EQ(d.p.prompts.log.filter(QStringLiteral("Чистая база")).size(), 0) << where;
        // Nothing is selected, and a half-made base is not left behind.
        EXPECT_EQ(snapshotWithFolders(d.p.dir()), before) << where;
    }
}

// The object template of the entered base is replaced whole or not at all: a write that fails
// (or a run killed on the way) leaves the old one.
TEST(BaseEntry, ObjectTemplateThatCannotBeWrittenKeepsTheOldOne)
{
    DrivesOfEveryKind d;
    const QString maskObj = d.bases(StorageKind::Local) + QStringLiteral("/Цех 1/DBF/MaskObj.dat");
    writeBytes(maskObj, "old template");
    d.p.prompts.answers.push_back(Prompts::Yes);
    {
        // The failing save exists only inside this block; entering still restarts despite it, and
        // the check after the block reads the file without it.
        FailingSave fullDisk(QStringLiteral("MaskObj.dat"));
        EXPECT_EQ(d.run(StorageKind::Local, 1), BaseEntry::Outcome::Restart);
    }
    EXPECT_EQ(readBytes(maskObj), "old template");
    // Two entries: the existing-base question, then the error, which names the template and the
    // full-disk reason.
    ASSERT_EQ(d.p.prompts.log.size(), 2);
    EXPECT_TRUE(d.p.prompts.log[1].startsWith(QStringLiteral("error: Не удалось обновить шаблон объекта ")))
        << d.p.prompts.log[1].toStdString();
    EXPECT_TRUE(d.p.prompts.log[1].contains(QStringLiteral("Недостаточно места на диске")))
        << d.p.prompts.log[1].toStdString();
}

TEST(BaseEntry, ReaderModeWritesNothingIntoTheEnteredBase)
{
    DrivesOfEveryKind d;
    // In a read-only run, entering still writes the selection and restarts, but the template
    // inside the base keeps its bytes.
    d.p.session.readOnlyRun = true;
    const QString maskObj = d.bases(StorageKind::Local) + QStringLiteral("/Цех 1/DBF/MaskObj.dat");
    writeBytes(maskObj, "old template");
    d.p.prompts.answers.push_back(Prompts::Yes);
    EXPECT_EQ(d.run(StorageKind::Local, 1), BaseEntry::Outcome::Restart);
    EXPECT_EQ(readBytes(maskObj), "old template");
    EXPECT_TRUE(QFileInfo::exists(d.p.path(QStringLiteral("Localis.txt"))));
}

TEST(BaseEntry, ListWithUnusableNameIsNotShared)
{
    DrivesOfEveryKind d;
    const QString bases = d.bases(StorageKind::Local);
    // Item 1 "Новая" is missing from the drive and gets created, while the third name cannot be
    // used as a folder.
    writeBytes(d.p.path(QStringLiteral("L_BaseList.txt")),
               crlfLines({QStringLiteral("Новая"), QStringLiteral("Цех 2"), QStringLiteral("../Цех 1")}));
    d.p.prompts.answers.push_back(Prompts::Yes);
    EXPECT_EQ(d.run(StorageKind::Local, 1), BaseEntry::Outcome::Restart);
    EXPECT_TRUE(QFileInfo(bases + QStringLiteral("/Новая/DBF")).isDir());
    // The drive's list keeps the fixture's bytes because the local list holds an unusable name.
    EXPECT_EQ(readBytes(bases + QStringLiteral("/L_BaseList.txt")), d.sharedNames);
    // The log runs question, list error, then success message, so the list is rejected before the
    // base is announced.
    ASSERT_EQ(d.p.prompts.log.size(), 3);
    EXPECT_TRUE(d.p.prompts.log[1].startsWith(QStringLiteral("error: Список баз ")));
    EXPECT_TRUE(d.p.prompts.log[2].startsWith(QStringLiteral("message: Чистая база")));
}

TEST(BaseEntry, BaseItemsOfTheMenuEnterTheirBases)
{
    const struct {
        const char *item;
        StorageKind kind;
    } items[] = {{"GD1", StorageKind::Google}, {"MD1", StorageKind::DiskO}, {"LD1", StorageKind::Local}};
    for (const auto &i : items) {
        DrivesOfEveryKind d;
        Form1 w(d.p.session);
        w.FormCreate();
        // Prompts shown by FormCreate are cleared, so only the prompts from the action remain.
        d.p.prompts.log.clear();
        d.p.prompts.answers.push_back(Prompts::Yes);
        w.findChild<QAction *>(QString::fromLatin1(i.item))->trigger();
        EXPECT_EQ(d.p.prompts.log, QStringList{Exists.arg(QStringLiteral("Цех 1"))}) << i.item;
        // One start recorded by the launcher is the restart that follows entering.
        EXPECT_EQ(d.p.launcher.started.size(), 1) << i.item;
        // Index 2 is the third selection line, the kind word.
        EXPECT_EQ(fileLines(d.p.path(QStringLiteral("Localis.txt"))).value(2), storageInfo(i.kind).kindWord) << i.item;
    }
}

TEST(BaseEntry, SelectionThatCannotBeWrittenIsReportedWithoutRestart)
{
    // Item 1 names an existing base (entering), item 2 a missing one (creating).
    for (int item : {1, 2}) {
        DrivesOfEveryKind d;
        // mkpath makes Localis.txt itself a folder.
        QDir().mkpath(d.p.path(QStringLiteral("Localis.txt/x"))); // a folder in the way of the selection
        d.p.prompts.answers.push_back(Prompts::Yes);
        // Item 1 enters and item 2 creates; both must stay rather than restart when the selection
        // cannot be written.
        EXPECT_EQ(d.run(StorageKind::Local, item), BaseEntry::Outcome::Stay) << item;
        EXPECT_TRUE(d.p.prompts.log.last().startsWith(QStringLiteral("error: "))) << item;
        EXPECT_EQ(d.p.prompts.log.filter(QStringLiteral("Чистая база")).size(), 0) << item;
    }
}

TEST(BaseEntry, DriveTheUserCannotWriteIsRefusedBeforeAnythingIsMade)
{
    for (StorageKind kind : AllStorageKinds) {
        DrivesOfEveryKind d;
        // Only the bases folder is marked as not writable; item 2 names a missing base, so the run
        // reaches the creation question first.
        d.p.drives.readOnly.append(d.bases(kind));
        d.p.prompts.answers.push_back(Prompts::Yes);
        const auto before = snapshotWithFolders(d.p.dir());

        EXPECT_EQ(d.run(kind, 2), BaseEntry::Outcome::Stay) << trace(kind, 2);
        // Two entries: the question, then the refusal naming the folder.
        ASSERT_EQ(d.p.prompts.log.size(), 2) << trace(kind, 2);
        EXPECT_EQ(d.p.prompts.log[1], QStringLiteral("message: Папка ") + d.bases(kind)
                                          + QStringLiteral(" закрыта для записи:\rпользователь ivanov не может создавать в ней папки.\r"
                                                           "Выберите домашнюю папку или подключённый диск, на который можно записывать."))
            << trace(kind, 2);
        // The Disk-O marker is the one file written before the question of creating is answered.
        auto after = snapshotWithFolders(d.p.dir());
        // For kinds that write no marker the key is absent and removing it does nothing, so one
        // line serves every kind.
        after.remove(d.root(kind) + QStringLiteral("PingDV.txt"));
        EXPECT_EQ(after, before) << trace(kind, 2);
    }
}

// The base names come from a list others write, and the bases folder of a shared drive may be
// replaced by a link: a link on the way that the program does not follow, or one in the base's own
// place, is named before anything is made or entered, and nothing appears behind it.
TEST(BaseEntry, LinkOnTheWayToTheBaseIsNamedAndNothingIsMade)
{
    const struct {
        const char *what;
        // A path that contains '/' replaces the base "Цех 2" itself; otherwise the whole bases
        // folder is replaced.
        const char *link; // under the local drive
        bool othersLink;
        mode_t driveMode;
    } cases[] = {
        {"bases folder replaced by another user's link", "Dravelin Bases", true, 0755},
        {"bases folder replaced by a link in a drive everyone can write", "Dravelin Bases", false, 0777},
        {"the user's own link in the base's place", "Dravelin Bases/Цех 2", false, 0755},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the other-user row is skipped rather than failed.
        if (c.othersLink && ::geteuid() != 0)
            continue; // only root can give a link to another user
        DrivesOfEveryKind d;
        const QString home = d.p.path(QStringLiteral("home"));
        // A base-like folder behind the link, so the snapshot of home shows whether anything was
        // written through it.
        FileOps::CopyFiles(d.p.path(QStringLiteral("NulDBF/*")), home + QStringLiteral("/Цех 2/DBF"));
        const QString link = d.c + QString::fromUtf8(c.link);
        // Clears the real folder first, since a link cannot be made over an existing folder.
        QDir(link).removeRecursively();
        // The link target is home/Цех 2 for the base-place row and home for the bases-folder rows.
        ASSERT_TRUE(QFile::link(QString::fromUtf8(c.link).contains(QLatin1Char('/')) ? home + QStringLiteral("/Цех 2") : home, link));
        if (c.othersLink) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, gid_t(-1)), 0);
        }
        ::chmod(QFile::encodeName(d.c).constData(), c.driveMode);
        const auto before = snapshotWithFolders(home);
        const QString folder = d.bases(StorageKind::Local) + QStringLiteral("/Цех 2");
        d.p.prompts.answers.push_back(Prompts::Yes);

        EXPECT_EQ(d.run(StorageKind::Local, 2), BaseEntry::Outcome::Stay);

        const QString named = QStringLiteral("вместо папки %1 стоит символическая ссылка").arg(link);
        // A single entry: the link is reported before any question is asked.
        ASSERT_EQ(d.p.prompts.log.size(), 1) << d.p.prompts.log.join('\n').toStdString();
        EXPECT_TRUE(d.p.prompts.log[0].startsWith(QStringLiteral("error: База %1 не открыта: %2").arg(folder, named)))
            << d.p.prompts.log[0].toStdString();
        EXPECT_EQ(snapshotWithFolders(home), before);
        EXPECT_FALSE(QFileInfo::exists(d.p.path(QStringLiteral("Localis.txt"))));
        // The check of a place for new folders names the link as well.
        const Error refused = DriveCommand(d.p.session).checkWritable(folder);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(named)) << refused->toStdString();
    }
}
