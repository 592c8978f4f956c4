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
    // A run that let its base go is ending: it asks and tells nothing more.
    if (!session.baseLetGo)
        session.prompts().showMessage(text);
    return true;
}

} // namespace ReadOnlyGuard
