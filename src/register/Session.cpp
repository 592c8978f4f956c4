/*
 * Reads the warning period from its text setting and holds the base folders.
 */
#include "Session.h"

int Session::warnDays() const
{
    bool ok = false;
    const int days = WarnDays.trimmed().toInt(&ok);
    return ok ? days : 30;
}

void Session::holdBaseFolders()
{
    baseRoot = Folder::BaseRoot(BaseDir);
    dataRoot = Folder::BaseRoot(DBFDir);
}
