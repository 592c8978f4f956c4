/*
 * Keeps timestamped copies of the base's data folder in BaseDir + "BackUp", one folder per
 * archive, and lets the user create, delete and restore them. An archive is built in two steps.
 * First, prepare names it and takes a snapshot of the data files. Then write puts the files into a
 * sibling "part" folder, checks them, and only then renames that folder to the stamp. At start-up
 * the write runs as a background task held in m_writing, and each user action first calls
 * awaitWriting, so none of them overlaps that task.
 */
#include "OperationalArchives.h"

#include "DataFolderCheck.h"
#include "FileOps.h"
#include "FolderCopy.h"
#include "MessageText.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

const QString PartTag = QStringLiteral("part");

const QString Creating = QStringLiteral("Создание оперативного архива базы…");
const QString Restoring = QStringLiteral("Восстановление базы из оперативного архива…");
const QString Deleting = QStringLiteral("Удаление оперативного архива…");
const QString DeletingAll = QStringLiteral("Удаление всех оперативных архивов базы…");

QString wrongChoice()
{
    return QStringLiteral("Вы должны выбрать директорию с датой и временем");
}

} // namespace

OperationalArchives::OperationalArchives(Session &session, Chooser chooser)
    : m_session(session)
    , m_choose(std::move(chooser))
{
}

QString OperationalArchives::folder() const
{
    // With no base open the path is empty, and isArchive, deleteOne and deleteAll all treat that
    // as no archives.
    return m_session.BaseDir.isEmpty() ? QString() : m_session.BaseDir + QStringLiteral("BackUp");
}

QString OperationalArchives::stampOf(const QDateTime &moment)
{
    // This is the same pattern isStampName accepts, so every archive named here is recognised
    // again by isArchive.
    return moment.toString(QStringLiteral("dd.MM.yyyy - hh.mm.ss"));
}

bool OperationalArchives::isStampName(const QByteArray &name)
{
    // Anchored at the very end: "$" would also take a name ending in a line feed.
    static const QRegularExpression stamp(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} - [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}")));
    // The name arrives as file-system bytes read as Latin-1. A byte outside ASCII can never match
    // a digit, so such names are refused.
    return stamp.match(QString::fromLatin1(name)).hasMatch();
}

bool OperationalArchives::isArchive(const QString &path) const
{
    if (path.isEmpty() || folder().isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(path));
    const QFileInfo backUp(folder());
    // A path counts as an archive only when all of these hold: it is a real folder and not a link,
    // its parent resolves to the same canonical folder as BackUp, and its name is a stamp. A
    // folder nested inside an archive, or one elsewhere on disk, is refused before anything is
    // deleted or restored.
    return info.isDir() && !info.isSymLink() && backUp.isDir()
           && QFileInfo(info.absolutePath()).canonicalFilePath() == backUp.canonicalFilePath()
           && isStampName(QFile::encodeName(info.fileName()));
}

OperationalArchives::~OperationalArchives()
{
    // Waits for the start-up write, so the task does not outlive the object.
    if (m_writing.valid())
        m_writing.wait();
}

Error OperationalArchives::prepare(Job *job, qint64 memory)
{
    Session &s = m_session;
    job->backUp = folder();
    if (Folder::Failure why; !Folder::make(job->backUp, &why).isOpen())
        return QStringLiteral("Не удалось создать папку %1: %2").arg(QDir::toNativeSeparators(job->backUp), why.reason());
    // The stamp is read once and used for the session, the job and the folder name, so all three
    // agree.
    s.ArchiveStamp = stampOf(s.clock().now());
    job->stamp = s.ArchiveStamp;
    job->target = job->backUp + QLatin1Char('/') + s.ArchiveStamp;
    job->part = FolderCopy::sibling(job->target, PartTag);
    job->beforeNaming = m_beforeNaming;
    auto files = std::make_shared<FolderCopy::Snapshot>();
    // memory is how much the snapshot may read ahead: BackUpBase passes 0, and startUp passes
    // SnapshotMemory because its write runs later on another thread.
    if (Error e = FolderCopy::snapshotFlat(s.DBFDir, files.get(), memory, m_bound))
        return QStringLiteral("Оперативный архив базы %1 не создан.\r%2").arg(job->stamp, *e);
    job->files = std::move(files);
    return std::nullopt;
}

Error OperationalArchives::write(const Job &job)
{
    // Held until the archive has its name: a tidy-up of another run leaves it alone meanwhile.
    HeldLock hold;
    FolderCopy::Lengths lengths;
    Error e = FolderCopy::writeFlat(*job.files, job.part, job.progress, &hold, &lengths);
    // The hook runs after the files are written and before they are checked and named.
    if (!e && job.beforeNaming)
        job.beforeNaming();
    // Published only whole: every file read, with the size it was read with, and nothing else.
    if (!e)
        e = FolderCopy::checkWritten(*job.files, job.part, lengths);
    if (!e)
        e = FolderCopy::replace(job.part, job.target).error;
    if (!e)
        e = SaveFile::syncFolder(job.backUp); // the new name reaches the disk too
    // The part folder is removed whatever happened. After a successful rename it no longer exists,
    // and after a failure the half-written archive goes with it.
    if (QFileInfo::exists(job.part))
        FileOps::DeleteFolder(job.part);
    if (e)
        return QStringLiteral("Оперативный архив базы %1 не создан.\r%2").arg(job.stamp, *e);
    return std::nullopt;
}

QString OperationalArchives::leftOutText(const FolderCopy::Snapshot &files) const
{
    return FolderCopy::leftOutText(files.leftOut, files.tooLarge, files.overBound, m_bound);
}

Error OperationalArchives::BackUpBase(QString *leftOut)
{
    if (m_session.BaseDir.isEmpty())
        return std::nullopt;
    // An archive made by hand first waits for the start-up archive, so the two never write at the
    // same time.
    awaitWriting();
    Job job;
    // Nothing is read ahead: every file is copied while the archive is written, in pieces, with
    // the progress shown and "Отмена" heeded inside a large file too.
    if (Error e = prepare(&job, 0))
        return e;
    if (leftOut)
        *leftOut = leftOutText(*job.files);
    // Unlike the start-up archive, this one runs under a stage the user may stop.
    job.progress = stage(m_stages, Creating, Stop::Allowed);
    return write(job);
}

bool OperationalArchives::deleteFolder(const QString &folder, const QString &caption)
{
    return FileOps::DeleteFolder(folder, stage(m_stages, caption));
}

void OperationalArchives::showFailure(const QString &text)
{
    // A stop the user asked for is shown as a message, anything else as an error.
    if (isStop(text))
        m_session.prompts().showMessage(text);
    else
        m_session.prompts().showError(text);
}

void OperationalArchives::awaitWriting()
{
    if (!m_writing.valid())
        return;
    // get consumes the future, so afterwards m_writing is no longer valid and the same error is
    // never shown twice.
    if (Error e = m_writing.get())
        m_session.prompts().showError(*e);
}

void OperationalArchives::setArchivesPresent(bool on)
{
    m_menus.restore = on;
    m_menus.deleteOne = on;
    m_menus.deleteAll = on;
}

void OperationalArchives::startUp(std::function<void()> onWritten)
{
    Session &s = m_session;
    // A read-only run writes nothing into the base, archives included.
    if (s.BaseDir.isEmpty() || s.readOnly())
        return;
    s.BackUpCount = FileOps::countEntries(folder());
    // Ten or more entries block new archives: the create menu goes off and the user is sent to
    // delete one. If that leaves nine, the check below still passes and the start-up archive is
    // made.
    if (s.BackUpCount > 9) {
        s.prompts().showMessage(QStringLiteral("Количество архивов базы достигло 10 шт.\r\n"
                                               "Удалите ненужные.\r\n"
                                               "Удаление облачных архивов займет некоторое время.\r\n"
                                               "Дождитесь сообщения об окончании процесса."));
        m_menus.create = false;
        deleteOne();
    }
    if (s.BackUpCount < 10) {
        awaitWriting();
        auto job = std::make_shared<Job>();
        if (Error e = prepare(job.get(), FolderCopy::SnapshotMemory)) {
            s.prompts().showError(*e);
            return;
        }
        m_startUpFiles = job->files;
        if (const QString left = leftOutText(*job->files); !left.isEmpty())
            s.prompts().showError(QStringLiteral("Оперативный архив базы %1:\r%2").arg(job->stamp, left));
        // The task captures only the job and the callback, and touches no member. Its Error comes
        // back through m_writing to the next awaitWriting.
        m_writing = std::async(std::launch::async, [job, onWritten = std::move(onWritten)] {
            Error e = write(*job);
            job->files.reset(); // the copy of the data folder is not kept while the result waits
            if (onWritten)
                onWritten();
            return e;
        });
    }
}

void OperationalArchives::create()
{
    Session &s = m_session;
    QString leftOut;
    if (Error e = BackUpBase(&leftOut)) {
        showFailure(*e);
        return;
    }
    // With no base, BackUpBase succeeds without doing anything, so this return avoids counting and
    // announcing an archive that was never made.
    if (s.BaseDir.isEmpty())
        return;
    // The count is kept by hand rather than read from disk. For example, nine becomes ten here,
    // and the create menu closes.
    ++s.BackUpCount;
    QString done = QStringLiteral("Оперативный архив базы ") + s.ArchiveStamp + QStringLiteral(" создан");
    if (!leftOut.isEmpty())
        done += QLatin1Char('\r') + leftOut;
    s.prompts().showMessage(done);
    setArchivesPresent(true);
    if (s.BackUpCount > 9)
        m_menus.create = false;
}

void OperationalArchives::deleteOne()
{
    awaitWriting();
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const QString backUp = folder();
    if (backUp.isEmpty())
        return;
    // The chooser gets a caption and the folder to start in; an empty answer means the user
    // cancelled.
    const QString chosen = m_choose(QStringLiteral("Выберите для удаления архив с датой и временем"), backUp);
    if (chosen.isEmpty())
        return;
    if (!isArchive(chosen)) {
        prompts.showMessage(wrongChoice());
        return;
    }
    if (!deleteFolder(chosen, Deleting)) {
        prompts.showError(QStringLiteral("Не удалось удалить архив %1").arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    // Deleting one of ten brings the count to nine and opens the create menu again.
    --s.BackUpCount;
    if (s.BackUpCount < 10)
        m_menus.create = true;
    if (QFileInfo::exists(backUp) && !FileOps::IsFolderEmpty(backUp)) {
        const auto answer = prompts.ask(QStringLiteral("Вопрос программы?"),
                                        QStringLiteral("Успешно\rПродолжить удаление архивов по одному?"),
                                        Prompts::Yes | Prompts::No, Prompts::Icon::Question);
        // A yes repeats the whole choice recursively, and each level then runs the empty-folder
        // check below.
        if (answer == Prompts::Yes)
            deleteOne();
    }
    // When the last archive is gone, the BackUp folder itself is removed and the archive menus
    // close.
    if (FileOps::IsFolderEmpty(backUp)) {
        if (FileOps::DeleteFolder(backUp))
            setArchivesPresent(false);
        else
            prompts.showError(QStringLiteral("Не удалось удалить папку %1").arg(QDir::toNativeSeparators(backUp)));
    }
}

void OperationalArchives::deleteAll()
{
    awaitWriting();
    Session &s = m_session;
    const QString backUp = folder();
    if (backUp.isEmpty() || !QFileInfo::exists(backUp)) {
        s.prompts().showMessage(QStringLiteral("Оперативные архивы базы не найдены"));
        return;
    }
    if (!deleteFolder(backUp, DeletingAll)) {
        s.prompts().showError(QStringLiteral("Не удалось удалить все оперативные архивы из папки %1")
                                  .arg(QDir::toNativeSeparators(backUp)));
        // After a partial delete the count is read from disk again, since some archives may
        // already be gone.
        s.BackUpCount = FileOps::countEntries(backUp);
        return;
    }
    s.BackUpCount = 0;
    m_menus.create = true;
    s.prompts().showMessage(QStringLiteral("Все оперативные архивы базы удалены"));
    // A fresh archive is made at once, so the base is not left without one.
    create();
}

OperationalArchives::Outcome OperationalArchives::restore()
{
    awaitWriting();
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    if (s.BaseDir.isEmpty())
        return Outcome::Stay;
    const QString backUp = folder();
    if (!QFileInfo::exists(backUp)) {
        prompts.beep();
        prompts.showMessage(QStringLiteral("У Вас нет архивов базы"));
        return Outcome::Stay;
    }
    const QString chosen = m_choose(QStringLiteral("Восстановление базы оперетивного из архива.\r\n"
                                                   "Выберите архив с датой и временем создания."),
                                    backUp);
    if (chosen.isEmpty())
        return Outcome::Stay;
    if (!isArchive(chosen)) {
        prompts.showMessage(wrongChoice());
        return Outcome::Stay;
    }
    // An archive that lacks files the base needs would leave a broken base: the data stay.
    auto incomplete = [&](const QStringList &missing) {
        prompts.showMessage(QStringLiteral("Архив %1 неполон, в нём нет файлов: %2.\rБаза не изменена.")
                                .arg(QDir::toNativeSeparators(chosen), MessageText::joined(missing, QStringLiteral(", "))));
    };
    // The archive is checked as it stands before anything is copied, and the copy at fresh is
    // checked again below.
    if (const QStringList missing = DataFolderCheck::missingFiles(chosen); !missing.isEmpty()) {
        incomplete(missing);
        return Outcome::Stay;
    }
    // The archive is copied beside the data folder first; the data folder is replaced only by a
    // complete copy. What the copy holds is checked again: a file the copy left out (a link in
    // the archive) or lost on the way is as missing as one the archive never had.
    const QString data = s.BaseDir + QStringLiteral("DBF");
    // fresh is a sibling of DBF and is removed below on every path, so a failed restore leaves
    // only the old data folder.
    const QString fresh = FolderCopy::sibling(data, QStringLiteral("restore"));
    FolderCopy::Details copied;
    Error e = FolderCopy::copyFlat(chosen, fresh, stage(m_stages, Restoring, Stop::Allowed), &copied);
    QStringList missing;
    if (!e)
        missing = DataFolderCheck::missingFiles(fresh);
    FolderCopy::Replaced r;
    // replace runs only when the copy succeeded and holds every needed file.
    if (!e && missing.isEmpty()) {
        r = FolderCopy::replace(fresh, data);
        e = r.error;
    }
    if (QFileInfo::exists(fresh))
        FileOps::DeleteFolder(fresh);
    if (!missing.isEmpty()) {
        incomplete(missing);
        return Outcome::Stay;
    }
    if (!r.replaced) {
        showFailure(NotRestored + *e);
        return Outcome::Stay;
    }
    if (e) {
        // The data folder is the archive's; only the old copy could not be removed.
        prompts.showError(*e);
        // Restart is returned whenever the data folder was replaced, with or without this warning.
        return Outcome::Restart;
    }
    // Files the copy skipped are listed after the success message.
    prompts.showMessage(copied.leftOut.isEmpty() ? Restored : Restored + QLatin1Char('\r') + FolderCopy::leftOutText(copied.leftOut));
    return Outcome::Restart;
}
