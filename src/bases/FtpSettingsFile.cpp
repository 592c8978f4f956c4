/*
 * Reads and writes the FTP panel's five fields as the lines of one text file in the program
 * folder. The file is found whatever the letter case of its name, and a masked password line in
 * the older format is still read back.
 */
#include "FtpSettingsFile.h"

#include "Cp1251.h"
#include "PrivateFiles.h"
#include "SaveFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

// Only emptiness is tested, so a field holding only spaces counts as filled.
bool FtpSettings::complete() const
{
    return !host.isEmpty() && !port.isEmpty() && !user.isEmpty() && !password.isEmpty() && !folder.isEmpty();
}

namespace FtpSettingsFile {
namespace {

const QString kFileName = QStringLiteral("SetFTP.txt");
const QLatin1String kMaskMark("{m1}");
const QByteArray kKey = QByteArrayLiteral("Dravelin/SetFTP/7f3c9a51e2d84b06");

// The mask an earlier version put on the password line.
QByteArray mix(QByteArray bytes)
{
    // XOR undoes itself, so the same function both masks and unmasks.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ kKey[i % kKey.size()] ^ char(i * 31));
    return bytes;
}

QString unmaskPassword(const QString &stored)
{
    // A line without the mark is the plain password and is returned as it stands.
    if (!stored.startsWith(kMaskMark))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kMaskMark.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Text after the mark that is not valid Base64 is kept whole, mark included, rather than
    // dropped.
    if (!decoded)
        return stored;
    return QString::fromUtf8(mix(*decoded));
}

} // namespace

QString path(const QString &progDir)
{
    const QString exact = progDir + kFileName;
    if (QFileInfo::exists(exact))
        return exact;
    // Written on Windows as "setftp.txt" or "SETFTP.TXT" it is still the same file.
    const QStringList names = QDir(progDir).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (name.compare(kFileName, Qt::CaseInsensitive) == 0)
            return progDir + name;
    }
    // With no match the exact name is returned, so the first write creates the file under that
    // name.
    return exact;
}

bool exists(const QString &progDir)
{
    return QFileInfo::exists(path(progDir));
}

Error read(const QString &progDir, FtpSettings &settings)
{
    const QString file = path(progDir);
    // A file an earlier version left readable by others holds the password too.
    PrivateFiles::narrowToOwner(file);
    const TextLines::Read lines = TextLines::read(file);
    if (lines.isFailed())
        return lines.failure();
    settings = {lines.line(0), lines.line(1), lines.line(2), unmaskPassword(lines.line(3)), lines.line(4)};
    return std::nullopt;
}

Error write(const QString &progDir, const FtpSettings &s)
{
    const QString file = path(progDir);
    const QStringList lines{s.host, s.port, s.user, s.password, s.folder};
    // The fields are checked joined together, so one letter the code page cannot hold, in any
    // field, refuses the whole save.
    if (Error e = Cp1251::checkStorable(lines.join(QString())))
        return QStringLiteral("Настройки FTP не записаны.\r") + *e;
    return SaveFile::write(file, TextLines::encodeLines(lines), SaveFile::Access::OwnerOnly);
}

} // namespace FtpSettingsFile
