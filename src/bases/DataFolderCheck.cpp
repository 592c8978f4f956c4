#include "DataFolderCheck.h"

#include "Folder.h"
#include "NamedTableStore.h"
#include "NumberRegistry.h"
#include "Places.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>

#include <string_view>

namespace DataFolderCheck {

QStringList missingFiles(const QString &folderIn)
{
    const QString folder = QDir::cleanPath(folderIn) + QLatin1Char('/');
    QStringList wanted = {QStringLiteral("Guard.cat"), QStringLiteral("Object.bin"),   QStringLiteral("Vneshka.bin"),
                          QStringLiteral("Name.bin"),  QStringLiteral("Model.bin"),    QStringLiteral("Klass.bin"),
                          QStringLiteral("TechAttr.bin"), QStringLiteral("Year.bin"), QStringLiteral("Delen.bin"),
                          QStringLiteral("Mask.dat"),  QStringLiteral("MaskGraph.dat"),
                          NumberRegistry::factoryFile(), NumberRegistry::inventoryFile()};
    for (Place list : {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff})
        wanted.append(listCaption(list) + QStringLiteral(".dat"));
    // Every object has its table and its parameter table; an organisation has its table alone.
    QStringList unread;
    for (const char *list : {"Object.bin", "Vneshka.bin"}) {
        const bool objects = list == std::string_view("Object.bin");
        const TextLines::Read names = TextLines::read(folder + QString::fromLatin1(list));
        if (names.isFailed()) {
            // Which tables the copy needs is not known: it does not count as whole.
            unread.append(*names.failure());
            continue;
        }
        // Only names that can be files of the folder are looked for: no path is made of another.
        for (const QString &name : NamedTableStore::usableNames(names.lines())) {
            wanted.append(name + QStringLiteral(".dat"));
            if (objects)
                wanted.append(name + QStringLiteral("C.dat"));
        }
    }
    // Only a regular file counts: a link there is left out by every copy, never followed.
    const Folder copy = Folder::open(folder);
    QStringList missing = unread;
    for (const QString &file : std::as_const(wanted)) {
        if (copy.kindOf(QFile::encodeName(file)) != Folder::Kind::File && !missing.contains(file))
            missing.append(file);
    }
    return missing;
}

} // namespace DataFolderCheck
