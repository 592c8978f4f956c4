#include "Session.h"

#include <QFileInfo>

bool Session::readOnly() const
{
    return readOnlyRun || QFileInfo::exists(ProgDir + QStringLiteral("banned.txt"));
}

int Session::warnDays() const
{
    bool ok = false;
    const int days = WarnDays.trimmed().toInt(&ok);
    return ok ? days : 30;
}
