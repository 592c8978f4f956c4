#pragma once

#include "Error.h"

#include <QString>

// The five fields of the FTP panel.
struct FtpSettings
{
    QString host, port, user, password, folder;

    // All five filled: only then may a send start.
    bool complete() const;
};

// "SetFTP.txt" beside the program: host, port, user name, password, folder on the server, one a
// line (Windows-1251, CR LF), the password as plain text. A mask with a key that ships with the
// program would protect nothing, so the file's permissions do: it is written readable by its
// owner alone (0600), also when it existed with wider permissions, and a file found wider is
// narrowed so as soon as it is read. A masked password line ("{m1}...") that an earlier version
// wrote is still read, and is plain again at the next save.
namespace FtpSettingsFile {

// The settings file of the program folder, found whatever the letter case of its name;
// ProgDir + "SetFTP.txt" when there is none.
QString path(const QString &progDir);
bool exists(const QString &progDir);

// The fields as the file holds them; a file that cannot be read answers why, and settings stay
// as they were.
[[nodiscard]] Error read(const QString &progDir, FtpSettings &settings);
// Refuses fields Windows-1251 cannot hold: a password saved with a replaced letter would be lost.
Error write(const QString &progDir, const FtpSettings &settings);

} // namespace FtpSettingsFile
