#include "BusyLock.h"

#include "Prompts.h"
#include "ReaderMode.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QFileInfo>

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
    return file.isEmpty() ? QString() : TextLines::readLine(file, 0);
}

StartUp takeAtStartUp(Session &s)
{
    if (s.BaseDir.isEmpty())
        return StartUp::NoBase;
    Prompts &prompts = s.prompts();
    const QString own = ownLine(s);

    if (exists(s)) {
        s.BusyLine = readLine(s);
        if (s.BusyLine != own) {
            prompts.showMessage(s.BusyLine + QStringLiteral(".\r")
                                + QStringLiteral("Одновременное редактирование Базы несколькими пользователями не "
                                                 "допускается\r")
                                + QStringLiteral("Ваш сеанс с базой пройдет в режиме \"Только Чтение\"\r")
                                + QStringLiteral("Повторите попытку позже"));
            if (Error e = TextLines::write(ReaderMode::readOnlyPath(s), {s.BusyLine}))
                prompts.showError(*e);
            return StartUp::Foreign;
        }
    }
    if (ReaderMode::isOn(s))
        return StartUp::Reader;
    if (exists(s))
        return StartUp::Own;

    if (Error e = TextLines::write(path(s), {own})) {
        // Editing without holding the lock would let a second user edit the base at the same time.
        prompts.showError(QStringLiteral("Не удалось занять базу.\r") + *e
                          + QStringLiteral("\rВаш сеанс с базой пройдет в режиме \"Только Чтение\""));
        if (Error flag = SaveFile::write(ReaderMode::readOnlyPath(s), QByteArray()))
            prompts.showError(*flag);
        return StartUp::NotTaken;
    }
    return StartUp::Own;
}

Error releaseIfOwn(const Session &s)
{
    if (!exists(s) || readLine(s) != ownLine(s))
        return std::nullopt;
    return SaveFile::remove(path(s));
}

} // namespace BusyLock
