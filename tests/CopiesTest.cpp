#include "TestSupport.h"

#include "BaseSelection.h"
#include "FileOps.h"
#include "OperationalArchives.h"
#include "ReserveCopies.h"
#include "SaveFile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <fcntl.h>

namespace {

// Counts the bytes written into each file, by its name in whatever folder it lies, and in all.
class WrittenBytes : public SaveFile::FileLayer
{
public:
    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        const int fd = FileLayer::openAt(dir, name, flags, mode);
        const std::lock_guard lock(m_mutex);
        if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY)
            m_names[fd] = name;
        return fd;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        const ssize_t n = FileLayer::write(fd, data, size);
        const std::lock_guard lock(m_mutex);
        if (n > 0) {
            m_total += n;
            if (const auto it = m_names.find(fd); it != m_names.end())
                m_bytes[it->second] += n;
        }
        return n;
    }
    int close(int fd) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_names.erase(fd);
        }
        return FileLayer::close(fd);
    }
    qint64 total() const
    {
        const std::lock_guard lock(m_mutex);
        return m_total;
    }
    qint64 into(const QByteArray &name) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_bytes.find(name);
        return it == m_bytes.end() ? 0 : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, QByteArray> m_names;
    std::map<QByteArray, qint64> m_bytes;
    qint64 m_total = 0;
};

// Pieces of a few kilobytes for the time of a test.
struct SmallPieces
{
    explicit SmallPieces(qint64 bytes) { FileOps::setPieceSize(bytes); }
    ~SmallPieces() { FileOps::setPieceSize(0); }
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class Copies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        ASSERT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        drive = p.makeDrive();
        addListTables(dbf);
        writeBytes(base + QStringLiteral("Photo/12345.jpg"), "photo");
        ASSERT_FALSE(archives.BackUpBase()); // an earlier archive
        p.clock.advanceDays(1);
    }

    TempProgram p;
    ScriptedChooser chooser;
    OperationalArchives archives{p.session, chooser.fn()};
    ReserveCopies reserve{p.session, chooser.fn()};
    QString dbf, base, drive;
};

} // namespace

// A file of many pieces moves the progress on while it is copied, one step a piece, in every copy
// the user waits for; "Отмена" inside it stops the copy at that piece: nothing more is written,
// and nothing half-made is left anywhere.
TEST_F(Copies, ReportInsideALargeFileAndStopWithinAPiece)
{
    constexpr qint64 Piece = 4096;
    constexpr int Pieces = 10;
    const SmallPieces pieces(Piece);
    QByteArray large(Pieces * Piece + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    const QString archive = archives.folder() + QStringLiteral("/16.03.2024 - 10.20.30");
    const QString copy = drive + QStringLiteral("/Dravelin Keeper/Test 16.03.2024-10.20.30");

    const struct {
        const char *name;
        QString file; // the large file, as the copy finds it
        std::function<void()> prepare;
        std::function<void()> run;
        QString done; // the start of its message when it is done
    } cases[] = {
        {"operational archive", dbf + QStringLiteral("Large.bin"), [] {}, [&] { archives.create(); },
         QStringLiteral("message: Оперативный архив базы 16.03.2024 - 10.20.30 создан")},
        {"restore from it", archive + QStringLiteral("/Large.bin"), [] {},
         [&] {
             chooser.picks = {archive};
             archives.restore();
         },
         QStringLiteral("message: ") + OperationalArchives::Restored},
        {"reserve copy", base + QStringLiteral("Photo/Large.jpg"), [] {},
         [&] {
             p.prompts.folders = {drive};
             reserve.make();
         },
         QStringLiteral("message: Резервный архив текущей базы")},
        {"restore from it", copy + QStringLiteral("/Photo/Large.jpg"), [&] { QFile::remove(base + QStringLiteral("Photo/Large.jpg")); },
         [&] {
             p.prompts.folders = {drive};
             chooser.picks = {copy};
             reserve.restore();
         },
         QStringLiteral("message: ") + OperationalArchives::Restored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file, large);
        c.prepare();
        const QByteArray name = QFile::encodeName(QFileInfo(c.file).fileName());
        const auto baseBefore = snapshot(base);
        const auto driveBefore = snapshot(drive);
        const QStringList baseEntries = entries(base), backUpEntries = entries(archives.folder());

        // Stopped at the third piece.
        {
            WrittenBytes disk;
            const SaveFile::ScopedFileLayer layer(disk);
            ProgressLog progress;
            qint64 writtenAtStop = -1;
            progress.stopWhen = [&] {
                if (disk.into(name) != 3 * Piece)
                    return false;
                writtenAtStop = disk.total();
                return true;
            };
            archives.setProgress(progress.stages());
            reserve.setProgress(progress.stages());
            p.prompts.log.clear();
            c.run();
            EXPECT_EQ(progress.faults(), QString());
            ASSERT_GE(writtenAtStop, 0);
            EXPECT_EQ(disk.total(), writtenAtStop); // nothing more after the stop
            ASSERT_FALSE(p.prompts.log.isEmpty());
            EXPECT_TRUE(p.prompts.log.last().startsWith(QStringLiteral("message: "))) << p.prompts.log.last().toStdString();
            EXPECT_TRUE(p.prompts.log.last().endsWith(stoppedByUser())) << p.prompts.log.last().toStdString();
            EXPECT_EQ(snapshot(base), baseBefore);
            EXPECT_EQ(snapshot(drive), driveBefore);
            EXPECT_EQ(entries(base), baseEntries);
            EXPECT_EQ(entries(archives.folder()), backUpEntries);
        }

        // Not stopped: a report after every whole piece of the file, its last step kept for its end.
        WrittenBytes disk;
        const SaveFile::ScopedFileLayer layer(disk);
        ProgressLog progress;
        int inside = 0;
        progress.stopWhen = [&] {
            inside += disk.into(name) > 0 && disk.into(name) < large.size();
            return false;
        };
        archives.setProgress(progress.stages());
        reserve.setProgress(progress.stages());
        p.prompts.log.clear();
        c.run();
        EXPECT_EQ(progress.faults(), QString());
        EXPECT_EQ(inside, Pieces);
        EXPECT_EQ(disk.into(name), large.size());
        ASSERT_FALSE(p.prompts.log.isEmpty());
        EXPECT_TRUE(p.prompts.log.last().startsWith(c.done)) << p.prompts.log.last().toStdString();
    }
    EXPECT_EQ(readBytes(dbf + QStringLiteral("Large.bin")), large);
    EXPECT_EQ(readBytes(base + QStringLiteral("Photo/Large.jpg")), large);
}

// What saves keep beside the files they write for a while (temporary files, the side files of
// writes in place, the lock of a transaction), under way or left by a killed run, is no data: no
// copy takes it, and a restore does not bring it back from a copy that holds it. The record of an
// unfinished change is data: copies keep it, so that the change is finished wherever a copy is
// used.
TEST_F(Copies, LeaveOutWhatSavesKeepForAWhileAndKeepTheRecordOfAChange)
{
    const QString photo = base + QStringLiteral("Photo");
    writeBytes(dbf + QStringLiteral("Transaction.tmp"), "a change to finish");
    const QStringList data = entries(dbf), photos = entries(photo);
    ASSERT_TRUE(data.contains(QStringLiteral("Transaction.tmp")));
    auto plant = [](const QString &dataCopy, const QString &photoCopy) {
        for (const char *name : {"Guard.cat.1kz7qv.tmp", "Transaction.tmp.0.tmp", ".Guard.cat.pending", "Transaction.lock"})
            writeBytes(dataCopy + QLatin1Char('/') + QLatin1String(name), "kept for a while");
        for (const char *name : {"12345.jpg.2k.tmp", ".12345.jpg.pending"}) {
            if (!photoCopy.isEmpty())
                writeBytes(photoCopy + QLatin1Char('/') + QLatin1String(name), "kept for a while");
        }
    };
    plant(dbf, photo);
    const QString archive = archives.folder() + QStringLiteral("/16.03.2024 - 10.20.30");
    const QString copy = drive + QStringLiteral("/Dravelin Keeper/Test 16.03.2024-10.20.30");

    const struct {
        const char *name;
        std::function<void()> run;
        QString dataCopy, photoCopy; // what the copy made; empty: no photos in it
    } cases[] = {
        {"start-up archive", [&] {
             archives.startUp();
             archives.awaitWriting();
         },
         archive, {}},
        {"operational archive", [&] { archives.create(); }, archive, {}},
        {"reserve copy", [&] {
             p.prompts.folders = {drive};
             reserve.make();
         },
         copy + QStringLiteral("/DBF"), copy + QStringLiteral("/Photo")},
        {"restore from an archive", [&] {
             plant(archive, QString());
             chooser.picks = {archive};
             EXPECT_EQ(archives.restore(), OperationalArchives::Outcome::Restart);
         },
         dbf, {}},
        {"restore from a reserve copy", [&] {
             plant(copy + QStringLiteral("/DBF"), copy + QStringLiteral("/Photo"));
             p.prompts.folders = {drive};
             chooser.picks = {copy};
             EXPECT_EQ(reserve.restore(), ReserveCopies::Outcome::Restart);
         },
         dbf, photo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p.prompts.log.clear();
        c.run();
        EXPECT_EQ(entries(c.dataCopy), data);
        if (!c.photoCopy.isEmpty()) {
            EXPECT_EQ(entries(c.photoCopy), photos);
        }
        for (const QString &line : std::as_const(p.prompts.log))
            EXPECT_FALSE(line.startsWith(QStringLiteral("error: "))) << line.toStdString();
    }
}
