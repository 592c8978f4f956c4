#include "FileNameCheck.h"

#include "Cp1251.h"
#include "MessageText.h"
#include "Places.h"
#include "PlainFileName.h"

#include <QDir>
#include <QFile>

namespace FileNameCheck {
namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Again = QStringLiteral("Задайте другое имя.");
// The longest file name the file systems of the bases hold, in bytes.
constexpr qsizetype MaxFileNameBytes = 255;

QString quoted(const QString &text)
{
    return MessageText::quoted(text);
}

// Files that a table of this name brings: the table, and the parameter names of an object.
// Organisations have no parameter file, but their names take the same room so that a later
// object of a neighbouring name cannot land on them.
QStringList stemsOf(const QString &name)
{
    return {name, name + QLatin1Char('C')};
}

bool sameFile(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

const QStringList &reservedTableNames()
{
    static const QStringList names = {
        listCaption(Place::Warehouse),
        listCaption(Place::Verification),
        listCaption(Place::Repair),
        listCaption(Place::WriteOff),
        QStringLiteral("History"),
        QStringLiteral("Вся база"),
        QStringLiteral("Mask"),
        QStringLiteral("MaskObj"),
        QStringLiteral("MaskC"),
        QStringLiteral("MaskGraph"),
        QStringLiteral("MaskHistory"),
        QStringLiteral("Temp"),
        QStringLiteral("TempN"),
        // The captions of the tabs with nothing open: a table of such a name could never be told
        // from "none open".
        noneOpenCaption(Place::Object),
        noneOpenCaption(Place::Organisation),
    };
    return names;
}

bool isForbiddenChar(QChar c)
{
    return PlainFileName::isForbiddenChar(c);
}

bool hasForbiddenChar(const QString &name)
{
    return PlainFileName::hasForbiddenChar(name);
}

bool isDotName(const QString &name)
{
    return PlainFileName::isDotName(name);
}

Error checkForm(const QString &name)
{
    if (hasForbiddenChar(name))
        return QStringLiteral("Имя не может содержать символы \\ / : * ? \" < > | и управляющие символы.") + CrLf + Again;
    if (isDotName(name))
        return QStringLiteral("Имя ") + quoted(name) + QStringLiteral(" не может быть именем файла.") + CrLf + Again;
    // The longest file a name brings ends in "C.dat"; a name of thousands of characters read from a
    // list would otherwise reach every message and every path.
    if (QFile::encodeName(name + QStringLiteral("C.dat")).size() > MaxFileNameBytes)
        return QStringLiteral("Имя ") + quoted(name) + QStringLiteral(" слишком длинное для имени файла.") + CrLf + Again;
    return Cp1251::checkStorable(name);
}

Error checkTableName(const QString &name, const QStringList &takenNames, const QString &dbfDir)
{
    if (Error e = checkForm(name))
        return e;
    const QStringList own = stemsOf(name);
    for (const QString &stem : own) {
        for (const QString &reserved : reservedTableNames()) {
            if (sameFile(stem, reserved))
                return QStringLiteral("Имя ") + quoted(name) + QStringLiteral(" занято служебным файлом базы ")
                    + quoted(reserved + QStringLiteral(".dat")) + QLatin1Char('.') + CrLf + Again;
        }
    }
    for (const QString &taken : takenNames) {
        if (taken.isEmpty())
            continue;
        for (const QString &stem : own) {
            for (const QString &theirs : stemsOf(taken)) {
                if (sameFile(stem, theirs))
                    return QStringLiteral("Файл ") + quoted(stem + QStringLiteral(".dat"))
                        + QStringLiteral(" уже принадлежит объекту или организации ") + quoted(taken)
                        + QLatin1Char('.') + CrLf + Again;
            }
        }
    }
    const QStringList present = QDir(dbfDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &stem : own) {
        const QString file = stem + QStringLiteral(".dat");
        for (const QString &p : present) {
            if (sameFile(p, file))
                return QStringLiteral("Файл ") + quoted(p) + QStringLiteral(" уже есть в папке базы.") + CrLf + Again;
        }
    }
    return std::nullopt;
}

} // namespace FileNameCheck
