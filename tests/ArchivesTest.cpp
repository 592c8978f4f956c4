#include "TestSupport.h"

#include "ArchiveChoiceDialog.h"
#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseSelection.h"
#include "FileOps.h"
#include "FolderCopy.h"
#include "Form1.h"
#include "OperationalArchives.h"
#include "ProgressFeedback.h"
#include "RegularFile.h"
#include "ReserveCopies.h"
#include "SaveFile.h"
#include "StringGrid.h"

#include "Cp1251.h"
#include "HeldLock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList folders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class Archives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        ASSERT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        backUp = base + QStringLiteral("BackUp");
        addListTables(dbf);
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines({QStringLiteral("№\tА"), QStringLiteral("\t")}));
        writeBytes(dbf + QStringLiteral("History.dat"), crlfLines({QStringLiteral("журнал")}));
        writeBytes(dbf + QStringLiteral(".hidden"), "h");
        writeBytes(dbf + QStringLiteral("Sub/inner.txt"), "sub-folders are not archived");
    }
    // An archive folder with stamp name holding a copy of the template base.
    QString addArchive(const QString &stamp)
    {
        const QString a = backUp + QLatin1Char('/') + stamp;
        FileOps::CopyFiles(p.dir() + QStringLiteral("NulDBF"), a);
        addListTables(a);
        return a;
    }
    void addArchives(int n)
    {
        for (int i = 0; i < n; ++i)
            addArchive(QStringLiteral("%1.02.2024 - 09.00.00").arg(i + 1, 2, 10, QLatin1Char('0')));
    }

    TempProgram p;
    ScriptedChooser chooser;
    OperationalArchives archives{p.session, chooser.fn()};
    QString dbf, base, backUp;
};

const QString Stamp = QStringLiteral("15.03.2024 - 10.20.30");

} // namespace

TEST_F(Archives, ArchiveIsAFlatByteExactCopyNamedByItsStamp)
{
    // The files are read into a few large buffers: an empty file, and one larger than the first
    // buffer with files after it, keep their bytes.
    writeBytes(dbf + QStringLiteral("Пустой.dat"), QByteArray());
    QByteArray large(5 * 1024 * 1024 + 1, 'x');
    large.back() = 'y';
    writeBytes(dbf + QStringLiteral("Большой.dat"), large);
    ASSERT_FALSE(archives.BackUpBase());
    EXPECT_EQ(p.session.ArchiveStamp, Stamp);
    EXPECT_EQ(folders(backUp), QStringList{Stamp}); // no half-made copy left beside it
    auto expected = snapshot(dbf, true);
    EXPECT_EQ(snapshot(backUp + QLatin1Char('/') + Stamp), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral(".hidden")));
    EXPECT_FALSE(QFileInfo::exists(backUp + QLatin1Char('/') + Stamp + QStringLiteral("/Sub")));

    // A second archive in the same second replaces the first one whole.
    writeBytes(dbf + QStringLiteral("Name.bin"), crlfLines({QStringLiteral("Манометр")}));
    SaveFile::remove(dbf + QStringLiteral(".hidden"));
    ASSERT_FALSE(archives.BackUpBase());
    EXPECT_EQ(folders(backUp), QStringList{Stamp});
    EXPECT_EQ(snapshot(backUp + QLatin1Char('/') + Stamp), snapshot(dbf, true));
}

TEST_F(Archives, CopiedTreeReportsEveryFile)
{
    std::vector<std::pair<int, int>> calls;
    ASSERT_FALSE(FolderCopy::copyTree(dbf, p.path(QStringLiteral("copy")),
                                      [&](int done, int total) {
                                          calls.emplace_back(done, total);
                                          return true;
                                      }));
    // The files of the folder and of its sub-folder, counted from 0.
    const int files = int(snapshot(dbf, true).size()) + 1;
    ASSERT_EQ(calls.size(), size_t(files) + 1);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], std::make_pair(int(i), files));
}

TEST_F(Archives, StartUpCountRule)
{
    const struct {
        int existing;
        std::deque<QString> picks; // archives chosen in the deletion dialog
        bool limitMessage;
        bool made; // the start-up archive
        bool createEnabled;
    } cases[] = {
        {0, {}, false, true, true},
        {9, {}, false, true, true},                                          // a tenth archive, count stays 9
        {10, {}, true, false, false},                                        // dialog cancelled: no new archive
        {10, {QStringLiteral("01.02.2024 - 09.00.00")}, true, true, true},   // one deleted: a new one made
        {11, {QStringLiteral("01.02.2024 - 09.00.00")}, true, false, false}, // still ten: none made
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing);
        FileOps::DeleteFolder(backUp);
        addArchives(c.existing);
        p.prompts.log.clear();
        chooser.log.clear();
        for (const QString &pick : c.picks)
            chooser.picks.push_back(backUp + QLatin1Char('/') + pick);
        OperationalArchives fresh(p.session, chooser.fn());
        fresh.startUp();
        fresh.awaitWriting();

        const QString limit = QStringLiteral(
            "message: Количество архивов базы достигло 10 шт.\r\nУдалите ненужные.\r\n"
            "Удаление облачных архивов займет некоторое время.\r\nДождитесь сообщения об окончании процесса.");
        EXPECT_EQ(p.prompts.log.contains(limit), c.limitMessage);
        EXPECT_EQ(chooser.log.size(), c.limitMessage ? 1 : 0);
        EXPECT_EQ(p.session.BackUpCount, c.existing - int(c.picks.size()));
        EXPECT_EQ(QFileInfo::exists(backUp + QLatin1Char('/') + Stamp), c.made);
        EXPECT_EQ(folders(backUp).size(), c.existing - int(c.picks.size()) + (c.made ? 1 : 0));
        EXPECT_EQ(fresh.menus().create, c.createEnabled);
    }
}

// The start-up archive is finished in the background: it holds the data folder as it was at the
// start whatever is written meanwhile, and carries only a hidden ".part" name until it is whole.
TEST_F(Archives, StartUpArchiveIsASnapshotNamedOnlyWhenWhole)
{
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    archives.setBeforeNaming([&] {
        reached.set_value();
        released.wait();
    });
    const auto atStart = snapshot(dbf, true);
    archives.startUp();
    reached.get_future().wait();
    EXPECT_TRUE(archives.writing());
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "edited at once");
    writeBytes(dbf + QStringLiteral("Новый.dat"), "made at once");
    EXPECT_EQ(folders(backUp), QStringList{QLatin1Char('.') + Stamp + QStringLiteral(".part")});

    release.set_value();
    archives.awaitWriting();
    EXPECT_FALSE(archives.writing());
    EXPECT_EQ(folders(backUp), QStringList{Stamp});
    EXPECT_EQ(snapshot(backUp + QLatin1Char('/') + Stamp), atStart);
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
}

// A file too large to hold in memory, planted in a shared base, is left out and named: it never
// stops the archive of everything else.
TEST_F(Archives, StartUpArchiveLeavesOutAndNamesAFileAboveTheBound)
{
    const auto atStart = snapshot(dbf, true);
    const QString big = dbf + QStringLiteral("Big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(RegularFile::DefaultLimit + 1)); // sparse: takes no disk
    }
    archives.startUp();
    archives.awaitWriting();
    ASSERT_EQ(folders(backUp), QStringList{Stamp});
    EXPECT_EQ(snapshot(backUp + QLatin1Char('/') + Stamp), atStart);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Оперативный архив базы ") + Stamp)) << p.prompts.log[0].toStdString();
    EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(big))) << p.prompts.log[0].toStdString();
}

// A command on the archives right after the start waits for the start-up archive: deleting it
// finds it under its name, not half-made.
TEST_F(Archives, CommandsWaitForTheStartUpArchive)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    archives.setBeforeNaming([&] { released.wait(); });
    archives.startUp();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    chooser.picks = {backUp + QLatin1Char('/') + Stamp};
    archives.deleteOne();
    releaser.join();
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(backUp));
}

TEST_F(Archives, ReadOnlyStartMakesNoArchive)
{
    p.session.readOnlyRun = true;
    archives.startUp();
    EXPECT_FALSE(QFileInfo::exists(backUp));
}

TEST_F(Archives, CreateCommandCountsAndStopsAtTen)
{
    addArchives(8);
    p.session.BackUpCount = 8;
    archives.create();
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Оперативный архив базы 15.03.2024 - 10.20.30 создан")});
    EXPECT_TRUE(archives.menus().create);
    p.clock.advanceDays(1);
    archives.create();
    EXPECT_EQ(p.session.BackUpCount, 10);
    EXPECT_FALSE(archives.menus().create);
    EXPECT_EQ(folders(backUp).size(), 10);
}

TEST_F(Archives, FailedArchiveIsReportedAndLeavesNothing)
{
    writeBytes(dbf + QStringLiteral("Zz.dat"), "cannot be read");
    FailingFiles disk;
    disk.unreadable = {QStringLiteral("Zz.dat")};
    SaveFile::ScopedFileLayer layer(disk);
    p.session.BackUpCount = 3;
    archives.create();
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Оперативный архив базы 15.03.2024 - 10.20.30 не создан.")))
        << p.prompts.log[0].toStdString();
    EXPECT_EQ(p.session.BackUpCount, 3);
    EXPECT_TRUE(folders(backUp).isEmpty());
}

TEST_F(Archives, DeleteOneRefusesWhatIsNotAnArchiveOfThisBase)
{
    addArchives(2);
    writeBytes(backUp + QStringLiteral("/notes.txt"), "x");
    QDir().mkpath(backUp + QStringLiteral("/Старое"));
    QDir().mkpath(p.dir() + QStringLiteral("01.01.2024 - 01.00.00"));
    const QString refused[] = {backUp, backUp + QStringLiteral("/Старое"), backUp + QStringLiteral("/notes.txt"),
                               backUp + QStringLiteral("/01.02.2024 - 09.00.00/Sub"), base + QStringLiteral("DBF"),
                               p.dir() + QStringLiteral("01.01.2024 - 01.00.00")};
    const auto before = snapshot(p.dir());
    for (const QString &pick : refused) {
        SCOPED_TRACE(pick.toStdString());
        p.prompts.log.clear();
        chooser.picks = {pick};
        archives.deleteOne();
        EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Вы должны выбрать директорию с датой и временем")});
    }
    chooser.picks = {}; // cancel
    archives.deleteOne();
    EXPECT_EQ(snapshot(p.dir()), before);
}

TEST_F(Archives, DeleteOneRepeatsOnYesAndRemovesTheEmptyFolder)
{
    addArchives(3);
    p.session.BackUpCount = 10;
    chooser.picks = {backUp + QStringLiteral("/01.02.2024 - 09.00.00"), backUp + QStringLiteral("/02.02.2024 - 09.00.00")};
    p.prompts.answers = {Prompts::Yes, Prompts::No};
    archives.deleteOne();
    EXPECT_EQ(folders(backUp), QStringList{QStringLiteral("03.02.2024 - 09.00.00")});
    EXPECT_EQ(p.session.BackUpCount, 8);
    EXPECT_TRUE(archives.menus().create);
    const QString question = QStringLiteral("ask: Вопрос программы? | Успешно\rПродолжить удаление архивов по одному?");
    EXPECT_EQ(p.prompts.log, QStringList({question, question}));

    // The last archive: no question, the folder goes and the archive commands are switched off.
    p.prompts.log.clear();
    chooser.picks = {backUp + QStringLiteral("/03.02.2024 - 09.00.00")};
    archives.deleteOne();
    EXPECT_TRUE(p.prompts.log.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(backUp));
    EXPECT_FALSE(archives.menus().restore);
    EXPECT_FALSE(archives.menus().deleteOne);
    EXPECT_FALSE(archives.menus().deleteAll);
}

TEST_F(Archives, DeleteAllEndsWithAFreshArchive)
{
    archives.deleteAll();
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Оперативные архивы базы не найдены")});

    addArchives(10);
    p.session.BackUpCount = 10;
    p.prompts.log.clear();
    archives.deleteAll();
    EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("message: Все оперативные архивы базы удалены"),
                                          QStringLiteral("message: Оперативный архив базы 15.03.2024 - 10.20.30 создан")}));
    EXPECT_EQ(folders(backUp), QStringList{Stamp});
    EXPECT_EQ(p.session.BackUpCount, 1);
    EXPECT_TRUE(archives.menus().create);
}

TEST_F(Archives, RestoreReplacesTheDataFolderByteForByte)
{
    ASSERT_FALSE(archives.BackUpBase());
    const QString archive = backUp + QLatin1Char('/') + Stamp;
    const auto archived = snapshot(archive);
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed after the archive");
    writeBytes(dbf + QStringLiteral("Новый.dat"), "made after the archive");
    writeBytes(base + QStringLiteral("Busy.txt"), "lock");
    const auto lock = readBytes(base + QStringLiteral("Busy.txt"));

    chooser.picks = {archive};
    EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Restart);
    EXPECT_EQ(snapshot(dbf), archived); // journal and settings included, sub-folder gone
    EXPECT_EQ(snapshot(archive), archived);
    EXPECT_EQ(readBytes(base + QStringLiteral("Busy.txt")), lock);
    EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("Busy.txt"), QStringLiteral("DBF")}));
    EXPECT_EQ(chooser.log, QStringList{QStringLiteral("Восстановление базы оперетивного из архива.\r\n"
                                                      "Выберите архив с датой и временем создания.")});
    EXPECT_EQ(p.prompts.log.last(),
              QStringLiteral("message: База успешно восстановлена из архива.\r\nПрограмма будет перезапущена."));
}

TEST_F(Archives, RestoreRefusalsKeepTheData)
{
    EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Stay);
    EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("beep"), QStringLiteral("message: У Вас нет архивов базы")}));

    // Incomplete archives: a catalogue missing.
    const QString noCatalogue = addArchive(QStringLiteral("01.03.2024 - 08.00.00"));
    SaveFile::remove(noCatalogue + QStringLiteral("/Model.bin"));
    // A copy that fails half-way (a file that cannot be read).
    // A list table and a number registry missing.
    const QString noList = addArchive(QStringLiteral("04.03.2024 - 08.00.00"));
    SaveFile::remove(noList + QStringLiteral("/Приборы КИП и А СКЛАД.dat"));
    SaveFile::remove(noList + QStringLiteral("/NumberFaq.bin"));
    const QString unreadable = addArchive(QStringLiteral("03.03.2024 - 08.00.00"));
    writeBytes(unreadable + QStringLiteral("/Zz.dat"), "cannot be read");
    FailingFiles disk;
    disk.unreadable = {QStringLiteral("Zz.dat")};
    SaveFile::ScopedFileLayer layer(disk);

    const auto before = snapshot(base);
    const struct {
        QString pick;
        QString shown;
    } cases[] = {
        {QString(), QString()},
        {backUp, QStringLiteral("message: Вы должны выбрать директорию с датой и временем")},
        {noCatalogue, QStringLiteral("message: Архив ") + noCatalogue + QStringLiteral(" неполон, в нём нет файлов: Model.bin.\rБаза не изменена.")},
        {noList, QStringLiteral("message: Архив ") + noList + QStringLiteral(" неполон, в нём нет файлов: NumberFaq.bin, Приборы КИП и А СКЛАД.dat.\rБаза не изменена.")},
        {unreadable, QStringLiteral("error: База не восстановлена из архива, данные базы не изменены.\rНе удалось прочитать файл ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pick.toStdString());
        p.prompts.log.clear();
        chooser.picks = {c.pick};
        EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Stay);
        if (c.shown.isEmpty())
            EXPECT_TRUE(p.prompts.log.isEmpty());
        else {
            ASSERT_EQ(p.prompts.log.size(), 1);
            EXPECT_TRUE(p.prompts.log[0].startsWith(c.shown)) << p.prompts.log[0].toStdString();
        }
        EXPECT_EQ(snapshot(base), before);
        EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("DBF")}));
    }
}

namespace {

// A disk on which one file of a folder reads as a link, as if it had been swapped for one after
// the restore looked at it: the copy leaves it out.
class SwappedForALink : public SaveFile::FileLayer
{
public:
    explicit SwappedForALink(QString path)
        : m_path(QFile::encodeName(path))
    {
    }
    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        if (pathOf(dir, name) == m_path) {
            errno = ELOOP;
            return -1;
        }
        return FileLayer::openAt(dir, name, flags, mode);
    }

private:
    QByteArray m_path;
};

} // namespace

// The settings (with the administrator password) are a file the base needs: an archive whose
// settings are a link, or lose them on the way, is refused like any incomplete one, and the
// base keeps its own.
TEST_F(Archives, RestoreRefusesAnArchiveWhoseSettingsNoCopyTakes)
{
    const QString outside = p.dir() + QStringLiteral("settings elsewhere.cat");
    writeBytes(outside, "password");
    const QString linked = addArchive(QStringLiteral("01.03.2024 - 08.00.00"));
    SaveFile::remove(linked + QStringLiteral("/Guard.cat"));
    ASSERT_TRUE(QFile::link(outside, linked + QStringLiteral("/Guard.cat")));
    const QString swapped = addArchive(QStringLiteral("02.03.2024 - 08.00.00"));
    const auto before = snapshot(base);
    for (const QString &archive : {linked, swapped}) {
        SCOPED_TRACE(archive.toStdString());
        SwappedForALink disk(swapped + QStringLiteral("/Guard.cat"));
        SaveFile::ScopedFileLayer layer(disk);
        p.prompts.log.clear();
        chooser.picks = {archive};
        EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Stay);
        EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Архив ") + archive
                                             + QStringLiteral(" неполон, в нём нет файлов: Guard.cat.\rБаза не изменена.")});
        EXPECT_EQ(snapshot(base), before);
        EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("DBF")}));
    }
}

TEST_F(Archives, CommandsCountTheirWorkStageByStage)
{
    const QString creating = QStringLiteral("Создание оперативного архива базы…");
    const int files = int(snapshot(dbf, true).size()); // the data folder's own files
    const struct {
        const char *name;
        std::function<void()> run;
        QStringList stages;
        int steps; // of the first stage
        bool stoppable;
    } cases[] = {
        {"create", [&] { archives.create(); }, {creating}, files + 1, true},
        {"restore", [&] { chooser.picks = {backUp + QLatin1Char('/') + Stamp}; archives.restore(); },
         {QStringLiteral("Восстановление базы из оперативного архива…")}, files, true},
        {"delete one", [&] { chooser.picks = {backUp + QLatin1Char('/') + Stamp}; archives.deleteOne(); },
         {QStringLiteral("Удаление оперативного архива…")}, files + 1, false},
        {"delete all", [&] { archives.create(); p.clock.advanceDays(1); archives.deleteAll(); },
         {creating, QStringLiteral("Удаление всех оперативных архивов базы…"), creating}, files + 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressLog progress;
        archives.setProgress(progress.stages());
        c.run();
        EXPECT_EQ(progress.captions(), c.stages);
        EXPECT_EQ(progress.faults(), QString());
        ASSERT_FALSE(progress.reports.isEmpty());
        EXPECT_EQ(progress.reports.first().total, c.steps);
        EXPECT_EQ(progress.reports.first().stoppable, c.stoppable);
    }
}

TEST_F(Archives, StoppedCommandsLeaveTheBaseAsItWas)
{
    ASSERT_FALSE(archives.BackUpBase());
    const QString archive = backUp + QLatin1Char('/') + Stamp;
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed after the archive");
    p.clock.advanceDays(1);
    const auto before = snapshot(base);
    const struct {
        const char *name;
        std::function<void()> run;
        QString shown;
    } cases[] = {
        {"create", [&] { archives.create(); },
         QStringLiteral("message: Оперативный архив базы 16.03.2024 - 10.20.30 не создан.\rОтменено пользователем.")},
        {"restore", [&] {
             chooser.picks = {archive};
             EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Stay);
         },
         QStringLiteral("message: База не восстановлена из архива, данные базы не изменены.\rОтменено пользователем.")},
    };
    for (const auto &c : cases) {
        for (int at : {0, 2}) { // before the first file, after the second
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            ProgressLog progress;
            progress.stopAt = at;
            archives.setProgress(progress.stages());
            p.prompts.log.clear();
            c.run();
            EXPECT_EQ(p.prompts.log, QStringList{c.shown});
            EXPECT_EQ(progress.reports.size(), at + 2); // the stop, then the end of the stage
            EXPECT_EQ(progress.faults(), QString());
            EXPECT_EQ(snapshot(base), before);
            EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("DBF")}));
            EXPECT_EQ(folders(backUp), QStringList{Stamp});
        }
    }
}

TEST(ArchiveMenusWindow, TenArchivesAtStartUpAskForDeletionAndMenusFollow)
{
    TempProgram p;
    p.makeBase();
    const QString backUp = p.dir() + QStringLiteral("Bases/Test/BackUp/");
    for (int i = 1; i <= 10; ++i) {
        const QString archive = backUp + QStringLiteral("%1.01.2024 - 08.00.00").arg(i, 2, 10, QLatin1Char('0'));
        FileOps::CopyFiles(p.dir() + QStringLiteral("NulDBF"), archive);
        addListTables(archive);
    }
    ScriptedChooser chooser;
    Form1 w(p.session);
    w.findChild<ArchiveMenus *>()->setChooser(chooser.fn());
    w.FormCreate();

    EXPECT_TRUE(std::any_of(p.prompts.log.begin(), p.prompts.log.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("message: Количество архивов базы достигло 10 шт."));
    })) << p.prompts.log.join('\n').toStdString();
    EXPECT_EQ(chooser.log, QStringList{QStringLiteral("Выберите для удаления архив с датой и временем")});
    auto action = [&w](const char *n) { return w.findChild<QAction *>(QString::fromLatin1(n)); };
    EXPECT_FALSE(action("N18")->isEnabled());
    EXPECT_EQ(folders(backUp).size(), 10);

    // Deleting one from the menu brings the count below ten: making archives is possible again.
    chooser.picks = {backUp + QStringLiteral("01.01.2024 - 08.00.00")};
    action("N21")->trigger();
    EXPECT_TRUE(action("N18")->isEnabled());

    // A restore restarts the program on the restored data.
    chooser.picks = {backUp + QStringLiteral("02.01.2024 - 08.00.00")};
    action("N19")->trigger();
    EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
    EXPECT_EQ(snapshot(p.session.DBFDir), snapshot(backUp + QStringLiteral("02.01.2024 - 08.00.00")));
}

// A restore ends the run through the window's destruction alone, after the new run may have
// started on the restored files: nothing this run held of the replaced folder, an open object's
// parameter names included, is written over them, changed or not.
TEST(ArchiveMenusWindow, RestoreWithAnObjectOpenStaysRestoredAfterTheRestart)
{
    const QStringList archived = {QStringLiteral("Параметр"), QStringLiteral("Уровень")};
    const QStringList later = {QStringLiteral("Параметр"), QStringLiteral("Давление")};
    const struct {
        const char *item;
        bool nameChanged; // a name typed into the column and not yet written
    } cases[] = {{"N19", false}, {"N19", true}, {"J2", false}, {"J2", true}};
    for (const auto &c : cases) {
        const char *item = c.item;
        SCOPED_TRACE(std::string(item) + (c.nameChanged ? ", a name changed" : ""));
        TempProgram p;
        const QString dbf = p.makeBase();
        const QString names = dbf + QStringLiteral("КотельнаяC.dat");
        addListTables(dbf);
        writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Котельная")}));
        writeBytes(dbf + QStringLiteral("Котельная.dat"), readBytes(dbf + QStringLiteral("MaskObj.dat")));
        writeBytes(names, crlfLines(archived));
        const QString drive = p.makeDrive();
        ScriptedChooser chooser;
        auto w = std::make_unique<Form1>(p.session);
        auto *menus = w->findChild<ArchiveMenus *>();
        menus->setChooser(chooser.fn());
        w->FormCreate();
        menus->awaitArchive(); // the start's archive holds the archived names
        auto trigger = [&w](const char *n) { w->findChild<QAction *>(QString::fromLatin1(n))->trigger(); };
        p.prompts.folders = {drive};
        trigger("OpenCsDir"); // so does the reserve copy

        writeBytes(names, crlfLines(later));
        w->ctl<QComboBox>(QStringLiteral("CmBox0"))->setCurrentText(QStringLiteral("Котельная"));
        w->ctl<QAbstractButton>(QStringLiteral("BtnLoad"))->click();
        ASSERT_EQ(w->grid(QStringLiteral("SG5C"))->Cells(0, 1), QStringLiteral("Давление"));
        if (c.nameChanged)
            w->grid(QStringLiteral("SG5C"))->setCells(0, 1, QStringLiteral("Температура"));

        p.prompts.folders = {drive};
        chooser.picks = {QByteArray(item) == "N19"
                             ? p.session.BaseDir + QStringLiteral("BackUp/15.03.2024 - 10.20.30")
                             : drive + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.30")};
        trigger(item);
        ASSERT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath}) << p.prompts.log.join('\n').toStdString();
        EXPECT_EQ(readBytes(names), crlfLines(archived));
        const auto restored = snapshot(dbf);

        w.reset();
        EXPECT_EQ(snapshot(dbf), restored);
    }
}

// The archive menu runs its commands under the window's progress: the hourglass while they
// work, nothing left once they end, and "Отмена" heeded where the command offers it.
TEST(ArchiveMenusWindow, CommandsShowTheirProgressAndMayBeStopped)
{
    TempProgram p;
    p.makeBase();
    const QString drive = p.makeDrive();
    Form1 w(p.session);
    w.FormCreate();
    w.findChild<ArchiveMenus *>()->awaitArchive();
    const QString backUp = p.session.BaseDir + QStringLiteral("BackUp");
    const QStringList archives = folders(backUp);

    struct Seen
    {
        QString caption;
        bool stoppable, busy;
    };
    QList<Seen> seen;
    bool stop = false;
    ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &s) {
        if (s.done < s.total)
            seen.append({s.caption, s.stoppable, QGuiApplication::overrideCursor() != nullptr});
        return !stop;
    });
    struct Cleared
    {
        ~Cleared() { ProgressFeedback::setObserver({}); }
    } cleared;
    auto trigger = [&w](const char *n) { w.findChild<QAction *>(QString::fromLatin1(n))->trigger(); };
    const struct {
        const char *item;
        bool stop;
        QString caption, shown;
    } cases[] = {
        {"N18", true, QStringLiteral("Создание оперативного архива базы…"),
         QStringLiteral("message: Оперативный архив базы 15.03.2024 - 10.20.31 не создан.\rОтменено пользователем.")},
        {"OpenCsDir", true, QStringLiteral("Создание резервного архива базы…"),
         QStringLiteral("message: Резервный архив текущей базы не создан.\rОтменено пользователем.")},
        {"OpenCsDir", false, QStringLiteral("Создание резервного архива базы…"),
         QStringLiteral("message: Резервный архив текущей базы\r\"Test\"\rсоздан в директории\r") + drive
             + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.31")},
    };
    p.clock.moment = p.clock.moment.addSecs(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.stop ? " stopped" : ""));
        seen.clear();
        stop = c.stop;
        p.prompts.log.clear();
        p.prompts.folders = {drive};
        trigger(c.item);
        ASSERT_FALSE(seen.isEmpty());
        for (const Seen &s : std::as_const(seen)) {
            EXPECT_EQ(s.caption, c.caption);
            EXPECT_TRUE(s.stoppable);
            EXPECT_TRUE(s.busy);
        }
        if (c.stop) {
            EXPECT_EQ(seen.size(), 1); // stopped at once
        }
        EXPECT_EQ(p.prompts.log.last(), c.shown);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(folders(backUp), archives);
    }
    EXPECT_EQ(folders(drive + QStringLiteral("/Dravelin Keeper")), QStringList{QStringLiteral("Test 15.03.2024-10.20.31")});
}

// "Удалить все" right after the start, while the start-up archive is still being written: the
// command waits for it and deletes it with the rest; once it has ended, and once everything the
// start began is over, the only archive is the one the command makes last.
TEST(ArchiveMenusWindow, DeleteAllRightAfterTheStartLeavesOnlyTheArchiveItMakes)
{
    TempProgram p;
    p.makeBase();
    const QString backUp = p.path(QStringLiteral("Bases/Test/BackUp"));
    for (const char *stamp : {"01.02.2024 - 09.00.00", "02.02.2024 - 09.00.00"})
        writeBytes(backUp + QLatin1Char('/') + QLatin1String(stamp) + QStringLiteral("/Guard.cat"), "archive");
    Form1 w(p.session);
    auto *menus = w.findChild<ArchiveMenus *>();
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    bool held = false; // the start-up archive only
    menus->archives().setBeforeNaming([&] {
        if (std::exchange(held, true))
            return;
        reached.set_value();
        released.wait();
    });
    w.FormCreate();
    w.show();
    reached.get_future().wait(); // written, not named yet
    p.clock.moment = p.clock.moment.addSecs(1);
    p.prompts.log.clear();
    // The writing goes on while the command waits for it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    });
    w.findChild<QAction *>(QStringLiteral("DelBackUp"))->trigger();
    releaser.join();
    QCoreApplication::processEvents();
    menus->awaitArchive();
    w.findChild<BaseController *>()->awaitTidyUp();

    EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("message: Все оперативные архивы базы удалены"),
                                          QStringLiteral("message: Оперативный архив базы 15.03.2024 - 10.20.31 создан")}));
    EXPECT_EQ(folders(backUp), QStringList{QStringLiteral("15.03.2024 - 10.20.31")});
    w.close();
}

TEST(ArchiveChoice, ListsTheArchiveFoldersOnly)
{
    TempProgram p;
    const QString root = p.dir() + QStringLiteral("BackUp");
    for (const char *name : {"01.01.2024 - 08.00.00", "02.01.2024 - 08.00.00", ".02.01.2024 - 08.00.00.part"})
        QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(name));
    writeBytes(root + QStringLiteral("/notes.txt"), "x");
    ArchiveChoiceDialog dialog(QStringLiteral("Выберите архив"), root);
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("ArchiveList"));
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    shown.sort();
    EXPECT_EQ(shown, QStringList({QStringLiteral("01.01.2024 - 08.00.00"), QStringLiteral("02.01.2024 - 08.00.00")}));
}

namespace {

// Acts on each archive dialog as a user at the keyboard would, once it stands with its list in
// focus, and notes what it showed chosen then: "<rows> rows, <n> selected, current <row>".
struct ArchiveDialogUser
{
    using Act = std::function<void(QListWidget &)>;
    explicit ArchiveDialogUser(Act act)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            auto *dialog = qobject_cast<ArchiveChoiceDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("ArchiveList"));
            if (QApplication::focusWidget() != list && ++waited < 3000)
                return;
            waited = 0;
            seen.append(QStringLiteral("%1 rows, %2 selected, current %3")
                            .arg(list->count())
                            .arg(list->selectedItems().size())
                            .arg(list->currentRow()));
            act(*list);
        });
        timer.start(10);
    }

    QTimer timer;
    int waited = 0;
    QStringList seen;
};

void pressEnter(QListWidget &list)
{
    QTest::keyClick(&list, Qt::Key_Return);
}

} // namespace

// The dialog comes up with nothing chosen and no row current: Enter answers with the archive
// folder itself, which no command takes for an archive. Only a row the user picks is chosen.
TEST(ArchiveChoice, OnlyTheUsersPickIsChosen)
{
    TempProgram p;
    const QString root = p.dir() + QStringLiteral("BackUp");
    for (const char *name : {"01.01.2024 - 08.00.00", "02.01.2024 - 08.00.00", "03.01.2024 - 08.00.00"})
        QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(name));
    const struct
    {
        const char *what;
        int row; // the row the answer names, -1 for the folder itself, -2 for none (cancelled)
        std::function<void(QListWidget &)> act;
    } cases[] = {
        {"Enter at once", -1, pressEnter},
        {"Space at once", -1, [](QListWidget &l) { QTest::keyClick(&l, Qt::Key_Space); pressEnter(l); }},
        {"Down, then Enter", 0, [](QListWidget &l) { QTest::keyClick(&l, Qt::Key_Down); pressEnter(l); }},
        {"a click on a row, then OK", 1,
         [](QListWidget &l) {
             QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualItemRect(l.item(1)).center());
             l.window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
         }},
        {"a row picked, then Esc", -2,
         [](QListWidget &l) {
             l.item(1)->setSelected(true);
             QTest::keyClick(&l, Qt::Key_Escape);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString rowText;
        ArchiveDialogUser user([&](QListWidget &l) {
            if (c.row >= 0)
                rowText = l.item(c.row)->text();
            c.act(l);
        });
        const QString answer = ArchiveChoiceDialog::choose(nullptr, QStringLiteral("Выберите архив"), root);
        EXPECT_EQ(user.seen, QStringList{QStringLiteral("3 rows, 0 selected, current -1")});
        const QString expected = c.row == -2 ? QString() : c.row == -1 ? root : root + QLatin1Char('/') + rowText;
        EXPECT_EQ(answer, expected);
    }
}

// Enter on the archive dialog without a pick, from the menu and from the deletion start-up offers
// at ten archives: the command says an archive must be chosen, and no archive and no data change.
TEST(ArchiveMenusWindow, ArchiveDialogWithoutAPickChangesNothing)
{
    const QString wrongChoice = QStringLiteral("message: Вы должны выбрать директорию с датой и временем");
    const struct
    {
        const char *item; // nullptr: the start-up
        int archives;
    } cases[] = {{nullptr, 10}, {"N21", 2}, {"N19", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item ? c.item : "start-up");
        TempProgram p;
        const QString dbf = p.makeBase();
        addListTables(dbf);
        const QString backUp = p.dir() + QStringLiteral("Bases/Test/BackUp/");
        for (int i = 1; i <= c.archives; ++i) {
            const QString archive = backUp + QStringLiteral("%1.01.2024 - 08.00.00").arg(i, 2, 10, QLatin1Char('0'));
            FileOps::CopyFiles(p.dir() + QStringLiteral("NulDBF"), archive);
            addListTables(archive);
        }
        auto before = snapshot(backUp);
        ArchiveDialogUser user(pressEnter);
        Form1 w(p.session);
        w.FormCreate();
        w.findChild<ArchiveMenus *>()->awaitArchive();
        const auto data = snapshot(dbf);
        if (c.item) {
            ASSERT_TRUE(user.seen.isEmpty());
            before = snapshot(backUp); // with the start's own archive
            p.prompts.log.clear();
            w.findChild<QAction *>(QString::fromLatin1(c.item))->trigger();
        }

        EXPECT_EQ(user.seen, QStringList{QStringLiteral("%1 rows, 0 selected, current -1").arg(c.item ? c.archives + 1 : c.archives)});
        EXPECT_EQ(p.prompts.log.count(wrongChoice), 1) << p.prompts.log.join('\n').toStdString();
        EXPECT_EQ(snapshot(backUp), before);
        EXPECT_EQ(snapshot(dbf), data);
        EXPECT_TRUE(p.launcher.started.isEmpty());
    }
}

namespace {

// Makes the renames of folder replacements fail where the test says; cleared when it ends.
struct FailingRenames
{
    ~FailingRenames() { FolderCopy::setRenameHook({}); }
    // Fails the rename that moves `folder` aside (aside) or the one that gives a copy its name.
    void of(const QString &folder, bool aside)
    {
        const QString f = QDir::cleanPath(folder);
        FolderCopy::setRenameHook([f, aside](const QString &from, const QString &to) {
            return (aside ? QDir::cleanPath(from) : QDir::cleanPath(to)) != f;
        });
    }
};

} // namespace

// A restore or a same-second archive whose folder cannot be replaced leaves the old folder under
// its name with its content, and no copy beside it.
TEST_F(Archives, FailedFolderReplaceGivesTheOldFolderItsNameBack)
{
    FailingRenames renames;
    ASSERT_FALSE(archives.BackUpBase());
    const QString archive = backUp + QLatin1Char('/') + Stamp;
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed after the archive");
    const auto data = snapshot(dbf);
    const auto archived = snapshot(archive);
    for (bool aside : {true, false}) {
        SCOPED_TRACE(aside);
        renames.of(dbf, aside);
        p.prompts.log.clear();
        chooser.picks = {archive};
        EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Stay);
        EXPECT_EQ(snapshot(dbf), data);
        EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("DBF")}));
        EXPECT_TRUE(p.prompts.log.value(0).startsWith(QStringLiteral("error: ") + OperationalArchives::NotRestored))
            << p.prompts.log.join('\n').toStdString();

        // An archive made in the same second replaces the earlier one only whole.
        renames.of(archive, aside);
        EXPECT_TRUE(archives.BackUpBase());
        EXPECT_EQ(snapshot(archive), archived);
        EXPECT_EQ(folders(backUp), QStringList{Stamp});
    }
}

// A restore killed between its renames: the next start gives the data folder back its name when
// the copy never took its place, and removes what is left over when it did.
TEST_F(Archives, RestoreCutShortByACrashIsFinishedAtTheNextStart)
{
    ASSERT_FALSE(archives.BackUpBase());
    const auto archived = snapshot(backUp + QLatin1Char('/') + Stamp);
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed after the archive");
    const auto data = snapshot(dbf);
    for (bool copyInPlace : {false, true}) { // the copy in place last: it changes the data
        SCOPED_TRACE(copyInPlace);
        const QString old = FolderCopy::asideName(dbf);
        const QString fresh = FolderCopy::sibling(dbf, QStringLiteral("restore"));
        FileOps::CopyFiles(backUp + QLatin1Char('/') + Stamp, fresh);
        ASSERT_TRUE(QDir().rename(dbf, old));
        if (copyInPlace) {
            ASSERT_TRUE(QDir().rename(fresh, dbf));
        }
        FileOps::CopyFiles(backUp + QLatin1Char('/') + Stamp, backUp + QStringLiteral("/.") + Stamp + QStringLiteral(".part"));

        FolderCopy::finishInterrupted(base, FolderCopy::isBaseFolderName);
        FolderCopy::finishInterrupted(backUp, &OperationalArchives::isStampName);

        EXPECT_EQ(snapshot(dbf), copyInPlace ? archived : data);
        EXPECT_EQ(folders(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("DBF")}));
        EXPECT_EQ(folders(backUp), QStringList{Stamp});
    }
}

// A crash of a restore that found an older data folder set aside by an earlier failure: the
// current folder went aside too, and the copy never took its place. The next start puts back the
// newer folder, whatever the older one is called.
TEST_F(Archives, InterruptedReplaceNeverPutsAnOlderFolderInPlace)
{
    for (bool legacyName : {false, true}) {
        SCOPED_TRACE(legacyName);
        const QString stale = legacyName ? base + QStringLiteral(".DBF.old") : FolderCopy::asideName(dbf);
        FileOps::CopyFiles(dbf, stale);
        writeBytes(stale + QStringLiteral("/History.dat"), "stale");
        writeBytes(dbf + QStringLiteral("History.dat"), "current");
        const auto current = snapshot(dbf);
        const QString newer = FolderCopy::asideName(dbf);
        ASSERT_TRUE(QDir().rename(dbf, newer));

        FolderCopy::finishInterrupted(base, FolderCopy::isBaseFolderName);

        EXPECT_EQ(snapshot(dbf), current);
        EXPECT_EQ(folders(base), QStringList{QStringLiteral("DBF")});
    }
}

// What a replacement cut short left is found by the bytes of its name, however they read: a name
// that is no UTF-8 or holds a control character goes as any other leftover. A folder moved aside
// gets back only a place of its folder (a base's "DBF" and "Photo", an archive's stamp, a reserve
// copy's name), never one that a planted name chooses; so does a recorded replacement.
TEST_F(Archives, LeftoversAreFoundByTheirBytesAndOnlyPlacesAreGivenBack)
{
    const QString keeper = p.path(QStringLiteral("Keeper"));
    const FolderCopy::Places ofBase = FolderCopy::isBaseFolderName, ofArchives = &OperationalArchives::isStampName,
                             ofKeeper = &ReserveCopies::isCopyName;
    const struct {
        const char *name;
        QString folder;
        FolderCopy::Places places;
        QByteArray planted;
        QByteArray givenBack; // the place it takes; empty: it goes
    } cases[] = {
        {"a copy named on Windows", base, ofBase, ".\xcf\xee.restore", {}},
        {"a copy named in no encoding", base, ofBase, ".\xff\xfe.part", {}},
        {"the data folder with a line feed", base, ofBase, ".DBF\n.old-000002", {}},
        {"the photo folder with a tab", base, ofBase, ".Photo\t.old-000001", {}},
        {"another folder of the base", base, ofBase, ".Notes.old-000001", {}},
        {"the photo folder", base, ofBase, ".Photo.old-000001", "Photo"},
        {"an archive with a line feed", backUp, ofArchives, ".01.02.2024 - 09.00.00\n.old-000001", {}},
        {"an archive", backUp, ofArchives, ".01.02.2024 - 09.00.00.old-000001", "01.02.2024 - 09.00.00"},
        {"a reserve copy with a tab", keeper, ofKeeper, ".Test\t 01.02.2024-09.00.00.old-000001", {}},
        {"a reserve copy", keeper, ofKeeper, ".Test 01.02.2024-09.00.00.old-000001", "Test 01.02.2024-09.00.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder = Folder::make(c.folder);
        std::vector<Folder::Entry> before;
        ASSERT_TRUE(folder.list(&before));
        ASSERT_EQ(folder.makeFolder(c.planted), 0);
        ASSERT_FALSE(FileOps::writeNew(folder.enter(c.planted), "Guard.cat", "moved aside", 0644, false));

        FolderCopy::finishInterrupted(c.folder, c.places);

        std::vector<Folder::Entry> after;
        ASSERT_TRUE(folder.list(&after));
        auto names = [](const std::vector<Folder::Entry> &entries) {
            QSet<QByteArray> out;
            for (const Folder::Entry &e : entries)
                out.insert(e.name);
            return out;
        };
        QSet<QByteArray> expected = names(before);
        if (!c.givenBack.isEmpty())
            expected.insert(c.givenBack);
        EXPECT_EQ(names(after), expected);
        if (!c.givenBack.isEmpty()) {
            EXPECT_EQ(readBytes(c.folder + QLatin1Char('/') + QString::fromUtf8(c.givenBack) + QStringLiteral("/Guard.cat")), "moved aside");
        }
    }

    // A record of a replacement that names another place is not carried out.
    writeBytes(base + QStringLiteral(".Notes.part/Guard.cat"), "planted");
    writeBytes(base + QStringLiteral(".Notes.replacing"), ".Notes.part\tNotes\r\n");
    FolderCopy::finishInterrupted(base, ofBase);
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("Notes")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".Notes.part")));
}

namespace {

bool existsRaw(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

// What others plant in a data folder: a link to a private file elsewhere, a named pipe, and a file
// whose name was made on Windows (Windows-1251 bytes, not UTF-8). Every copy takes that file by its
// bytes, passes the link and the pipe by without opening them, and names them.
TEST_F(Archives, CopiesTakeRegularFilesByTheirBytesAndNameWhatTheyLeaveOut)
{
    QTemporaryDir outside;
    const QString secret = outside.path() + QStringLiteral("/private.txt");
    writeBytes(secret, "private");
    QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(secret, dbf + QStringLiteral("readme.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dbf + QStringLiteral("pipe.txt")).constData(), 0644), 0);
    const QByteArray windowsName = Cp1251::encode(u"Отчёт.txt");
    ASSERT_NE(QString::fromUtf8(windowsName).toUtf8(), windowsName); // not UTF-8
    const QByteArray rawDbf = QFile::encodeName(QDir::cleanPath(dbf)) + '/';
    ASSERT_FALSE(FileOps::writeNew(Folder::open(dbf), windowsName, "report", 0644, false));
    QStringList planted = {QDir::toNativeSeparators(dbf + QStringLiteral("pipe.txt")),
                           QDir::toNativeSeparators(dbf + QStringLiteral("readme.txt"))};

    const QString to = p.dir() + QStringLiteral("copy");
    const struct {
        const char *name;
        std::function<Error(QStringList *leftOut)> copy;
    } cases[] = {
        {"flat", [&](QStringList *leftOut) {
             FolderCopy::Details d;
             const Error e = FolderCopy::copyFlat(dbf, to, {}, &d);
             *leftOut = d.leftOut;
             return e;
         }},
        {"tree", [&](QStringList *leftOut) {
             FolderCopy::Details d;
             const Error e = FolderCopy::copyTree(dbf, to, {}, &d);
             *leftOut = d.leftOut;
             return e;
         }},
        {"snapshot", [&](QStringList *leftOut) {
             FolderCopy::Snapshot snap;
             if (Error e = FolderCopy::snapshotFlat(dbf, &snap))
                 return e;
             *leftOut = snap.leftOut;
             return FolderCopy::writeFlat(snap, to);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileOps::DeleteFolder(to);
        QStringList leftOut;
        const Error copied = c.copy(&leftOut);
        EXPECT_FALSE(copied) << copied.value_or(QString()).toStdString();
        leftOut.sort();
        EXPECT_EQ(leftOut, planted);
        const QByteArray rawTo = QFile::encodeName(to) + '/';
        EXPECT_FALSE(existsRaw(rawTo + "readme.txt"));
        EXPECT_FALSE(existsRaw(rawTo + "pipe.txt"));
        const int fd = ::open((rawTo + windowsName).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char bytes[16] = {};
        EXPECT_EQ(::read(fd, bytes, sizeof bytes), 6);
        ::close(fd);
        EXPECT_EQ(QByteArray(bytes), "report");
    }

    // The commands say so after their own message.
    archives.create();
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("message: Оперативный архив базы ") + Stamp + QStringLiteral(" создан\r")));
    for (const QString &name : planted)
        EXPECT_TRUE(p.prompts.log[0].contains(name)) << p.prompts.log[0].toStdString();

    const QString archive = backUp + QLatin1Char('/') + Stamp;
    ASSERT_TRUE(QFile::link(secret, archive + QStringLiteral("/note.txt")));
    p.prompts.log.clear();
    chooser.picks = {archive};
    EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Restart);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("message: ") + OperationalArchives::Restored + QLatin1Char('\r')))
        << p.prompts.log[0].toStdString();
    EXPECT_TRUE(p.prompts.log[0].contains(QDir::toNativeSeparators(archive + QStringLiteral("/note.txt"))));
    EXPECT_FALSE(QFileInfo(dbf + QStringLiteral("note.txt")).isSymLink());
    EXPECT_TRUE(existsRaw(rawDbf + windowsName));
    // Folders holding such a name are deleted whole as well.
    EXPECT_TRUE(FileOps::DeleteFolder(to));
    EXPECT_TRUE(FileOps::DeleteFolder(base));
}

// The copies of templates go through the file layer: a test disk counts their syncs instead of
// making them, and a file it cannot read fails the copy.
TEST_F(Archives, TemplateCopiesGoThroughTheFileLayer)
{
    FailingFiles disk;
    SaveFile::ScopedFileLayer layer(disk);
    const QString nul = p.dir() + QStringLiteral("NulDBF");
    EXPECT_TRUE(FileOps::CopyFiles(nul + QStringLiteral("/*"), p.dir() + QStringLiteral("first")));
    EXPECT_EQ(disk.syncs, int(snapshot(nul).size()));
    disk.unreadable = {QStringLiteral("Mask.dat")};
    EXPECT_FALSE(FileOps::CopyFiles(nul + QStringLiteral("/*"), p.dir() + QStringLiteral("second")));
}

// A hidden copy that another run is still writing (it holds the folder) is no left-over: the
// tidy-ups of a start pass it by, and take it once nobody holds it.
TEST_F(Archives, TidyUpLeavesAFolderAnotherRunIsWriting)
{
    const QString part = backUp + QStringLiteral("/.") + Stamp + QStringLiteral(".part");
    const QString restore = base + QStringLiteral(".DBF.restore");
    for (const QString &f : {part, restore})
        writeBytes(f + QStringLiteral("/Guard.cat"), "being written");
    HeldLock partHeld, restoreHeld;
    ASSERT_EQ(partHeld.take(QFile::encodeName(part)), HeldLock::Take::Held);
    ASSERT_EQ(restoreHeld.take(QFile::encodeName(restore)), HeldLock::Take::Held);

    FolderCopy::finishInterrupted(base, FolderCopy::isBaseFolderName);
    FolderCopy::finishInterrupted(backUp, &OperationalArchives::isStampName);
    FolderCopy::removeLeftovers(backUp, QStringLiteral("part"));
    EXPECT_TRUE(QFileInfo::exists(part + QStringLiteral("/Guard.cat")));
    EXPECT_TRUE(QFileInfo::exists(restore + QStringLiteral("/Guard.cat")));

    partHeld.release();
    restoreHeld.release();
    FolderCopy::finishInterrupted(base, FolderCopy::isBaseFolderName);
    FolderCopy::removeLeftovers(backUp, QStringLiteral("part"));
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_FALSE(QFileInfo::exists(restore));
}

// An archive is published only whole: a file lost, cut short or added before it takes its name
// leaves no archive and a message.
TEST_F(Archives, ArchiveThatLostAFileOnTheWayIsNotPublished)
{
    const struct {
        const char *name;
        std::function<void(const QString &part)> spoil;
    } cases[] = {
        {"lost", [](const QString &part) { QFile::remove(part + QStringLiteral("/Guard.cat")); }},
        {"cut short", [](const QString &part) { writeBytes(part + QStringLiteral("/Guard.cat"), "x"); }},
        {"one more", [](const QString &part) { writeBytes(part + QStringLiteral("/extra.txt"), "x"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        archives.setBeforeNaming([&] { c.spoil(backUp + QStringLiteral("/.") + Stamp + QStringLiteral(".part")); });
        p.prompts.log.clear();
        archives.create();
        ASSERT_EQ(p.prompts.log.size(), 1);
        EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Оперативный архив базы ") + Stamp + QStringLiteral(" не создан.")))
            << p.prompts.log[0].toStdString();
        EXPECT_TRUE(folders(backUp).isEmpty());
    }
}

// The start-up archive reads the data folder at one moment and writes it later: what it holds in
// memory meanwhile is bounded, the files past the bound are copied one by one when it is written,
// and the archive is the folder all the same (planted huge files cannot exhaust memory).
TEST_F(Archives, SnapshotHoldsNoMoreThanItsBoundAndCopiesTheRest)
{
    for (int i = 0; i < 6; ++i)
        writeBytes(dbf + QStringLiteral("big%1.dat").arg(i), QByteArray(600 << 10, char('a' + i)));
    const qint64 bound = qint64(1) << 20;
    FolderCopy::Snapshot s;
    ASSERT_FALSE(FolderCopy::snapshotFlat(dbf, &s, bound));
    qint64 held = 0;
    for (const QByteArray &b : s.storage)
        held += b.size();
    EXPECT_LE(held, bound + (qint64(2) << 20)); // a buffer may carry up to one large page of slack
    EXPECT_GE(std::count_if(s.files.begin(), s.files.end(), [](const auto &f) { return f.streamed; }), 5);
    const QString to = p.dir() + QStringLiteral("copy");
    ASSERT_FALSE(FolderCopy::writeFlat(s, to));
    EXPECT_FALSE(FolderCopy::checkWritten(s, to));
    EXPECT_EQ(snapshot(to), snapshot(dbf, true));
}

namespace {

// A file of `size` bytes holding data only in its first and last 4 KB, a hole between; false
// where the file system makes no holes.
bool plantSparse(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray head(4096, 'h'), tail(4096, 't');
    const bool written = ::pwrite(fd, head.constData(), head.size(), 0) == head.size()
                         && ::pwrite(fd, tail.constData(), tail.size(), size - tail.size()) == tail.size();
    struct stat st;
    const bool sparse = written && ::fstat(fd, &st) == 0 && qint64(st.st_blocks) * 512 < size / 2;
    ::close(fd);
    return sparse;
}

// The bytes the regular files under folder take on the disk (each at most its size).
qint64 dataOnDisk(const QString &folder, bool flat = false)
{
    qint64 total = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat st;
        if (::lstat(QFile::encodeName(f.filePath()).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && !flat)
            total += dataOnDisk(f.filePath());
        else if (S_ISREG(st.st_mode))
            total += std::min<qint64>(st.st_size, qint64(st.st_blocks) * 512);
    }
    return total;
}

QByteArray bytesAt(const QString &path, qint64 at, qint64 n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(at))
        return QByteArray();
    return f.read(n);
}

} // namespace

// Sparse files planted in the data folder (hundreds of megabytes of holes, kilobytes of data)
// make no huge copies: every copy keeps the holes and takes about the space of the data on the
// disk, with the same bytes in it.
TEST_F(Archives, CopiesOfSparseFilesTakeOnlyTheSpaceOfTheirData)
{
    constexpr qint64 Size = qint64(250) << 20;
    for (int i = 0; i < 4; ++i) {
        if (!plantSparse(dbf + QStringLiteral("Разреженный%1.dat").arg(i), Size))
            GTEST_SKIP() << "the file system of the temporary folder makes no holes";
    }
    const QString to = p.dir() + QStringLiteral("copy");
    const struct {
        const char *name;
        std::function<void()> copy;
        QString made;
    } cases[] = {
        {"archive",
         [&] {
             archives.create();
             EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Оперативный архив базы ") + Stamp + QStringLiteral(" создан")});
         },
         backUp + QLatin1Char('/') + Stamp},
        {"flat copy", [&] { EXPECT_FALSE(FolderCopy::copyFlat(dbf, to)); }, to},
        {"tree copy", [&] { EXPECT_FALSE(FolderCopy::copyTree(dbf, to)); }, to},
        {"file copy", [&] { EXPECT_TRUE(FileOps::CopyFiles(dbf + QStringLiteral("*.dat"), to)); }, to},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileOps::DeleteFolder(to);
        p.prompts.log.clear();
        c.copy();
        EXPECT_LE(dataOnDisk(c.made), dataOnDisk(dbf) + (qint64(1) << 20));
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("/Разреженный%1.dat").arg(i);
            EXPECT_EQ(QFileInfo(c.made + name).size(), Size);
            EXPECT_EQ(bytesAt(c.made + name, 0, 4096), QByteArray(4096, 'h'));
            EXPECT_EQ(bytesAt(c.made + name, Size / 2, 4096), QByteArray(4096, '\0'));
            EXPECT_EQ(bytesAt(c.made + name, Size - 4096, 4096), QByteArray(4096, 't'));
        }
    }
}

// A copy takes at most its bound of data: the largest files are left out until the rest fit,
// and named after the command's message. A sparse file counts by its data alone.
TEST_F(Archives, CopiesLeaveOutTheLargestFilesPastTheirBoundAndNameThem)
{
    const QString drive = p.makeDrive();
    ReserveCopies reserve(p.session, chooser.fn());
    if (!plantSparse(dbf + QStringLiteral("Разреженный.dat"), qint64(250) << 20))
        GTEST_SKIP() << "the file system of the temporary folder makes no holes";
    writeBytes(base + QStringLiteral("Photo/1.jpg"), "photo");
    constexpr qint64 Big = 64 << 10;
    writeBytes(dbf + QStringLiteral("Большой1.dat"), QByteArray(Big, 'b'));
    writeBytes(dbf + QStringLiteral("Большой2.dat"), QByteArray(Big, 'b'));
    const struct {
        const char *name;
        std::function<void(qint64 bound)> run;
        QString made;
        qint64 data; // of everything the copy would take
        QString done;
    } cases[] = {
        {"archive",
         [&](qint64 bound) {
             archives.setBound(bound);
             archives.create();
         },
         backUp + QLatin1Char('/') + Stamp, dataOnDisk(dbf, true),
         QStringLiteral("message: Оперативный архив базы ") + Stamp + QStringLiteral(" создан\r")},
        {"reserve copy",
         [&](qint64 bound) {
             reserve.setBound(bound);
             p.prompts.folders = {drive};
             reserve.make();
         },
         drive + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.30/DBF"),
         dataOnDisk(dbf) + dataOnDisk(base + QStringLiteral("Photo")),
         QStringLiteral("message: Резервный архив текущей базы\r\"Test\"\rсоздан в директории\r")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p.prompts.log.clear();
        // Room for one of the two large files, not for both.
        const qint64 bound = c.data - Big / 2;
        c.run(bound);
        ASSERT_FALSE(p.prompts.log.isEmpty());
        const QString &shown = p.prompts.log.last();
        EXPECT_TRUE(shown.startsWith(c.done)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\rНе скопированы файлы сверх %1 байт, больше которых копия не занимает: %2")
                                       .arg(bound)
                                       .arg(QDir::toNativeSeparators(dbf + QStringLiteral("Большой1.dat")))))
            << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.made + QStringLiteral("/Большой1.dat")));
        for (const char *kept : {"/Большой2.dat", "/Разреженный.dat", "/Guard.cat"})
            EXPECT_TRUE(QFileInfo::exists(c.made + QString::fromUtf8(kept))) << kept;
        EXPECT_LE(dataOnDisk(c.made), bound);
    }
}

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

gid_t groupOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return gid_t(-1);
    return st.st_gid;
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

} // namespace

// The administrator password's file that only its owner may read, in a data folder only its owner
// may enter, stays so in every copy of the base and after every restore; a file anyone may read
// keeps its permissions too, and a file or folder of another group keeps that group (the tests run
// as root, who may give it). No copy is readable by more people than what it copies.
TEST_F(Archives, EveryCopyAndEveryRestoreHasThePermissionsOfWhatItCopies)
{
    constexpr gid_t Metrology = 4242;
    const QString drive = p.makeDrive();
    ReserveCopies reserve(p.session, chooser.fn());
    const QString photo = base + QStringLiteral("Photo");
    writeBytes(photo + QStringLiteral("/1.jpg"), "photo");
    writeBytes(photo + QStringLiteral("/Старые/2.jpg"), "old photo");
    setMode(dbf + QStringLiteral("Guard.cat"), 0600);
    setMode(dbf, 0700);
    setMode(photo + QStringLiteral("/1.jpg"), 0600);
    setMode(photo + QStringLiteral("/Старые"), 0700);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(dbf + QStringLiteral("Guard.cat")).constData(), uid_t(-1), Metrology), 0);
        ASSERT_EQ(::chown(QFile::encodeName(photo + QStringLiteral("/Старые")).constData(), uid_t(-1), Metrology), 0);
    }
    const QString table = QStringLiteral("/Приборы КИП и А СКЛАД.dat");
    const mode_t tableMode = modeOf(dbf + table);
    const auto expectData = [&](const QString &data) {
        EXPECT_EQ(modeOf(data), mode_t(0700));
        EXPECT_EQ(modeOf(data + QStringLiteral("/Guard.cat")), mode_t(0600));
        if (root) {
            EXPECT_EQ(groupOf(data + QStringLiteral("/Guard.cat")), Metrology);
        }
        EXPECT_EQ(modeOf(data + table), tableMode);
    };
    const auto expectPhotos = [&](const QString &photos) {
        EXPECT_EQ(modeOf(photos + QStringLiteral("/1.jpg")), mode_t(0600));
        EXPECT_EQ(modeOf(photos + QStringLiteral("/Старые")), mode_t(0700));
        if (root) {
            EXPECT_EQ(groupOf(photos + QStringLiteral("/Старые")), Metrology);
        }
    };

    {
        SCOPED_TRACE("start-up archive");
        archives.startUp();
        archives.awaitWriting();
        expectData(backUp + QLatin1Char('/') + Stamp);
    }
    {
        SCOPED_TRACE("archive whose files are copied one by one, past the memory of its snapshot");
        FolderCopy::Snapshot files;
        ASSERT_FALSE(FolderCopy::snapshotFlat(dbf, &files, 0));
        ASSERT_FALSE(FolderCopy::writeFlat(files, p.path(QStringLiteral("streamed"))));
        expectData(p.path(QStringLiteral("streamed")));
    }
    {
        SCOPED_TRACE("folder copy");
        ASSERT_TRUE(FileOps::CopyFiles(dbf, p.path(QStringLiteral("copied"))));
        expectData(p.path(QStringLiteral("copied")));
    }
    {
        SCOPED_TRACE("restore from the archive");
        chooser.picks = {backUp + QLatin1Char('/') + Stamp};
        ASSERT_EQ(archives.restore(), OperationalArchives::Outcome::Restart);
        expectData(dbf);
    }
    const QString copy = drive + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.30");
    {
        SCOPED_TRACE("reserve copy");
        p.prompts.folders = {drive};
        reserve.make();
        expectData(copy + QStringLiteral("/DBF"));
        expectPhotos(copy + QStringLiteral("/Photo"));
    }
    {
        SCOPED_TRACE("restore from the reserve copy");
        p.prompts.folders = {drive};
        chooser.picks = {copy};
        ASSERT_EQ(reserve.restore(), ReserveCopies::Outcome::Restart);
        expectData(dbf);
        expectPhotos(photo);
    }
}
