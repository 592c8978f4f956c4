#include "ReaderMode.h"

#include "BusyLock.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"

#include <QFileInfo>

namespace ReaderMode {

QString flagPath(const Session &s)
{
    return s.ProgDir + QStringLiteral("Reader.txt");
}

QString readOnlyPath(const Session &s)
{
    return s.ProgDir + QStringLiteral("banned.txt");
}

bool isOn(const Session &s)
{
    return QFileInfo::exists(flagPath(s));
}

bool atStartUp(Session &s)
{
    if (isOn(s)) {
        s.readOnlyRun = true;
        if (Error e = SaveFile::write(readOnlyPath(s), QByteArray()))
            s.prompts().showError(*e);
        s.prompts().showMessage(QStringLiteral("Редактор базы отключен "));
        return true;
    }
    removeReadOnlyFlag(s);
    return false;
}

Error removeReadOnlyFlag(const Session &s)
{
    return SaveFile::remove(readOnlyPath(s));
}

Error turnOn(const Session &s)
{
    if (Error e = SaveFile::write(flagPath(s), QByteArray()))
        return e;
    // The lock goes with the editor; another user's lock stays where it is. A lock that cannot be
    // deleted is still this user's: reader mode goes on, the fault is shown.
    if (Error e = BusyLock::releaseIfOwn(s))
        s.prompts().showError(*e);
    return std::nullopt;
}

Error turnOff(const Session &s)
{
    return SaveFile::remove(flagPath(s));
}

} // namespace ReaderMode
