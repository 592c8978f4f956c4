#include "BusyLock.h"

#include "MessageText.h"
#include "Prompts.h"
#include "ReaderMode.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace BusyLock {

QString ownLine(const Session &s)
{
    return QStringLiteral("С базой работает ") + s.platform.identity->computerName() + QLatin1Char(' ')
        + s.platform.identity->userName();
}

QString path(const Session &s)
{
    return s.BaseDir.isEmpty() ? QString() : s.BaseDir + QStringLiteral("Busy.txt");
}

bool exists(const Session &s)
{
    const QString file = path(s);
    return !file.isEmpty() && QFileInfo::exists(file);
}

QString readLine(const Session &s)
{
    const QString file = path(s);
    if (file.isEmpty())
        return QString();
    // A lock whose line cannot be read is nobody's known line: never this run's own.
    const TextLines::Read lock = TextLines::readSmall(file);
    return lock.isFailed() ? QString() : lock.line(0);
}

namespace {

StartUp readOnlyRun(Session &s, const QString &why)
{
    // Editing without holding the lock would let a second user edit the base at the same time.
    s.readOnlyRun = true;
    Prompts &prompts = s.prompts();
    prompts.showError(QStringLiteral("Не удалось занять базу.\r") + why
                      + QStringLiteral("\rВаш сеанс с базой пройдет в режиме \"Только Чтение\""));
    if (Error flag = SaveFile::write(ReaderMode::readOnlyPath(s), QByteArray()))
        prompts.showError(*flag);
    return StartUp::NotTaken;
}

// This user's line, the lock taken now or found from an earlier run: the run edits when it can
// hold the file. Held by another run of this user (a second start), it reads only, as for another
// user's lock, but writes no flag: the flag file is shared with the run that edits, and the user
// of that run must not see it marked read-only. Where the file system has no locks, the line
// alone decides, as before.
StartUp ownRun(Session &s, const QString &own)
{
    if (s.busyHold.take(QFile::encodeName(path(s))) != HeldLock::Take::Busy)
        return StartUp::Own;
    s.readOnlyRun = true;
    s.prompts().showMessage(own + QStringLiteral(".\r")
                            + QStringLiteral("Одновременное редактирование Базы несколькими пользователями не "
                                             "допускается\r")
                            + QStringLiteral("Ваш сеанс с базой пройдет в режиме \"Только Чтение\"\r")
                            + QStringLiteral("Повторите попытку позже"));
    return StartUp::OtherRun;
}

StartUp foreignRun(Session &s)
{
    s.readOnlyRun = true;
    Prompts &prompts = s.prompts();
    prompts.showMessage(MessageText::piece(s.BusyLine) + QStringLiteral(".\r")
                        + QStringLiteral("Одновременное редактирование Базы несколькими пользователями не "
                                         "допускается\r")
                        + QStringLiteral("Ваш сеанс с базой пройдет в режиме \"Только Чтение\"\r")
                        + QStringLiteral("Повторите попытку позже"));
    // A flag that cannot be written is told; the run reads only all the same.
    if (Error e = TextLines::write(ReaderMode::readOnlyPath(s), {s.BusyLine}))
        prompts.showError(*e);
    return StartUp::Foreign;
}

// The line of a lock found in place. A lock made this very moment may not hold its line yet:
// it is given a moment to get it.
QString settledLine(const Session &s)
{
    // Where the folder has no hard links, the winner of the exclusive create writes its line
    // just after making the file: give a busy disk a second. The size is taken before the read,
    // so an empty answer from a file that got its line meanwhile is read again.
    for (int i = 0;; ++i) {
        const bool written = QFileInfo(path(s)).size() > 0;
        const QString line = readLine(s);
        if (!line.isEmpty() || written || i == 50)
            return line;
        QThread::msleep(20);
    }
}

} // namespace

StartUp takeAtStartUp(Session &s)
{
    if (s.BaseDir.isEmpty())
        return StartUp::NoBase;
    const QString own = ownLine(s);
    const QString file = path(s);
    const bool reader = ReaderMode::isOn(s);

    // One exclusive create decides between programs started at the same moment: only one of
    // them makes the file. A lock that goes between the create and the read is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!reader) {
            const SaveFile::CreateResult made = SaveFile::createNew(file, TextLines::encodeLines({own}));
            if (made.error)
                return readOnlyRun(s, *made.error);
            if (made.created == SaveFile::Created::Yes) {
                // Where the folder could not create exclusively, another program may have written
                // its line over this one: whoever's line stands holds the base.
                const QString line = readLine(s);
                if (line == own)
                    return ownRun(s, own);
                s.BusyLine = line;
                return foreignRun(s);
            }
        }
        if (!exists(s)) {
            if (reader)
                return StartUp::Reader;
            continue;
        }
        if (!RegularFile::isRegular(file)) {
            // A link is not followed to find whose lock it is; nor is a pipe read.
            const QString what = QFileInfo(file).isDir() && !QFileInfo(file).isSymLink()
                ? QStringLiteral("папка") : QStringLiteral("ссылка или особый файл");
            return reader ? StartUp::Reader
                          : readOnlyRun(s, QStringLiteral("На месте файла %1 стоит %2.").arg(QDir::toNativeSeparators(file), what));
        }
        s.BusyLine = settledLine(s);
        if (s.BusyLine != own)
            return foreignRun(s);
        return reader ? StartUp::Reader : ownRun(s, own);
    }
    return readOnlyRun(s, QStringLiteral("Файл %1 то появляется, то исчезает.").arg(QDir::toNativeSeparators(file)));
}

Error releaseIfOwn(const Session &s)
{
    if (!exists(s) || readLine(s) != ownLine(s))
        return std::nullopt;
    // The own line of another run of this user that is still editing: it stays for that run.
    HeldLock probe;
    if (!s.busyHold.held() && probe.take(QFile::encodeName(path(s))) == HeldLock::Take::Busy)
        return std::nullopt;
    return SaveFile::remove(path(s));
}

void releaseAtShutDown(Session &s)
{
    if (!s.online() || !s.baseSelected() || !exists(s))
        return;
    s.BusyLine = readLine(s);
    releaseIfOwn(s);
}

} // namespace BusyLock
