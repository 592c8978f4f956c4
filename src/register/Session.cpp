#include "Session.h"

#include <QFileInfo>

bool Session::readOnly() const
{
    return QFileInfo::exists(ProgDir + QStringLiteral("banned.txt"));
}

int Session::warnDays() const
{
    bool ok = false;
    const int days = WarnDays.trimmed().toInt(&ok);
    return ok ? days : 30;
}
