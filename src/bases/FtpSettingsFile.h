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
// line. Only this program reads the file, so the password is not kept in plain text: it is
// stored masked ("{m1}" + base64 of the password's bytes mixed with a fixed key). That keeps it
// from a glance at the file or a copy of it pasted somewhere; it is no protection against anyone
// who has the program. A plain line from an older file is read as the password itself and is
// masked at the next save.
namespace FtpSettingsFile {

// The settings file of the program folder, found whatever the letter case of its name;
// ProgDir + "SetFTP.txt" when there is none.
QString path(const QString &progDir);
bool exists(const QString &progDir);

FtpSettings read(const QString &progDir);
Error write(const QString &progDir, const FtpSettings &settings);

QString maskPassword(const QString &password);
QString unmaskPassword(const QString &stored);

} // namespace FtpSettingsFile
