#include "ShutDown.h"

#include "FileOps.h"
#include "Journal.h"
#include "Places.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QFileInfo>

namespace ShutDown {

void removeTempFolder(const Session &session)
{
    const QString temp = session.ProgDir + QStringLiteral("TEMP");
    if (QFileInfo(temp).isDir())
        FileOps::DeleteFolder(temp);
}

Error writeLogOut(Session &session)
{
    session.CurrentIP = session.platform.network->localAddress();
    const Journal journal(session);
    return journal.writeShort(journal.logOutWord());
}

Error saveParameterColumn(const Session &session, const StringGrid &column, const QString &objectCaption, bool changed)
{
    // An unchanged column would only write back what the file held when it was loaded, over
    // whatever stands there now.
    if (!changed || objectCaption == noneOpenCaption(Place::Object) || objectCaption.isEmpty() || session.readOnly()
        || session.baseReplaced)
        return std::nullopt;
    const QString file = session.DBFDir + objectCaption + QStringLiteral("C.dat");
    // A column that could not be read was never shown to be changed: its file stays as it is.
    if (!QFileInfo::exists(file) || !column.unreadFile().isEmpty())
        return std::nullopt;
    return TableFile::SaveGridToFile(file, column);
}

void removeReadOnlyFlag(const Session &session)
{
    const QString flag = session.ProgDir + QStringLiteral("banned.txt");
    if (QFileInfo::exists(flag))
        SaveFile::remove(flag);
}

} // namespace ShutDown
