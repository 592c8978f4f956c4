/*
 * Tests the reserve-copy commands (make, restore and remove) on a temporary program holding one
 * base and a fake drive, with every dialog scripted. The fixture fills the base with a data
 * folder, photos, a lock file and an archive folder. Folder picks come from p.prompts.folders and
 * copy picks from chooser.picks, and each test checks the logged prompts and folder snapshots
 * taken before and after a command. FolderCopy's rename hook and forked children stand in for
 * renames that fail, and for runs killed between renames.
 */
#include "TestSupport.h"

#include "BaseSelection.h"
#include "FileOps.h"
#include "FolderCopy.h"
#include "ReserveCopies.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets a fresh program and base, because SetUp builds them anew for every test.
class ReserveCopiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // BaseSelection::read must report no error before session.BaseDir is read on the next
        // line, since the base path comes from it.
        dbf = p.makeBase();
        ASSERT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        drive = p.makeDrive();
        // The list tables plus the two files below form the DBF contents that copies must carry
        // byte for byte, including the nested Sub folder.
        addListTables(dbf);
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines({QStringLiteral("№\tА"), QStringLiteral("\t")}));
        writeBytes(dbf + QStringLiteral("Sub/inner.txt"), "kept in reserve copies");
        writeBytes(base + QStringLiteral("Photo/12345.jpg"), "photo");
        writeBytes(base + QStringLiteral("Photo/Старые/1.jpg"), "old photo");
        // Busy.txt and BackUp lie outside DBF and Photo, so the restore tests can check that only
        // those two folders are replaced.
        writeBytes(base + QStringLiteral("Busy.txt"), "lock");
        writeBytes(base + QStringLiteral("BackUp/01.01.2024 - 08.00.00/Guard.cat"), "archive");
    }
    // The copy is named after the base "Test" and the stamp the test clock gives at make time, as
    // the first test checks through ArchiveStamp.
    QString copyFolder() const { return drive + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.30"); }
    QString makeCopy()
    {
        // make asks for a drive through the folder prompt, and this answers it with the fake
        // drive. Clearing the log afterwards leaves each test only its own prompts.
        p.prompts.folders = {drive};
        reserve.make();
        p.prompts.log.clear();
        return copyFolder();
    }

    TempProgram p;
    ScriptedChooser chooser;
    // Declared after p and chooser, so both exist when reserve is built from them.
    ReserveCopies reserve{p.session, chooser.fn()};
    QString dbf, base, drive;
};

} // namespace

TEST_F(ReserveCopiesTest, CopyHoldsTheDataAndPhotoFoldersByteForByte)
{
    // The second round adds a "Мой диск" folder to the drive, and make then puts Dravelin Keeper
    // inside it rather than at the drive root.
    for (bool google : {false, true}) {
        SCOPED_TRACE(google);
        if (google)
            QDir().mkpath(drive + QStringLiteral("/Мой диск"));
        const QString keeper = drive + (google ? QStringLiteral("/Мой диск/Dravelin Keeper") : QStringLiteral("/Dravelin Keeper"));
        p.prompts.log.clear();
        p.prompts.folders = {drive};
        reserve.make();

        const QString copy = keeper + QStringLiteral("/Test 15.03.2024-10.20.30");
        EXPECT_EQ(p.session.ArchiveStamp, QStringLiteral("15.03.2024-10.20.30"));
        EXPECT_EQ(snapshot(copy + QStringLiteral("/DBF")), snapshot(dbf));
        EXPECT_EQ(snapshot(copy + QStringLiteral("/Photo")), snapshot(base + QStringLiteral("Photo")));
        // The keeper folder must hold just the one copy and no leftover working folders. Each
        // round has its own keeper, so the same stamp does not collide.
        EXPECT_EQ(QDir(keeper).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Test 15.03.2024-10.20.30")});
        EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("folder: Выделите диск и нажмите OK"),
                                              QStringLiteral("message: Резервный архив текущей базы\r\"Test\"\r"
                                                             "создан в директории\r")
                                                  + QDir::toNativeSeparators(copy)}));
    }
}

TEST_F(ReserveCopiesTest, BaseWithoutPhotoFolderGivesARestorableCopy)
{
    // Without a Photo folder, make still writes an empty Photo into the copy, and restoring that
    // copy gives the base an empty Photo.
    FileOps::DeleteFolder(base + QStringLiteral("Photo"));
    const QString copy = makeCopy();
    EXPECT_TRUE(QDir(copy + QStringLiteral("/Photo")).isEmpty());
    p.prompts.folders = {drive};
    chooser.picks = {copy};
    EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Restart);
    EXPECT_TRUE(QDir(base + QStringLiteral("Photo")).isEmpty());
}

TEST_F(ReserveCopiesTest, MakingRefusesAPickThatIsNotADrive)
{
    // A folder inside the drive is refused with a message and nothing more. The empty pick list
    // then cancels at the prompt, and only the prompt is logged.
    p.prompts.folders = {drive + QStringLiteral("/Папка")};
    reserve.make();
    p.prompts.folders = {}; // cancel
    reserve.make();
    EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("folder: Выделите диск и нажмите OK"),
                                          QStringLiteral("message: Нужно выбрать диск"),
                                          QStringLiteral("folder: Выделите диск и нажмите OK")}));
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/Dravelin Keeper")));
}

TEST_F(ReserveCopiesTest, RestoreReplacesDataAndPhotosAndLeavesTheRestOfTheBase)
{
    const QString copy = makeCopy();
    // Taken now to prove that restoring reads the copy without changing it.
    const auto copied = snapshot(copy);
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed later");
    // A file made after the copy must be gone after restore, because DBF is replaced whole and not
    // merged with the copy.
    writeBytes(dbf + QStringLiteral("Новый.dat"), "made later");
    writeBytes(base + QStringLiteral("Photo/777.jpg"), "new photo");
    const auto lock = readBytes(base + QStringLiteral("Busy.txt"));
    const auto archives = snapshot(base + QStringLiteral("BackUp"));

    p.prompts.folders = {drive};
    chooser.picks = {copy};
    EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Restart);
    EXPECT_EQ(snapshot(base + QStringLiteral("DBF")), snapshot(copy + QStringLiteral("/DBF")));
    EXPECT_EQ(snapshot(base + QStringLiteral("Photo")), snapshot(copy + QStringLiteral("/Photo")));
    EXPECT_EQ(snapshot(copy), copied);
    EXPECT_EQ(readBytes(base + QStringLiteral("Busy.txt")), lock);
    EXPECT_EQ(snapshot(base + QStringLiteral("BackUp")), archives);
    // No side folders from the replacement may remain in the base.
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("BackUp"), QStringLiteral("Busy.txt"), QStringLiteral("DBF"), QStringLiteral("Photo")}));
    EXPECT_EQ(chooser.log, QStringList{QStringLiteral("Выберите резервный архив и нажмите OK")});
    EXPECT_EQ(p.prompts.log.last(),
              QStringLiteral("message: База успешно восстановлена из архива.\r\nПрограмма будет перезапущена."));
}

TEST_F(ReserveCopiesTest, RestoreRefusalsChangeNothing)
{
    const QString copy = makeCopy();
    const QString keeper = drive + QStringLiteral("/Dravelin Keeper");
    const QString otherDrive = p.dir() + QStringLiteral("E");
    QDir().mkpath(otherDrive);
    p.drives.list.append(otherDrive);
    // noPhoto holds only a DBF folder, and noSettings has a DBF without Guard.cat.
    const QString noPhoto = keeper + QStringLiteral("/Без фото");
    FileOps::CopyFiles(copy + QStringLiteral("/DBF"), noPhoto + QStringLiteral("/DBF"));
    const QString noSettings = keeper + QStringLiteral("/Без настроек");
    FileOps::CopyFiles(copy, noSettings);
    SaveFile::remove(noSettings + QStringLiteral("/DBF/Guard.cat"));
    // Settings that are a link elsewhere: no copy takes them.
    const QString linkedSettings = keeper + QStringLiteral("/Настройки ссылкой");
    FileOps::CopyFiles(copy, linkedSettings);
    SaveFile::remove(linkedSettings + QStringLiteral("/DBF/Guard.cat"));
    // The link points outside the copy, so restore must treat Guard.cat as missing rather than
    // follow the link.
    QFile::link(p.path(QStringLiteral("NulDBF/Guard.cat")), linkedSettings + QStringLiteral("/DBF/Guard.cat"));
    const auto before = snapshot(base);

    const struct {
        QString drivePick, copyPick, shown;
    } cases[] = {
        {QString(), QString(), QStringLiteral("message: Нужно выбрать диск")},
        {keeper, QString(), QStringLiteral("message: Нужно выбрать диск")},
        {otherDrive, QString(), QStringLiteral("message: На диске ") + otherDrive + QStringLiteral("/ резервные архивы не найдены")},
        {drive, QString(), QString()},
        {drive, noPhoto, QStringLiteral("message: Архив поврежден")},
        {drive, noSettings, QStringLiteral("message: Архив поврежден\rВ папке DBF нет файлов: Guard.cat")},
        {drive, linkedSettings, QStringLiteral("message: Архив поврежден\rВ папке DBF нет файлов: Guard.cat")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        p.prompts.log.clear();
        p.prompts.folders = {c.drivePick};
        chooser.picks = {c.copyPick};
        EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Stay);
        // The folder prompt is always logged. A refusal adds one message, while cancelling at the
        // copy chooser adds none, because the chooser logs into chooser.log.
        EXPECT_EQ(p.prompts.log.size(), c.shown.isEmpty() ? 1 : 2);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(p.prompts.log.last(), c.shown);
        }
        // Every refusal must leave the base byte-identical to how it was before the loop.
        EXPECT_EQ(snapshot(base), before);
    }
}

TEST_F(ReserveCopiesTest, DeletingTakesOnlyReserveCopies)
{
    const QString copy = makeCopy();
    const QString otherBase = drive + QStringLiteral("/Dravelin Bases/Другая");
    // otherBase has the shape of a copy but lies outside Dravelin Keeper, so remove must refuse it
    // too.
    FileOps::CopyFiles(copy, otherBase);
    const QString refused[] = {drive, base, p.dir(), otherBase, base + QStringLiteral("DBF")};
    // Taken over the whole program directory, so no refused pick may delete anything anywhere.
    const auto before = snapshot(p.dir());
    for (const QString &pick : refused) {
        SCOPED_TRACE(pick.toStdString());
        p.prompts.log.clear();
        p.prompts.folders = {pick};
        reserve.remove();
        EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Нельзя удалить"));
    }
    // An empty pick list cancels remove without a message.
    p.prompts.folders = {};
    reserve.remove();
    EXPECT_EQ(snapshot(p.dir()), before);

    p.prompts.log.clear();
    p.prompts.folders = {copy};
    reserve.remove();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(p.prompts.log,
              QStringList({QStringLiteral("folder: Выберите диск, войдите в директорию\r\"Dravelin Keeper\", выделите папку с резервом"),
                           QStringLiteral("message: Резервный архив базы\r") + QDir::toNativeSeparators(copy)
                               + QStringLiteral("\rудален")}));
}

// Data and photos are restored together: when either folder cannot be replaced, both old
// folders keep (or get back) their names and contents, and no copy is left beside them.
TEST_F(ReserveCopiesTest, FailedReplaceOfEitherFolderRestoresNeither)
{
    const QString copy = makeCopy();
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed later");
    writeBytes(base + QStringLiteral("Photo/777.jpg"), "new photo");
    const auto before = snapshot(base);
    // The destructor clears the rename hook even when an assertion ends the test early, so later
    // tests get plain renames.
    struct Cleared
    {
        ~Cleared() { FolderCopy::setRenameHook({}); }
    } cleared;
    for (const char *folder : {"DBF", "Photo"}) {
        for (bool aside : {true, false}) {
            SCOPED_TRACE(std::string(folder) + (aside ? " aside" : " in"));
            const QString f = QDir::cleanPath(base + QString::fromLatin1(folder));
            // Each round refuses one rename for one folder. With aside it refuses moving the old
            // folder away, and otherwise it refuses moving the copy's folder into place. That
            // gives four rounds: DBF aside, DBF in, Photo aside and Photo in.
            FolderCopy::setRenameHook([f, aside](const QString &from, const QString &to) {
                return (aside ? QDir::cleanPath(from) : QDir::cleanPath(to)) != f;
            });
            p.prompts.log.clear();
            p.prompts.folders = {drive};
            chooser.picks = {copy};
            EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Stay);
            EXPECT_EQ(snapshot(base), before);
            EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList({QStringLiteral("BackUp"), QStringLiteral("Busy.txt"), QStringLiteral("DBF"),
                                   QStringLiteral("Photo")}));
            EXPECT_TRUE(p.prompts.log.last().startsWith(QStringLiteral("error: База не восстановлена")))
                << p.prompts.log.join('\n').toStdString();
        }
    }
}

// Making and restoring count every file of both folders in one stage and may be stopped at any
// file: nothing is then made or changed. Deleting counts what it removes and offers no stop.
TEST_F(ReserveCopiesTest, CommandsCountEveryFileAndStopWithoutATrace)
{
    // Counted before any copy exists. For example, the Photo part is two files: 12345.jpg and
    // Старые/1.jpg.
    const int files = int(snapshot(dbf).size() + snapshot(base + QStringLiteral("Photo")).size());
    const QString copy = makeCopy();
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed later");
    // Moving the clock a day gives a new make a stamp different from the existing copy, so a
    // stopped make cannot be mistaken for that copy.
    p.clock.advanceDays(1);
    const QString keeper = drive + QStringLiteral("/Dravelin Keeper");
    const auto drives = snapshot(drive);
    const auto before = snapshot(base);
    const auto baseEntries = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const struct {
        const char *name;
        std::function<void()> run;
        QString caption, stopped;
    } cases[] = {
        {"make", [&] { p.prompts.folders = {drive}; reserve.make(); },
         QStringLiteral("Создание резервного архива базы…"),
         QStringLiteral("message: Резервный архив текущей базы не создан.\rОтменено пользователем.")},
        {"restore", [&] {
             p.prompts.folders = {drive};
             chooser.picks = {copy};
             EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Stay);
         },
         QStringLiteral("Восстановление базы из резервного архива…"),
         QStringLiteral("message: База не восстановлена из архива, данные базы не изменены.\rОтменено пользователем.")},
    };
    for (const auto &c : cases) {
        // Before the first file, inside the data folder, before the last file (a photo), at the
        // last file.
        for (int at : {0, 2, files - 1, files}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            ProgressLog progress;
            progress.stopAt = at;
            reserve.setProgress(progress.stages());
            p.prompts.log.clear();
            c.run();
            EXPECT_EQ(progress.captions(), QStringList{c.caption});
            EXPECT_EQ(progress.faults(), QString());
            ASSERT_EQ(progress.reports.size(), at + 2); // the stop, then the end of the stage
            // A total equal to both folders' files shows that data and photos are counted in a
            // single stage.
            EXPECT_EQ(progress.reports.first().total, files);
            EXPECT_EQ(p.prompts.log.last(), c.stopped);
            EXPECT_EQ(snapshot(drive), drives);
            // A stopped make leaves no half-made copy beside the existing one.
            EXPECT_EQ(QDir(keeper).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QFileInfo(copy).fileName()});
            EXPECT_EQ(snapshot(base), before);
            EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), baseEntries);
        }
    }

    ProgressLog progress;
    reserve.setProgress(progress.stages());
    p.prompts.folders = {copy};
    reserve.remove();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(progress.captions(), QStringList{QStringLiteral("Удаление резервного архива базы…")});
    EXPECT_EQ(progress.faults(), QString());
    ASSERT_FALSE(progress.reports.isEmpty());
    // The remove stage is reported as not stoppable.
    EXPECT_FALSE(progress.reports.first().stoppable);
    // Every file and folder of the copy, and the copy itself.
    EXPECT_EQ(progress.reports.first().total, files + 5); // DBF, DBF/Sub, Photo, Photo/Старые, the copy
}

// A link planted among the files is never followed: making and restoring a copy leave it out and
// name it after their own message.
TEST_F(ReserveCopiesTest, LinksAreLeftOutAndNamed)
{
    // The target lies outside the base, so copying through the link would leak a file the base
    // does not hold.
    const QString secret = p.dir() + QStringLiteral("private.jpg");
    writeBytes(secret, "private");
    ASSERT_TRUE(QFile::link(secret, base + QStringLiteral("Photo/link.jpg")));
    p.prompts.folders = {drive};
    reserve.make();
    ASSERT_FALSE(p.prompts.log.isEmpty());
    EXPECT_TRUE(p.prompts.log.last().startsWith(QStringLiteral("message: Резервный архив текущей базы")));
    // The make message names the skipped link by its native path.
    EXPECT_TRUE(p.prompts.log.last().contains(QDir::toNativeSeparators(base + QStringLiteral("Photo/link.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(copyFolder() + QStringLiteral("/Photo/link.jpg")));

    // This link is planted inside the copy, to check that restore also refuses to follow links.
    ASSERT_TRUE(QFile::link(secret, copyFolder() + QStringLiteral("/DBF/note.txt")));
    p.prompts.log.clear();
    p.prompts.folders = {drive};
    chooser.picks = {copyFolder()};
    EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Restart);
    ASSERT_FALSE(p.prompts.log.isEmpty());
    EXPECT_TRUE(p.prompts.log.last().startsWith(QStringLiteral("message: ") + OperationalArchives::Restored + QLatin1Char('\r')));
    EXPECT_TRUE(p.prompts.log.last().contains(QDir::toNativeSeparators(copyFolder() + QStringLiteral("/DBF/note.txt"))));
    // Restore still succeeds, but the base must not gain the link.
    EXPECT_FALSE(QFileInfo(dbf + QStringLiteral("note.txt")).isSymLink());
}

// A restore killed between any two of its folder renames: the next start's tidy-up leaves the
// base whole, data and photos both from the copy (the copies were complete before the first
// rename), never the copy's data beside the base's own newer photos.
TEST_F(ReserveCopiesTest, RestoreKilledBetweenItsRenamesIsFinishedWhole)
{
    const QString copy = makeCopy();
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed later");
    writeBytes(base + QStringLiteral("Photo/777.jpg"), "new photo");
    const auto restoredData = snapshot(copy + QStringLiteral("/DBF"));
    const auto restoredPhoto = snapshot(copy + QStringLiteral("/Photo"));
    // The child exits at the killAt-th rename before that rename is done, so killAt = 1 stops the
    // restore before any folder moves.
    for (int killAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(killAt);
        // Forking keeps the _exit and the rename hook inside the child. The parent, with its own
        // fixture, then plays the next start.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int renames = 0;
            FolderCopy::setRenameHook([&](const QString &, const QString &) {
                if (++renames == killAt)
                    ::_exit(0);
                return true;
            });
            p.prompts.folders = {drive};
            chooser.picks = {copy};
            reserve.restore();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 0 shows the chosen rename was reached. Exit code 1 would mean restore returned
        // having done fewer renames.
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // Plays the next start's tidy-up over the base folder, and must finish the interrupted
        // restore from the copy.
        FolderCopy::finishInterrupted(base, FolderCopy::isBaseFolderName);

        EXPECT_EQ(snapshot(base + QStringLiteral("DBF")), restoredData);
        EXPECT_EQ(snapshot(base + QStringLiteral("Photo")), restoredPhoto);
        EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({QStringLiteral("BackUp"), QStringLiteral("Busy.txt"), QStringLiteral("DBF"), QStringLiteral("Photo")}));
        // The next round starts from the base's own newer state again.
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed later");
        writeBytes(base + QStringLiteral("Photo/777.jpg"), "new photo");
    }
}
