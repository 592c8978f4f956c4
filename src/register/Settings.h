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
    QString newPassword; // typed in the clear; stored hashed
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
// A missing file reads as eight empty lines; an empty warning period reads as "30". So does one
// that cannot be read or is refused (a link, pipe or device), and then failure tells why.
SettingsValues read(const QString &path, Error *failure = nullptr);
// Reads the settings of the current data folder into the session.
// failure: as for read().
void load(Session &session, Error *failure = nullptr);
// Writes the eight lines as given.
Error write(const QString &path, const SettingsValues &values);

enum class SaveResult { Saved, WrongPassword, Failed };

// The panel's "Применить настройки": reads the file again, checks the old password and writes
// the panel's values with the new password hashed. Tells the user the outcome; the caller
// restarts the program after Saved.
SaveResult save(Session &session, const SettingsForm &form);

} // namespace Settings
