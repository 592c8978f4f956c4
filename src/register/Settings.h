#pragma once

#include "Error.h"

#include <QString>

struct Session;

// The eight lines of a base's settings file "Guard.cat".
struct SettingsValues
{
    QString AdminPassword; // stored form of the administrator password; empty: none
    QString SkinName;
    QString DateOrQuarter;
    QString OrgName;
    QString LabName;
    QString LogSizeLimit; // "500", "1000", "1500" or empty
    QString WarnDays;     // "30" in memory when the line is empty
    QString FtpSaveOnExit; // "FTPsave_Yes" / "FTPsave_No"
};

// What the settings panel hands over on "Применить настройки".
struct SettingsForm
{
    QString oldPassword;
    QString newPassword; // typed in the clear; stored hashed when it differs from oldPassword
    QString skinName;    // the skin in use
    QString orgName;
    QString labName;
    QString logSizeLimit;
    QString warnDays; // as typed
    bool ftpSave = false;
};

namespace Settings {

inline const QString DateOrQuarterLine = QStringLiteral("Date or Quarter");

// DBFDir + "Guard.cat".
QString path(const Session &session);
// A missing file reads as eight empty lines; an empty warning period reads as "30". A file that
// cannot be read or is refused (a link, pipe or device) answers why, naming it, and values stay
// as they were.
[[nodiscard]] Error read(const QString &path, SettingsValues &values);
// Reads the settings of the current data folder into the session. When they cannot be read, the
// session gets the values of a missing file and the failure is answered; the administrator check
// and the settings save read the file again and refuse it.
[[nodiscard]] Error load(Session &session);
// Writes the eight lines as given.
Error write(const QString &path, const SettingsValues &values);

enum class SaveResult { Saved, WrongPassword, Failed };

// The panel's "Применить настройки": reads the file again, checks the old password and writes
// the panel's values. Line 1 is kept as it stands while the new password is the old one; another
// new password is stored hashed, an empty one leaves the base without a password. Tells the user the outcome; the caller
// restarts the program after Saved. Settings that cannot be read are not saved over: their
// password is unknown.
SaveResult save(Session &session, const SettingsForm &form);

} // namespace Settings
