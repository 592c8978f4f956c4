#include "LeavingBase.h"

#include "BaseSelection.h"
#include "BusyLock.h"
#include "FileOps.h"
#include "Journal.h"
#include "Prompts.h"
#include "ReaderMode.h"
#include "Session.h"

#include <QFileInfo>

namespace LeavingBase {

Outcome run(Session &s)
{
    Prompts &prompts = s.prompts();
    // The selection goes first: when it cannot be emptied the program stays in the base, and then
    // it must still hold its lock and must not have written its log-out record.
    if (Error e = BaseSelection::clear(s)) {
        prompts.showError(*e);
        return Outcome::Stay;
    }

    const QString temp = s.ProgDir + QStringLiteral("TEMP");
    if (QFileInfo(temp).isDir()) {
        // An unfinished FTP upload left its folder: it goes, the lock and the flag stay as they are.
        if (!FileOps::DeleteFolder(temp))
            prompts.showError(QStringLiteral("Не удалось удалить папку ") + temp);
    } else if (BusyLock::exists(s)) {
        s.BusyLine = BusyLock::readLine(s);
        if (Error e = BusyLock::releaseIfOwn(s))
            prompts.showError(*e);
        ReaderMode::removeReadOnlyFlag(s);
    }

    Journal journal(s);
    journal.writeShort(journal.logOutWord());
    return Outcome::Restart;
}

} // namespace LeavingBase
