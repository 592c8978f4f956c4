#include "Documents.h"

#include "System.h"

#include <QDir>
#include <QFileInfo>

namespace Documents {

QString tempFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/Дравелин мульти документы/");
    QDir().mkpath(folder);
    return folder;
}

QString freshPath(const QString &folder, const QString &stem, const QString &extension)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = base + stem + extension;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + stem + QStringLiteral(" (%1)").arg(n) + extension;
    return path;
}

Error open(Launcher &launcher, const QString &path)
{
    if (!launcher.start(QStringLiteral("xdg-open"), {path}))
        return QStringLiteral("Не удалось открыть документ ") + QDir::toNativeSeparators(path)
            + QStringLiteral(": не запускается программа xdg-open.");
    return std::nullopt;
}

Error print(Launcher &launcher, const QString &path)
{
    // Printing a spreadsheet needs a program that lays it out; the print spooler alone cannot.
    if (!launcher.start(QStringLiteral("libreoffice"), {QStringLiteral("--headless"), QStringLiteral("-p"), path}))
        return QStringLiteral("Не удалось отправить на печать ") + QDir::toNativeSeparators(path)
            + QStringLiteral(": не запускается программа libreoffice.");
    return std::nullopt;
}

} // namespace Documents
