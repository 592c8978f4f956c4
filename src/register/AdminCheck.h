#pragma once

#include <QString>

struct Session;

// The administrator check of the guarded operations (deleting or writing off an instrument,
// deleting an object, an organisation or bases). The password is read afresh from line 1 of the
// settings file at every check; with no password set the check passes without a prompt.
namespace AdminCheck {

// settingsFile: DBFDir + "Guard.cat" as a rule; ProgDir + "DBF/Guard.cat" for deleting bases.
// Shows the password prompt when a password is set; true when the operation may go on.
bool passes(const Session &session, const QString &settingsFile);
bool passes(const Session &session); // DBFDir + "Guard.cat"

} // namespace AdminCheck
