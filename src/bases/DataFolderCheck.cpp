#include "DataFolderCheck.h"

#include "NamedTableStore.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

namespace DataFolderCheck {

QStringList missingFiles(const QString &folderIn)
{
    const QString folder = QDir::cleanPath(folderIn) + QLatin1Char('/');
    QStringList wanted = {QStringLiteral("Guard.cat"), QStringLiteral("Object.bin"),   QStringLiteral("Vneshka.bin"),
                          QStringLiteral("Name.bin"),  QStringLiteral("Model.bin"),    QStringLiteral("Klass.bin"),
                          QStringLiteral("TechAttr.bin"), QStringLiteral("Year.bin"), QStringLiteral("Delen.bin"),
                          QStringLiteral("Mask.dat"),  QStringLiteral("MaskGraph.dat")};
    for (const char *list : {"Object.bin", "Vneshka.bin"}) {
        // Only names that can be files of the folder are looked for: no path is made of another.
        for (const QString &name : NamedTableStore::usableNames(TextLines::read(folder + QString::fromLatin1(list))))
            wanted.append(name + QStringLiteral(".dat"));
    }
    QStringList missing;
    for (const QString &file : std::as_const(wanted)) {
        if (!QFileInfo(folder + file).isFile() && !missing.contains(file))
            missing.append(file);
    }
    return missing;
}

} // namespace DataFolderCheck
