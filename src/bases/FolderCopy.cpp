#include "FolderCopy.h"

#include "FileOps.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FolderCopy {
namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString copyFailure(const QString &from, const QString &to)
{
    return QStringLiteral("Не удалось скопировать %1 в %2").arg(native(from), native(to));
}

constexpr auto Entries = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

Error copyFile(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to) || QFileInfo(to).size() != QFileInfo(from).size())
        return copyFailure(from, to);
    return std::nullopt;
}

Error copyInto(const QString &from, const QString &to, bool withFolders)
{
    if (!QFileInfo(from).isDir())
        return QStringLiteral("Папка %1 не найдена").arg(native(from));
    if (QFileInfo::exists(to) || !QDir().mkpath(to))
        return copyFailure(from, to);
    const QDir dir(from);
    for (const QFileInfo &e : dir.entryInfoList(QDir::Files | Entries)) {
        if (Error err = copyFile(e.filePath(), to + QLatin1Char('/') + e.fileName()))
            return err;
    }
    if (!withFolders)
        return std::nullopt;
    for (const QFileInfo &e : dir.entryInfoList(QDir::Dirs | Entries)) {
        if (e.isSymLink())
            continue;
        if (Error err = copyInto(e.filePath(), to + QLatin1Char('/') + e.fileName(), true))
            return err;
    }
    return std::nullopt;
}

} // namespace

QString sibling(const QString &target, const QString &tag)
{
    const QFileInfo info(QDir::cleanPath(target));
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    QString candidate = base + tag;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QString::number(n) + QLatin1Char('.') + tag;
    return candidate;
}

Error copyFlat(const QString &from, const QString &to)
{
    return copyInto(QDir::cleanPath(from), QDir::cleanPath(to), false);
}

Error copyTree(const QString &from, const QString &to)
{
    return copyInto(QDir::cleanPath(from), QDir::cleanPath(to), true);
}

Error snapshotFlat(const QString &fromIn, Snapshot *snapshot)
{
    const QString from = QDir::cleanPath(fromIn);
    if (!QFileInfo(from).isDir())
        return QStringLiteral("Папка %1 не найдена").arg(native(from));
    Snapshot out;
    for (const QFileInfo &e : QDir(from).entryInfoList(QDir::Files | Entries)) {
        QFile f(e.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(e.filePath()), f.errorString());
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(e.filePath()), f.errorString());
        out.files.emplace_back(e.fileName(), std::move(bytes));
    }
    *snapshot = std::move(out);
    return std::nullopt;
}

Error writeFlat(const Snapshot &snapshot, const QString &toIn)
{
    const QString to = QDir::cleanPath(toIn);
    if (QFileInfo::exists(to) || !QDir().mkpath(to))
        return QStringLiteral("Не удалось создать папку %1").arg(native(to));
    for (const auto &[name, bytes] : snapshot.files) {
        if (Error e = SaveFile::writeUnsynced(to + QLatin1Char('/') + name, bytes))
            return e;
    }
    return SaveFile::syncFolder(to);
}

Replaced replace(const QString &freshIn, const QString &targetIn)
{
    const QString fresh = QDir::cleanPath(freshIn);
    const QString target = QDir::cleanPath(targetIn);
    Replaced r;
    if (!QFileInfo::exists(target)) {
        r.replaced = QDir().rename(fresh, target);
        if (!r.replaced)
            r.error = copyFailure(fresh, target);
        return r;
    }
    const QString old = sibling(target, QStringLiteral("old"));
    if (!QDir().rename(target, old)) {
        r.error = QStringLiteral("Папку %1 не удалось заменить: она занята или недоступна").arg(native(target));
        return r;
    }
    if (!QDir().rename(fresh, target)) {
        QDir().rename(old, target);
        r.error = QStringLiteral("Папку %1 не удалось заменить: она занята или недоступна").arg(native(target));
        return r;
    }
    r.replaced = true;
    if (!FileOps::DeleteFolder(old))
        r.error = QStringLiteral("Прежнее содержимое папки %1 не удалось удалить, оно осталось в папке %2")
                      .arg(native(target), native(old));
    return r;
}

void removeLeftovers(const QString &folder, const QString &tag)
{
    const QDir dir(folder);
    for (const QFileInfo &e : dir.entryInfoList(QDir::Dirs | Entries)) {
        if (e.fileName().startsWith(QLatin1Char('.')) && e.fileName().endsWith(QLatin1Char('.') + tag))
            FileOps::DeleteFolder(e.absoluteFilePath());
    }
}

} // namespace FolderCopy
