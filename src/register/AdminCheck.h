#pragma once

#include <QString>

struct Session;

// The administrator check of the guarded operations (deleting or writing off an instrument,
// deleting an object, an organisation or bases). The password is read afresh from line 1 of the
// settings file at every check; with no password set the check passes without a prompt.
//
// Line 1 holds the password as a salted PBKDF2-SHA256 digest:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>"
// A line without that prefix is a clear password written by an older version; it is still
// accepted, and the settings panel stores it hashed at its next save.
namespace AdminCheck {

constexpr int DefaultIterations = 100000;

// The text shown when the typed password is wrong (CR between the lines).
QString wrongPasswordMessage();

// A new digest line for a clear password, with a fresh random salt; empty for an empty password
// (no password).
QString hashPassword(const QString &clear, int iterations = DefaultIterations);
// True when the stored line is a digest line.
bool isHashed(const QString &storedLine);
// Whether the typed text is the password of the stored line (digest or legacy clear text),
// compared in constant time, exactly (case counts). A malformed digest line matches nothing.
bool matches(const QString &storedLine, const QString &typed);

// settingsFile: DBFDir + "Guard.cat" as a rule; ProgDir + "DBF/Guard.cat" for deleting bases.
// Shows the password prompt when a password is set; true when the operation may go on. A wrong
// password is reported; a cancelled prompt stops silently. Settings that cannot be read pass
// nobody, and the user is told why.
bool passes(const Session &session, const QString &settingsFile);
bool passes(const Session &session); // DBFDir + "Guard.cat"

} // namespace AdminCheck
