/*
 * Reports which of the files every base needs are not regular files in a folder. It builds the
 * expected names from fixed table, catalogue and template names, the two number registry files and
 * one ".dat" list per place, then opens the folder once and asks the kind of each name through it.
 */
#include "DataFolderCheck.h"

#include "Folder.h"
#include "NumberRegistry.h"
#include "Places.h"

#include <QDir>
#include <QFile>

namespace DataFolderCheck {

QStringList missingFiles(const QString &folderIn)
{
    // cleanPath drops any trailing slash, so "/a/b/" and "/a/b" both become "/a/b/" before the
    // names are looked up.
    const QString folder = QDir::cleanPath(folderIn) + QLatin1Char('/');
    QStringList wanted = {QStringLiteral("Guard.cat"), QStringLiteral("Object.bin"),   QStringLiteral("Vneshka.bin"),
                          QStringLiteral("Name.bin"),  QStringLiteral("Model.bin"),    QStringLiteral("Klass.bin"),
                          QStringLiteral("TechAttr.bin"), QStringLiteral("Year.bin"), QStringLiteral("Delen.bin"),
                          QStringLiteral("Mask.dat"),  QStringLiteral("MaskGraph.dat"),
                          NumberRegistry::factoryFile(), NumberRegistry::inventoryFile()};
    // One list file per place, named by its caption, so four ".dat" names are added here.
    for (Place list : {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff})
        wanted.append(listCaption(list) + QStringLiteral(".dat"));
    // Only a regular file counts: a link there is left out by every copy, never followed.
    const Folder copy = Folder::open(folder);
    QStringList missing;
    for (const QString &file : std::as_const(wanted)) {
        // The name is encoded to the file system's byte form, since Folder works on stored bytes,
        // not on QString paths.
        if (copy.kindOf(QFile::encodeName(file)) != Folder::Kind::File)
            missing.append(file);
    }
    return missing;
}

} // namespace DataFolderCheck
