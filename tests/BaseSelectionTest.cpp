/*
 * Checks how the drive command and the base-selection functions read, copy and refuse base lists,
 * using a temporary program folder whose drives, prompts and clock are scripted. Each DriveCommand
 * test builds a fresh Machine, queues in prompts.folders the folder the picker will return, and
 * calls run for one storage kind. It then compares the prompt log, the Outcome, and the memory and
 * list files left beside the program. The BaseSelection tests call the static reading, checking
 * and refreshing functions directly on a Session and check the folders, captions and lists they
 * derive. Every table case starts from a new temporary program, so no file written by one case is
 * seen by the next.
 */
#include "TestSupport.h"

#include "BaseSelection.h"
#include "DriveCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Every run of the drive command logs this folder prompt first, so each expected log begins with
// it, even for a cancelled pick.
const QString Pick = QStringLiteral("folder: Выделите диск и нажмите OK");

// A machine with drives of every kind under <program>/drives:
//   C  local, with a list of bases      D  local, no bases folder
//   E  local, bases folder without list O  Disk-O, with a list
//   H  a Google Drive disk mounted as a drive, no bases folder
//   G  a Google Drive folder (not a drive), with a list
//   GE a Google Drive folder whose bases folder has no list
struct Machine
{
    // Declared before drives on purpose: members are built in declaration order, and the
    // initialiser of drives already calls p.path.
    TempProgram p;
    QString drives = p.path(QStringLiteral("drives/"));
    QByteArray localList = crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Цех 2"), QStringLiteral("Склад")});
    // The two empty names are part of the list, and the Updated DiskO case expects exactly these
    // bytes copied, blanks included.
    QByteArray diskOList = crlfLines({QStringLiteral("Общая"), QString(), QString()});
    QByteArray googleList = crlfLines({QStringLiteral("Гугл-1"), QStringLiteral("Гугл-2"), QStringLiteral("Гугл-3")});

    Machine()
    {
        writeBytes(drives + QStringLiteral("C/Dravelin Bases/L_BaseList.txt"), localList);
        QDir().mkpath(drives + QStringLiteral("C/Data"));
        QDir().mkpath(drives + QStringLiteral("D"));
        QDir().mkpath(drives + QStringLiteral("E/Dravelin Bases"));
        writeBytes(drives + QStringLiteral("O/Dravelin Bases/M_BaseList.txt"), diskOList);
        QDir().mkpath(drives + QStringLiteral("O/sub"));
        QDir().mkpath(drives + QStringLiteral("H/Мой диск"));
        writeBytes(drives + QStringLiteral("G/Мой диск/Dravelin Bases/G_BaseList.txt"), googleList);
        QDir().mkpath(drives + QStringLiteral("GE/Мой диск/Dravelin Bases"));
        // Only C, D, E, O and H are registered as drives; G and GE stay plain folders under
        // drives/, while H is a registered drive that holds only its Google folder and no bases
        // folder.
        for (const char *d : {"C", "D", "E", "O", "H"})
            p.drives.list.append(drives + QString::fromLatin1(d));
    }
};

// The default base-name list as CRLF bytes; it is the list a drive that is accepted without a
// bases folder is expected to leave beside the program.
QByteArray defaults()
{
    return crlfLines(BaseSelection::defaultNames());
}

} // namespace

TEST(DriveCommand, EachKindAcceptsOnlyItsDrives)
{
    // Updated and NoBases both accept the pick and end in a restart; only Refused leaves the
    // program as it was.
    enum What { Updated, NoBases, Refused };
    struct Case {
        StorageKind kind;
        const char *picked; // under drives/, or empty for a cancelled pick
        What what;
        const char *message; // "%1" is the drives folder
    };
    // An empty picked entry queues no folder, so the picker behaves as cancelled and only the
    // folder prompt is logged (message nullptr).
    const Case cases[] = {
        {StorageKind::Local, "C", Updated, "Список баз обновлен"},
        {StorageKind::Local, "D", NoBases, "На диске %1D/ базы не найдены"},
        {StorageKind::Local, "E", Refused, "В директории %1E/Dravelin Bases/\r Список баз не найден"},
        {StorageKind::Local, "O", Refused, "Диск %1O/ не локальный диск"},
        {StorageKind::Local, "H", Refused, "Диск %1H/ не локальный диск"},
        {StorageKind::Local, "C/Data", Refused, "Нужно выбрать диск"},
        {StorageKind::Local, "", Refused, nullptr},
        {StorageKind::DiskO, "O", Updated, "Список баз обновлен"},
        {StorageKind::DiskO, "C", Refused, "Диск %1C/ не Диск-О"},
        {StorageKind::DiskO, "O/sub", Refused, "Нужно выбрать диск"},
        {StorageKind::DiskO, "", Refused, nullptr},
        {StorageKind::Google, "G", Updated, "Список баз обновлен"},
        {StorageKind::Google, "H", NoBases, "На Гугл диске базы не найдены"},
        {StorageKind::Google, "GE", Refused, "В директории %1GE/Мой диск/Dravelin Bases\rСписок баз не найден"},
        {StorageKind::Google, "C", Refused, "Диск %1C/ не \"Гугл Диск\"\rили облачный сервис не запущен."},
        {StorageKind::Google, "O", Refused, "Диск %1O/ не \"Гугл Диск\"\rили облачный сервис не запущен."},
        {StorageKind::Google, "", Refused, nullptr},
    };
    for (const Case &c : cases) {
        Machine m;
        const QString picked = QString::fromUtf8(c.picked);
        // Prefixes every failure with the kind and the pick, since one loop runs all seventeen
        // cases.
        const QString trace = storageInfo(c.kind).kindWord + QLatin1Char(' ') + picked;
        if (!picked.isEmpty())
            m.p.prompts.folders.push_back(m.drives + picked);
        // A fresh DriveCommand per case; the outcome is read together with the files it left.
        const auto outcome = DriveCommand(m.p.session).run(c.kind);

        QStringList expectedLog{Pick};
        if (c.message)
            expectedLog.append(QStringLiteral("message: ") + QString::fromUtf8(c.message).replace(QStringLiteral("%1"), m.drives));
        EXPECT_EQ(m.p.prompts.log, expectedLog) << trace.toStdString();
        EXPECT_EQ(outcome == DriveCommand::Outcome::Restart, c.what != Refused) << trace.toStdString();

        const QString memory = m.p.path(storageInfo(c.kind).memoryFile);
        const QString list = m.p.path(storageInfo(c.kind).listFile);
        // A refused pick must write neither the kind's drive memory nor its local list copy.
        if (c.what == Refused) {
            EXPECT_FALSE(QFileInfo::exists(memory)) << trace.toStdString();
            EXPECT_FALSE(QFileInfo::exists(list)) << trace.toStdString();
            continue;
        }
        // The memory holds one CRLF line, the picked path with a slash added, e.g. "<drives>C/".
        EXPECT_EQ(readBytes(memory), crlfLines({m.drives + picked + QLatin1Char('/')})) << trace.toStdString();
        const QByteArray shared = c.kind == StorageKind::Local ? m.localList
                                  : c.kind == StorageKind::DiskO ? m.diskOList
                                                                 : m.googleList;
        // A drive with a list must have it copied byte for byte; a drive with no bases folder (D
        // for Local, H for Google) gets the default names instead.
        EXPECT_EQ(readBytes(list), c.what == Updated ? shared : defaults()) << trace.toStdString();
        // The other kinds' files are not touched.
        for (StorageKind other : AllStorageKinds) {
            if (other != c.kind) {
                EXPECT_FALSE(QFileInfo::exists(m.p.path(storageInfo(other).memoryFile))) << trace.toStdString();
            }
        }
    }
    // No bases folder is made on a drive without one.
    Machine m;
    m.p.prompts.folders.push_back(m.drives + QStringLiteral("D"));
    DriveCommand(m.p.session).run(StorageKind::Local);
    EXPECT_FALSE(QFileInfo::exists(m.drives + QStringLiteral("D/Dravelin Bases")));
}

TEST(DriveCommand, LocalDriveIsTheHomeFolderOrAMountTheUserCanWrite)
{
    enum What { Updated, NoBases, Refused };
    struct Case {
        const char *picked; // under drives/
        const char *readOnly; // a folder the user may not write to, or null
        What what;
        const char *message; // "%1" is the drives folder; null for none
    };
    const Case cases[] = {
        {"home", nullptr, NoBases, "На диске %1home/ базы не найдены"},
        {"C", nullptr, Updated, "Список баз обновлен"},
        {"D", "D", Refused, "Папка %1D закрыта для записи:\rпользователь ivanov не может создавать в ней папки.\r"
                            "Выберите домашнюю папку или подключённый диск, на который можно записывать."},
        {"home", "home", Refused, "Папка %1home закрыта для записи:\rпользователь ivanov не может создавать в ней папки.\r"
                                  "Выберите домашнюю папку или подключённый диск, на который можно записывать."},
        // A drive that already holds its bases folder is still refused when nothing can be written.
        {"C", "C", Refused, "Папка %1C закрыта для записи:\rпользователь ivanov не может создавать в ней папки.\r"
                            "Выберите домашнюю папку или подключённый диск, на который можно записывать."},
        {"home/Документы", nullptr, Refused, "Нужно выбрать диск"},
    };
    for (const Case &c : cases) {
        Machine m;
        // A subfolder of home exists so that picking a folder inside the home folder can be
        // refused with "Нужно выбрать диск".
        QDir().mkpath(m.drives + QStringLiteral("home/Документы"));
        // The home folder is not in the drive list, yet the first case expects it accepted as a
        // Local drive (NoBases).
        m.p.drives.homeFolder = m.drives + QStringLiteral("home");
        // Marks one folder as not writable for the user; a drive that already has a list (C) is
        // still refused then.
        if (c.readOnly)
            m.p.drives.readOnly.append(m.drives + QString::fromUtf8(c.readOnly));
        const QString picked = QString::fromUtf8(c.picked);
        m.p.prompts.folders.push_back(m.drives + picked);
        const auto outcome = DriveCommand(m.p.session).run(StorageKind::Local);
        // Each case logs exactly two entries: the folder prompt and one message.
        EXPECT_EQ(m.p.prompts.log, QStringList({Pick, QStringLiteral("message: ")
                                                          + QString::fromUtf8(c.message).replace(QStringLiteral("%1"), m.drives)}))
            << picked.toStdString();
        EXPECT_EQ(outcome == DriveCommand::Outcome::Restart, c.what != Refused) << picked.toStdString();
        // WorkDL.txt beside the program is expected only for accepted picks.
        EXPECT_EQ(QFileInfo::exists(m.p.path(QStringLiteral("WorkDL.txt"))), c.what != Refused) << picked.toStdString();
        // Nothing is made on the drive by the drive command.
        EXPECT_FALSE(QFileInfo::exists(m.drives + QStringLiteral("home/Dravelin Bases"))) << picked.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m.drives + QStringLiteral("D/Dravelin Bases"))) << picked.toStdString();
    }
}

TEST(DriveCommand, DriveDialogOpensAtHomeWithTheWritableMountsBeside)
{
    Machine m;
    m.p.drives.homeFolder = QStringLiteral("/home/ivanov");
    // Seven mounts of a typical system, one of them read-only below.
    m.p.drives.list = {QStringLiteral("/"), QStringLiteral("/boot/efi"), QStringLiteral("/run/user/1000"),
                       QStringLiteral("/media/ivanov/ФЛЕШКА"), QStringLiteral("/run/media/ivanov/USB"),
                       QStringLiteral("/mnt/archive"), QStringLiteral("/srv/data")};
    m.p.drives.readOnly = {QStringLiteral("/mnt/archive")};
    // No folder is queued, so each run is a cancelled pick and only records how the dialog was
    // opened.
    for (StorageKind kind : AllStorageKinds) {
        DriveCommand(m.p.session).run(kind);
        EXPECT_EQ(m.p.prompts.driveStart, QStringLiteral("/home/ivanov"));
        // Of the seven mounts only /media/..., /run/media/... and /srv/data follow the home
        // folder; "/", /boot/efi, /run/user/1000 and the read-only /mnt/archive are expected to be
        // left out.
        EXPECT_EQ(m.p.prompts.drivePlaces,
                  QStringList({QStringLiteral("/home/ivanov"), QStringLiteral("/media/ivanov/ФЛЕШКА"),
                               QStringLiteral("/run/media/ivanov/USB"), QStringLiteral("/srv/data")}));
    }
    // One folder prompt per storage kind, and no message, since every pick was cancelled.
    EXPECT_EQ(m.p.prompts.log, QStringList({Pick, Pick, Pick}));
}

TEST(DriveCommand, ListWithUnusableNameIsRefused)
{
    Machine m;
    // Seeds the local copy so the test can show that a refused list leaves it untouched.
    writeBytes(m.p.path(QStringLiteral("L_BaseList.txt")), defaults());
    writeBytes(m.drives + QStringLiteral("C/Dravelin Bases/L_BaseList.txt"),
               crlfLines({QStringLiteral("Цех 1"), QStringLiteral("../Чужая"), QStringLiteral("Склад")}));
    m.p.prompts.folders.push_back(m.drives + QStringLiteral("C"));
    EXPECT_EQ(DriveCommand(m.p.session).run(StorageKind::Local), DriveCommand::Outcome::Stay);
    // The folder prompt and then one error that quotes the bad name.
    ASSERT_EQ(m.p.prompts.log.size(), 2);
    EXPECT_TRUE(m.p.prompts.log[1].startsWith(QStringLiteral("error: Список баз ")));
    EXPECT_TRUE(m.p.prompts.log[1].contains(QStringLiteral("\"../Чужая\"")));
    EXPECT_EQ(readBytes(m.p.path(QStringLiteral("L_BaseList.txt"))), defaults());
    // The refused list also leaves no drive memory behind.
    EXPECT_FALSE(QFileInfo::exists(m.p.path(QStringLiteral("WorkDL.txt"))));
}

TEST(DriveCommand, FailedWritesAreReportedWithoutSuccessOrRestart)
{
    struct Case {
        const char *picked;
        const char *blocked; // a folder in the way of this file beside the program
    };
    // Both files are blocked in turn, once for a drive with a list (C) and once for one without
    // (D).
    for (const Case c : {Case{"C", "L_BaseList.txt"}, Case{"C", "WorkDL.txt"}, Case{"D", "WorkDL.txt"},
                         Case{"D", "L_BaseList.txt"}}) {
        Machine m;
        // A folder at the file's own path makes writing that file fail.
        QDir().mkpath(m.p.path(QString::fromLatin1(c.blocked)));
        m.p.prompts.folders.push_back(m.drives + QString::fromLatin1(c.picked));
        const auto outcome = DriveCommand(m.p.session).run(StorageKind::Local);
        const QString trace = QString::fromLatin1(c.picked) + QLatin1Char(' ') + QString::fromLatin1(c.blocked);
        EXPECT_EQ(outcome, DriveCommand::Outcome::Stay) << trace.toStdString();
        EXPECT_TRUE(m.p.prompts.log.last().startsWith(QStringLiteral("error: "))) << trace.toStdString();
        // After a failed write the success message must not appear, even if the other file was
        // written.
        EXPECT_FALSE(m.p.prompts.log.contains(QStringLiteral("message: Список баз обновлен"))) << trace.toStdString();
    }
}

TEST(BaseSelection, BaseNamesThatCannotBeFolders)
{
    const struct {
        const char *name;
        bool ok;
    } cases[] = {{"Новая база-1", true}, {"", true},       {"Цех №2 (КИП)", true}, {"a.b", true},
                 {"..", false},          {".", false},     {"../Чужая", false},     {"a/b", false},
                 {"a\\b", false},        {"C:", false},    {"x*", false},           {"x?", false},
                 {"\"x\"", false},       {"<x>", false},   {"x|y", false},          {"Цех 1..3", true},
                 {"tab\there", false},  {"del\x7f", false},   {"...", true},
                 {"..a", true}};
    for (const auto &c : cases)
        EXPECT_EQ(!BaseSelection::checkBaseName(QString::fromUtf8(c.name)).has_value(), c.ok) << c.name;
}

TEST(BaseSelection, FirstStartReadsNothing)
{
    TempProgram p;
    // A leftover value set before anything is read.
    p.session.WorkDriveL = QStringLiteral("stale");
    // readDriveMemories returns a list of errors; with no memory files beside the program there
    // are none.
    ASSERT_TRUE(BaseSelection::readDriveMemories(p.session).isEmpty());
    // read returns an Error, which is falsy when reading succeeded, even with no selection file
    // present.
    ASSERT_FALSE(BaseSelection::read(p.session));
    for (StorageKind kind : AllStorageKinds) {
        EXPECT_TRUE(BaseSelection::driveMemory(p.session, kind).isEmpty());
        EXPECT_TRUE(BaseSelection::localList(p.session, kind).isMissing());
    }
    // An empty drive memory gives the "no drive chosen" caption.
    EXPECT_EQ(BaseSelection::driveCommandCaption(p.session.WorkDriveG), QStringLiteral("Диск не выбран"));
    EXPECT_FALSE(p.session.baseSelected());
    // With no selection, the data folder falls back to DBF/ beside the program.
    EXPECT_EQ(p.session.DBFDir, p.dir() + QStringLiteral("DBF/"));
    EXPECT_TRUE(p.session.BaseDir.isEmpty());
    // With no base selected there is nothing to refresh, and the refresh reports no error.
    EXPECT_FALSE(BaseSelection::refreshLocalLists(p.session));
}

TEST(BaseSelection, SelectionDrivesAndLists)
{
    TempProgram p;
    // The DiskO memory file holds the drive path with a trailing slash.
    writeBytes(p.path(QStringLiteral("WorkDM.txt")), crlfLines({QStringLiteral("/mnt/O/")}));
    ASSERT_TRUE(BaseSelection::readDriveMemories(p.session).isEmpty());
    EXPECT_EQ(p.session.WorkDriveM, QStringLiteral("/mnt/O/"));
    // A known drive gives a caption of the form "Диск <path>   Сменить диск\Обновить список баз".
    EXPECT_EQ(BaseSelection::driveCommandCaption(p.session.WorkDriveM),
              QStringLiteral("Диск /mnt/O/   Сменить диск\\Обновить список баз"));

    // Only line 1: the data folder is that line and there is no base folder.
    writeBytes(p.path(QStringLiteral("Localis.txt")), crlfLines({QStringLiteral("/data/DBF/")}));
    // A selection file with only its first line sets the data folder and leaves the base folder
    // empty.
    ASSERT_FALSE(BaseSelection::read(p.session));
    EXPECT_EQ(p.session.DBFDir, QStringLiteral("/data/DBF/"));
    EXPECT_TRUE(p.session.BaseDir.isEmpty());

    // A selected base: its bases folder's list replaces the local copy; other kinds stay.
    const QString dbf = p.makeBase(QStringLiteral("Цех 1"), BaseSelection::KindDiskO);
    const QByteArray shared = crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Цех 2"), QString()});
    // The list inside the bases folder; a successful read copies it over M_BaseList.txt beside the
    // program.
    writeBytes(p.path(QStringLiteral("Bases/M_BaseList.txt")), shared);
    // The Local copy is set to defaults to show that a refresh for a DiskO base leaves it alone.
    writeBytes(p.path(QStringLiteral("L_BaseList.txt")), defaults());
    ASSERT_FALSE(BaseSelection::read(p.session));
    EXPECT_EQ(p.session.DBFDir, dbf);
    EXPECT_EQ(p.session.BaseDir, p.path(QStringLiteral("Bases/Цех 1/")));
    // refreshLocalLists returns no error here, and afterwards the DiskO copy equals the shared
    // list, blank line kept.
    EXPECT_FALSE(BaseSelection::refreshLocalLists(p.session));
    EXPECT_EQ(readBytes(p.path(QStringLiteral("M_BaseList.txt"))), shared);
    EXPECT_EQ(BaseSelection::localList(p.session, StorageKind::DiskO).lines(), QStringList({"Цех 1", "Цех 2", ""}));
    EXPECT_EQ(BaseSelection::localList(p.session, StorageKind::Local).lines(), BaseSelection::defaultNames());
    // The selected base's kind maps to image 2, the same value as "Диск-О" in the table below.
    EXPECT_EQ(BaseSelection::kindImage(p.session.LocKind), 2);

    // A copy that cannot be made is reported.
    QDir().mkpath(p.path(QStringLiteral("G_BaseList.txt")));
    writeBytes(p.path(QStringLiteral("Bases/G_BaseList.txt")), shared);
    const Error e = BaseSelection::refreshLocalLists(p.session);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->contains(QStringLiteral("G_BaseList.txt")));
}

TEST(BaseSelection, KindImageAndOfflineLocalBase)
{
    const struct {
        const char *kind;
        const char *ip;
        int image;
        bool offlineLocal;
    } cases[] = {{"", "127.0.0.1", 0, false},          {"Локальная", "127.0.0.1", 0, true},
                 {"Локальная", "10.0.0.5", 0, false},  {"Гугл диск", "127.0.0.1", 1, false},
                 {"Диск-О", "127.0.0.1", 2, false}};
    for (const auto &c : cases) {
        Session s;
        s.LocKind = QString::fromUtf8(c.kind);
        s.CurrentIP = QString::fromLatin1(c.ip);
        EXPECT_EQ(BaseSelection::kindImage(s.LocKind), c.image) << c.kind;
        EXPECT_EQ(BaseSelection::offlineWithLocalBase(s), c.offlineLocal) << c.kind << ' ' << c.ip;
    }
}

// A base that the start refuses is named by its own path, whatever stood in the way; the run goes
// on without a base and the selection stays for a later start.
TEST(BaseSelection, BaseRefusedAtTheStartIsNamedByItsPath)
{
    const struct {
        const char *what;
        const char *planted; // under the bases folder
        bool link;           // a link to a folder outside, else a file
        const char *reason;  // %1 the planted path
    } cases[] = {
        {"a link in the place of the base", "Test", true,
         "вместо папки %1 стоит символическая ссылка, по ссылкам внутри базы программа не переходит"},
        {"a link in the place of the data folder", "Test/DBF", true,
         "вместо папки %1 стоит символическая ссылка, по ссылкам внутри базы программа не переходит"},
        {"a file in the place of the data folder", "Test/DBF", false, "вместо папки %1 стоит файл"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempProgram p;
        // makeBase with no arguments makes the base Bases/Test/ and the selection file pointing at
        // it.
        p.makeBase();
        // Kept to show that a refused base leaves the selection file byte for byte as it was.
        const QByteArray selection = readBytes(p.path(QStringLiteral("Localis.txt")));
        const QString planted = p.path(QStringLiteral("Bases/")) + QString::fromUtf8(c.planted);
        // The real folder is moved away so that a link or a plain file can take its place.
        QDir().rename(planted, p.path(QStringLiteral("moved")));
        ASSERT_TRUE(c.link ? QFile::link(p.path(QStringLiteral("moved")), planted) : QFile(planted).open(QIODevice::WriteOnly));
        // read still succeeds; the refusal comes only from setAsideIfMissing.
        ASSERT_FALSE(BaseSelection::read(p.session));

        const Error e = BaseSelection::setAsideIfMissing(p.session);

        ASSERT_TRUE(e);
        // The base is named by its own folder path, with a trailing slash, and the reason by the
        // planted path, e.g. ".../Bases/Test/DBF" for a planted data folder.
        EXPECT_EQ(*e, QStringLiteral("База %1 не открыта: %2.\rПрограмма работает в состоянии \"База не выбрана\".")
                          .arg(p.path(QStringLiteral("Bases/Test/")), QString::fromUtf8(c.reason).arg(planted)));
        EXPECT_FALSE(p.session.baseSelected());
        EXPECT_TRUE(p.session.BaseDir.isEmpty());
        // The run goes on without a base: no base folder, and the default DBF/ folder beside the
        // program.
        EXPECT_EQ(p.session.DBFDir, p.dir() + QStringLiteral("DBF/"));
        EXPECT_EQ(readBytes(p.path(QStringLiteral("Localis.txt"))), selection);
    }
}

// A deletion of a base cut short after the base went aside is finished before the list is
// copied: the copy names no base that is gone, and what was left aside goes, with the temporary
// files of saves killed there long ago.
TEST(DriveCommand, RefreshFinishesAnInterruptedDeletionFirst)
{
    Machine m;
    const QString bases = m.drives + QStringLiteral("C/Dravelin Bases/");
    // A base already moved aside under a hidden ".deleted" name, with its record beside it, as an
    // interrupted deletion leaves them.
    writeBytes(bases + QStringLiteral(".Склад.deleted/DBF/Guard.cat"), "left\r\n");
    writeBytes(bases + QStringLiteral(".Склад.deleted.txt"), crlfLines({QStringLiteral("Склад")}));
    // Temporary files of saves: one killed long ago, one that may be another user's save under way.
    const QDateTime now = m.p.session.clock().now();
    // Two hours old: counted as a save killed long ago, so it is expected to go.
    ASSERT_TRUE(writeBytesWrittenAt(bases + QStringLiteral(".Склад.deleted.txt.1k.tmp"), "killed", now.addSecs(-2 * 3600)));
    // Ten minutes old: may still be another user's save, so it must stay.
    ASSERT_TRUE(writeBytesWrittenAt(bases + QStringLiteral("L_BaseList.txt.8y.tmp"), "under way", now.addSecs(-10 * 60)));
    m.p.prompts.folders.push_back(m.drives + QStringLiteral("C"));
    EXPECT_EQ(DriveCommand(m.p.session).run(StorageKind::Local), DriveCommand::Outcome::Restart);
    // The entry that named the deleted base, the third one, is expected to become "Новая база-3".
    const QByteArray reset = crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Цех 2"), QStringLiteral("Новая база-3")});
    EXPECT_EQ(readBytes(bases + QStringLiteral("L_BaseList.txt")), reset);
    EXPECT_EQ(readBytes(m.p.path(QStringLiteral("L_BaseList.txt"))), reset);
    // Only the new list and the recent temporary file remain; the aside folder, its record and the
    // old temporary file are gone.
    EXPECT_EQ(QDir(bases).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("L_BaseList.txt"), QStringLiteral("L_BaseList.txt.8y.tmp")}));
}
