#include "AdminCheck.h"

#include "Prompts.h"
#include "Session.h"
#include "TextLines.h"

namespace AdminCheck {

bool passes(const Session &session, const QString &settingsFile)
{
    const QString stored = TextLines::readLine(settingsFile, 0);
    if (stored.isEmpty())
        return true;
    const auto typed = session.prompts().askPassword();
    return typed && *typed == stored;
}

bool passes(const Session &session)
{
    return passes(session, session.DBFDir + QStringLiteral("Guard.cat"));
}

} // namespace AdminCheck
