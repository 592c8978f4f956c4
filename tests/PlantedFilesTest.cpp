#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseSelection.h"
#include "Form1.h"
#include "MessageText.h"
#include "OperationalArchives.h"
#include "ReserveCopies.h"
#include "SaveFile.h"
#include "StringGrid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A base lies in a folder others write. What they plant where a file of the base belongs (a link
// to a file of someone's home, a named pipe, a link to a device) is refused by name; nothing is
// written through it, and the start neither waits on it nor fills memory from it.

namespace {

QString warehouse(const QString &dbf)
{
    return dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat");
}

// Every error shown, one string.
QString errors(const ScriptedPrompts &prompts)
{
    return prompts.log.filter(QStringLiteral("error: ")).join(QLatin1Char('\n'));
}

} // namespace

// The journal and the settings linked to a file of someone's home: the start's journal line does
// not land there, the settings are not taken from there, and the user learns which file it was.
TEST(PlantedFiles, BaseFileLinkedOutsideIsRefusedByName)
{
    for (const char *file : {"History.dat", "Guard.cat", "Object.bin", "NumberFaq.bin"}) {
        SCOPED_TRACE(file);
        TempProgram p;
        const QString dbf = p.makeBase();
        QTemporaryDir home;
        const QString profile = home.path() + QStringLiteral("/.profile");
        writeBytes(profile, "export PATH\n");
        const QString planted = dbf + QString::fromLatin1(file);
        QFile::remove(planted);
        ASSERT_TRUE(QFile::link(profile, planted));

        Form1 w(p.session);
        w.FormCreate();
        w.findChild<ArchiveMenus *>()->awaitArchive();

        EXPECT_EQ(readBytes(profile), "export PATH\n");
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        EXPECT_TRUE(errors(p.prompts).contains(QDir::toNativeSeparators(planted))) << errors(p.prompts).toStdString();
    }
}

// A table that is no regular file is refused by name at the start; the window opens, and no save
// of the list goes through the link.
TEST(PlantedFiles, TableThatIsNoRegularFileIsRefusedByName)
{
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/private.txt");
    struct Case
    {
        const char *name;
        std::function<bool(const QString &table)> plant;
    };
    const Case cases[] = {
        {"link to a file outside", [&](const QString &t) {
             writeBytes(target, crlfLines({InstrumentHeader, EmptyRow}));
             return QFile::link(target, t);
         }},
        {"named pipe", [](const QString &t) { return ::mkfifo(QFile::encodeName(t).constData(), 0644) == 0; }},
        {"link to an endless device", [](const QString &t) { return QFile::link(QStringLiteral("/dev/zero"), t); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgram p;
        const QString dbf = p.makeBase();
        QFile::remove(warehouse(dbf));
        ASSERT_TRUE(c.plant(warehouse(dbf)));
        const QByteArray targetBefore = readBytes(target);

        Form1 w(p.session);
        w.FormCreate();
        w.findChild<ArchiveMenus *>()->awaitArchive();

        EXPECT_TRUE(errors(p.prompts).contains(QDir::toNativeSeparators(warehouse(dbf)))) << errors(p.prompts).toStdString();
        EXPECT_EQ(readBytes(target), targetBefore);
        EXPECT_FALSE(QFileInfo(warehouse(dbf)).isFile() && !QFileInfo(warehouse(dbf)).isSymLink());
    }
}

// A named pipe among the files of the data folder: the start and its archive name it instead of
// waiting for a writer that never comes.
TEST(PlantedFiles, NamedPipeInTheDataFolderDoesNotStopTheStart)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    ASSERT_EQ(::mkfifo(QFile::encodeName(dbf + QStringLiteral("pipe.txt")).constData(), 0644), 0);

    Form1 w(p.session);
    w.FormCreate();
    w.findChild<ArchiveMenus *>()->awaitArchive();

    EXPECT_EQ(p.session.DBFDir, dbf);
    EXPECT_FALSE(p.session.readOnly());
    EXPECT_TRUE(errors(p.prompts).contains(QDir::toNativeSeparators(dbf + QStringLiteral("pipe.txt"))))
        << errors(p.prompts).toStdString();
}

// What others plant in a base to freeze the window in a message box (a text of megabytes, a list
// of thousands of names) gives messages of a bounded size: each text is cut and each list is
// counted past its first names. Some things are planted while the program runs, and are met at the
// next change of the tab.
TEST(PlantedFiles, MessagesAboutPlantedTextStaySmall)
{
    const QByteArray huge(2 << 20, char(0xC0)); // "А" in Windows-1251
    struct Case
    {
        const char *name;
        std::function<void(const QString &base, const QString &dbf)> plant;
        const char *shown; // a piece of the message that tells the row was reached
        bool whileRunning = false;
    };
    const Case cases[] = {
        {"a lock line of 3 MB",
         [](const QString &base, const QString &) { writeBytes(base + QStringLiteral("Busy.txt"), QByteArray(3 << 20, 'x') + "\r\n"); },
         "xxxxxxxx"},
        {"a refused object name of 2 MB",
         [&](const QString &, const QString &dbf) {
             writeBytes(dbf + QStringLiteral("Object.bin"), huge + "|\r\n" + huge + "\r\n");
         },
         "пропущены имена"},
        {"20 000 object names whose tables are links",
         [](const QString &, const QString &dbf) {
             QByteArray list;
             for (int i = 0; i < 20000; ++i) {
                 const QByteArray name = "t" + QByteArray::number(i);
                 list += name + "\r\n";
                 ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(dbf) + name + ".dat"), 0);
             }
             writeBytes(dbf + QStringLiteral("Object.bin"), list);
         },
         "и ещё 19990", true},
        {"20 000 links in the data folder at the start",
         [](const QString &, const QString &dbf) {
             for (int i = 0; i < 20000; ++i)
                 ASSERT_EQ(::symlink("/dev/null", (QFile::encodeName(dbf) + "l" + QByteArray::number(i)).constData()), 0);
         },
         "и ещё 19990"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgram p;
        const QString dbf = p.makeBase();
        const QString base = QDir::cleanPath(dbf + QStringLiteral("..")) + QLatin1Char('/');
        if (!c.whileRunning)
            c.plant(base, dbf);

        Form1 w(p.session);
        w.FormCreate();
        w.findChild<ArchiveMenus *>()->awaitArchive();
        if (c.whileRunning)
            c.plant(base, dbf);
        w.PageC1()->setCurrentIndex(4);

        ASSERT_FALSE(p.prompts.log.isEmpty());
        EXPECT_TRUE(p.prompts.log.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.shown)))
            << p.prompts.log.join(QLatin1Char('\n')).left(2000).toStdString();
        for (const QString &message : p.prompts.log)
            EXPECT_LE(message.size(), MessageText::MessageChars) << message.left(300).toStdString();
    }
}

namespace {

// A data folder where the user may change files but make none (some synced folders): every new
// file is refused, so saves fall back to writing in place.
class NoNewFiles : public SaveFile::FileLayer
{
public:
    NoNewFiles()
        : m_use(*this)
    {
    }
    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        if (flags & O_EXCL) {
            errno = EACCES;
            return -1;
        }
        return FileLayer::openAt(dir, name, flags, mode);
    }
    int sync(int) override { return 0; }

private:
    SaveFile::ScopedFileLayer m_use;
};

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Whoever may add a name to a shared base can give a file of the user's own (a shell profile, the
// FTP password) a second name in it, where the file system allows such hard links. Nothing the
// program writes, appends or finishes in place reaches that file: it is replaced by a new file
// under the base's name, or, where the folder allows no new file, refused with its name. A copy
// takes it with its own permissions, so a file only its owner reads stays so in the copy.
TEST(PlantedFiles, SecondNameOfAFileOutsideTheBaseIsNeverWrittenThrough)
{
    enum class Act { Append, Save, FinishPending, Archive, ReserveCopy };
    const struct {
        const char *what;
        Act act;
        bool noNewFiles;
        const char *file;
    } cases[] = {
        {"append", Act::Append, false, "History.dat"},
        {"append in a folder that refuses new files", Act::Append, true, "History.dat"},
        {"save", Act::Save, false, "Приборы КИП и А СКЛАД.dat"},
        {"save in a folder that refuses new files", Act::Save, true, "Приборы КИП и А СКЛАД.dat"},
        {"pending finish", Act::FinishPending, false, "Object.bin"},
        {"pending finish in a folder that refuses new files", Act::FinishPending, true, "Object.bin"},
        {"archive copy", Act::Archive, false, "Leak.bin"},
        {"reserve copy", Act::ReserveCopy, false, "Leak.bin"},
    };
    const QByteArray own = "export PATH=/usr/bin\n";
    const QByteArray fresh = "new content\r\n";
    for (const auto &c : cases) {
        for (const bool twoNames : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (twoNames ? ", two names" : ", one name"));
            TempProgram p;
            const QString dbf = p.makeBase();
            ASSERT_FALSE(BaseSelection::read(p.session));
            QTemporaryDir home;
            const QString outside = home.path() + QStringLiteral("/.profile");
            writeBytes(outside, own);
            ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0600), 0);
            const QString file = dbf + QString::fromUtf8(c.file);
            QFile::remove(file);
            if (twoNames) {
                ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(file).constData()), 0);
            } else {
                writeBytes(file, own);
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
            }

            Error e;
            QByteArray expected = fresh; // what the base's file holds after the command
            QString copy;                // the file's copy, for a copy
            std::optional<NoNewFiles> refusing;
            if (c.noNewFiles)
                refusing.emplace();
            switch (c.act) {
            case Act::Append: {
                e = SaveFile::append(file, fresh, /*mustExist=*/true);
                expected = own + fresh;
                break;
            }
            case Act::Save: {
                e = SaveFile::write(file, fresh);
                break;
            }
            case Act::FinishPending: {
                // What a save in place killed half-way leaves beside the file (or what was planted).
                writeBytes(dbf + QStringLiteral(".Object.bin.pending"),
                           fresh + "\ndravelin-pending " + QByteArray::number(fresh.size()) + ' '
                               + QCryptographicHash::hash(fresh, QCryptographicHash::Sha1).toHex() + '\n');
                e = SaveFile::finishPending(dbf);
                break;
            }
            case Act::Archive: {
                ScriptedChooser chooser;
                OperationalArchives archives(p.session, chooser.fn());
                e = archives.BackUpBase();
                copy = p.session.BaseDir + QStringLiteral("BackUp/15.03.2024 - 10.20.30/Leak.bin");
                expected = own;
                break;
            }
            case Act::ReserveCopy: {
                p.prompts.folders = {p.makeDrive()};
                ScriptedChooser chooser;
                ReserveCopies(p.session, chooser.fn()).make();
                copy = p.path(QStringLiteral("D/Dravelin Keeper/Test 15.03.2024-10.20.30/DBF/Leak.bin"));
                expected = own;
                break;
            }
            }
            refusing.reset();

            EXPECT_EQ(readBytes(outside), own);
            EXPECT_EQ(statOf(outside).st_mode & 07777, mode_t(0600));
            const bool refused = twoNames && c.noNewFiles;
            if (refused) {
                EXPECT_TRUE(e);
                EXPECT_TRUE(e && e->contains(QDir::toNativeSeparators(file))) << e.value_or(QString()).toStdString();
                EXPECT_TRUE(e && e->contains(QStringLiteral("другие имена"))) << e.value_or(QString()).toStdString();
                EXPECT_EQ(statOf(outside).st_nlink, nlink_t(2)); // the base's name is left as it was
            } else {
                EXPECT_FALSE(e) << e->toStdString();
                EXPECT_EQ(readBytes(file), expected);
                const bool copied = c.act == Act::Archive || c.act == Act::ReserveCopy;
                // A command that wrote gave the base's name a file of its own.
                EXPECT_EQ(statOf(outside).st_nlink, nlink_t(twoNames && copied ? 2 : 1));
            }
            if (!copy.isEmpty()) {
                EXPECT_EQ(readBytes(copy), own);
                EXPECT_EQ(statOf(copy).st_mode & 07777, mode_t(0600));
                EXPECT_EQ(statOf(copy).st_nlink, nlink_t(1));
            }
        }
    }
}
