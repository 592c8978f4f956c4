#include "ReadOnlyGuard.h"

#include "Prompts.h"
#include "Session.h"

namespace ReadOnlyGuard {

QString message()
{
    return QStringLiteral("База открыта в режиме \"Только чтение\".\r\nИзменения в базе недоступны.");
}

bool refused(const Session &session, const QString &text)
{
    if (!session.readOnly())
        return false;
    session.prompts().showMessage(text);
    return true;
}

} // namespace ReadOnlyGuard
