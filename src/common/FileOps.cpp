#include "FileOps.h"


#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace FileOps {
namespace {

QString stripSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

bool copyOneFile(const QString &from, const QString &to)
{
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath() && QFileInfo::exists(to))
        return true;
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    // Never copy a folder into itself (a copy of the data folder into its own sub-folder).
    const QString fromCanon = QFileInfo(from).canonicalFilePath();
    const QString toCanon = QFileInfo(to).canonicalFilePath();
    if (toCanon == fromCanon || toCanon.startsWith(fromCanon + QLatin1Char('/')))
        return false;
    bool ok = true;
    const QDir dir(from);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        ok = (e.isDir() ? copyFolder(e.filePath(), target) : copyOneFile(e.filePath(), target)) && ok;
    }
    return ok;
}

} // namespace

bool CopyFiles(const QString &sourceIn, const QString &destIn)
{
    const QString source = stripSlash(sourceIn);
    const QString dest = stripSlash(destIn);
    if (source.isEmpty() || dest.isEmpty())
        return false;
    const QFileInfo src(source);
    const QString name = src.fileName();
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        QDir dir = src.dir();
        if (!dir.exists() || !QDir().mkpath(dest))
            return false;
        const QString mask = name == QLatin1String("*.*") ? QStringLiteral("*") : name;
        bool ok = true;
        const auto entries = dir.entryInfoList({mask}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &e : entries) {
            const QString target = dest + QLatin1Char('/') + e.fileName();
            ok = (e.isDir() ? copyFolder(e.filePath(), target) : copyOneFile(e.filePath(), target)) && ok;
        }
        return ok;
    }
    if (!src.exists())
        return false;
    const QFileInfo dst(dest);
    if (src.isDir())
        return copyFolder(source, dst.isDir() ? dest + QLatin1Char('/') + name : dest);
    if (dst.isDir())
        return copyOneFile(source, dest + QLatin1Char('/') + name);
    if (!QDir().mkpath(dst.absolutePath()))
        return false;
    return copyOneFile(source, dest);
}

bool DeleteFolder(const QString &folderIn)
{
    const QString folder = stripSlash(folderIn);
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    QDir dir(folder);
    if (dir.isRoot() || QDir::cleanPath(folder) == QLatin1String("/"))
        return false;
    if (!dir.exists())
        return false;
    return dir.removeRecursively();
}

bool DeleteFolder(const QString &folderIn, const Progress &progress)
{
    if (!progress)
        return DeleteFolder(folderIn);
    const QString folder = stripSlash(folderIn);
    if (folder.isEmpty() || QDir::isRelativePath(folder) || QDir(folder).isRoot()
        || QDir::cleanPath(folder) == QLatin1String("/") || !QFileInfo(folder).isDir())
        return false;
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    // A path sorts after the folder holding it: backwards, every folder comes after its contents.
    std::sort(entries.begin(), entries.end(), std::greater<>());
    entries.append(folder);
    const int total = int(entries.size());
    int done = 0;
    bool ok = true;
    report(progress, 0, total);
    for (const QString &path : std::as_const(entries)) {
        const QFileInfo info(path);
        bool removed = info.isDir() && !info.isSymLink() ? QDir().rmdir(path) : QFile::remove(path);
        if (!removed && !info.isDir()) {
            // A read-only file goes too, as with the whole-folder deletion.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteUser);
            removed = QFile::remove(path);
        }
        ok = removed && ok;
        report(progress, ++done, total);
    }
    return ok && !QFileInfo::exists(folder);
}

bool IsFolderEmpty(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

int countEntries(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    return int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace FileOps
