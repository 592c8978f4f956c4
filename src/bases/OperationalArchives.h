#pragma once

#include "Error.h"
#include "FolderCopy.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <future>
#include <memory>

struct Session;

// Operational archives of the current base: flat copies of its data folder in
// BaseDir + "BackUp/<dd.mm.yyyy - hh.nn.ss>", at most ten counted at start-up. The commands of
// the archive menu and the start-up step; the window applies the menu states they leave.
class OperationalArchives
{
public:
    // Shows the archives of root under the caption; the chosen folder, or empty when cancelled.
    using Chooser = std::function<QString(const QString &caption, const QString &root)>;
    enum class Outcome { Stay, Restart };
    // How a restore of the base ends, from an operational archive and from a reserve copy alike;
    // a failure is followed by its cause.
    static inline const QString Restored =
        QStringLiteral("База успешно восстановлена из архива.\r\nПрограмма будет перезапущена.");
    static inline const QString NotRestored =
        QStringLiteral("База не восстановлена из архива, данные базы не изменены.\r");
    // Enabled state of "N18", "N19", "N21" and "DelBackUp".
    struct Menus
    {
        bool create = true, restore = true, deleteOne = true, deleteAll = true;
    };

    OperationalArchives(Session &session, Chooser chooser);
    // Waits for the start-up archive: it is never left half-made.
    ~OperationalArchives();
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }
    // Where the commands show what they are doing: making an archive, restoring from one (both
    // may be stopped before anything changes), deleting archives.
    void setProgress(ProgressStages stages) { m_stages = std::move(stages); }

    // BaseDir + "BackUp" (empty without a base).
    QString folder() const;
    // "dd.mm.yyyy - hh.nn.ss"
    static QString stampOf(const QDateTime &moment);
    // A folder made by BackUpBase: directly in this base's "BackUp", named by its stamp.
    bool isArchive(const QString &path) const;
    // Whether a name in "BackUp" is an archive's: its stamp, exactly (ASCII digits).
    static bool isStampName(const QByteArray &name);
    const Menus &menus() const { return m_menus; }

    // Makes one archive of the data folder (nothing without a base); sets ArchiveStamp. The
    // archive gets its name only once every file is copied. The sentence naming what it left out
    // (links and special files, files too large or past the archive's bound) goes to *leftOut.
    Error BackUpBase(QString *leftOut = nullptr);

    // Start-up: at ten archives the limit message and the deletion; below ten a new archive.
    // The archive holds the data folder as it is now; its files are written in the background
    // under a hidden ".part" name, which becomes the stamp once all of them are on the disk.
    // onWritten runs on the writing thread when that is over.
    void startUp(std::function<void()> onWritten = {});
    bool writing() const { return m_writing.valid(); }
    // The data folder as the start-up archive read it, for the rest of the start-up to read instead
    // of the disk: given once, then let go (empty when no archive was started).
    std::shared_ptr<const FolderCopy::Snapshot> takeStartUpFiles() { return std::move(m_startUpFiles); }
    // Waits until the start-up archive is written and reports its failure (once). Every command
    // on the archives does this first.
    void awaitWriting();
    // Tests hold the writing thread here, before the archive takes its name.
    void setBeforeNaming(std::function<void()> hook) { m_beforeNaming = std::move(hook); }
    // Tests give the archives a small bound instead of FolderCopy::ArchiveBound.
    void setBound(qint64 bound) { m_bound = bound; }
    void create();     // "Создать оперативный архив текущей базы"
    void deleteOne();  // "Удалить оперативный архив текущей базы", repeated on "Да"
    void deleteAll();  // "Удалить все оперативные архивы текущей базы"
    Outcome restore(); // "Откатить текущую базу из оперативного архива"

private:
    // What one archive needs once the data folder is read: no session, so another thread may
    // write it.
    struct Job
    {
        QString backUp, part, target, stamp;
        std::function<void()> beforeNaming;
        std::shared_ptr<const FolderCopy::Snapshot> files;
        Progress progress; // empty off the main thread
    };
    // Reads the data folder: up to `memory` bytes of it at once, the rest when it is written.
    Error prepare(Job *job, qint64 memory);
    QString leftOutText(const FolderCopy::Snapshot &files) const;
    static Error write(const Job &job);
    void setArchivesPresent(bool on);
    bool deleteFolder(const QString &folder, const QString &caption);
    void showFailure(const QString &text);

    Session &m_session;
    Chooser m_choose;
    ProgressStages m_stages;
    Menus m_menus;
    std::function<void()> m_beforeNaming;
    qint64 m_bound = FolderCopy::ArchiveBound;
    std::future<Error> m_writing;
    std::shared_ptr<const FolderCopy::Snapshot> m_startUpFiles;
};
