#include "Documents.h"

#include "Prompts.h"
#include "System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Documents {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A runtime folder is trusted only when it is ours and closed to others, as the desktop makes it.
bool isOwnPrivateFolder(const QString &folder)
{
    struct stat st;
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString openFailure(const QString &path, bool started, int exitCode)
{
    const QString written = QStringLiteral("Документ записан в файл\r") + native(path) + QStringLiteral("\r");
    if (!started)
        return written + QStringLiteral("Открыть его не удалось: не запускается программа xdg-open (пакет xdg-utils).");
    // xdg-open: 2 the file is gone, 3 no program found for the kind, 4 the program failed.
    switch (exitCode) {
    case 2:
        return written + QStringLiteral("Открыть его не удалось: файл не найден.");
    case 3: {
        const QString suffix = QFileInfo(path).suffix();
        return written + QStringLiteral("Открыть его нечем: на компьютере не настроена программа для файлов ")
            + (suffix.isEmpty() ? QStringLiteral("такого типа") : QStringLiteral("\".") + suffix + QLatin1Char('"'))
            + QStringLiteral(".");
    }
    default:
        return written + QStringLiteral("Открыть его не удалось: программа xdg-open завершилась с кодом %1.").arg(exitCode);
    }
}

QString printFailure(const QString &path, bool started, int exitCode)
{
    if (!started)
        return QStringLiteral("Паспорт не напечатан: не найдена программа ") + OfficeProgram
            + QStringLiteral(" (офисный пакет LibreOffice), которая печатает файл\r") + native(path);
    return QStringLiteral("Паспорт не напечатан: программа ") + OfficeProgram
        + QStringLiteral(" не смогла отправить на принтер файл\r") + native(path)
        + (exitCode < 0 ? QStringLiteral("\r(программа аварийно завершилась)")
                        : QStringLiteral("\r(код завершения %1)").arg(exitCode));
}

} // namespace

Folder::Folder(const QString &parent)
    : m_parent(parent)
{
}

Folder::~Folder()
{
    remove();
}

QString Folder::defaultParent()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isOwnPrivateFolder(runtime))
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/dravelin");
}

Error Folder::path(QString *folder)
{
    if (!m_dir) {
        const QString parent = m_parent.isEmpty() ? defaultParent() : m_parent;
        if (!QDir().mkpath(parent))
            return QStringLiteral("Не удалось создать папку для документов %1").arg(native(parent));
        // QTemporaryDir makes the folder with access for its owner only (0700).
        auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/Дравелин мульти документы-XXXXXX"));
        if (!dir->isValid())
            return QStringLiteral("Не удалось создать папку для документов в %1: %2").arg(native(parent), dir->errorString());
        m_dir = std::move(dir);
    }
    *folder = m_dir->path() + QLatin1Char('/');
    return std::nullopt;
}

void Folder::remove()
{
    m_dir.reset();
}

QString freshPath(const QString &folder, const QString &stem, const QString &extension)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = base + stem + extension;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + stem + QStringLiteral(" (%1)").arg(n) + extension;
    return path;
}

void open(Launcher &launcher, Prompts &prompts, const QString &path)
{
    launcher.run(QStringLiteral("xdg-open"), {path}, [&prompts, path](const Launcher::Answer &answer) {
        if (!answer.started || answer.exitCode != 0)
            prompts.showError(openFailure(path, answer.started, answer.exitCode));
    });
}

void print(Launcher &launcher, Prompts &prompts, const QString &path)
{
    // Printing a spreadsheet needs a program that lays it out; the print spooler alone cannot.
    launcher.run(OfficeProgram, {QStringLiteral("--headless"), QStringLiteral("-p"), path},
                 [&prompts, path](const Launcher::Answer &answer) {
                     if (!answer.started || answer.exitCode != 0)
                         prompts.showError(printFailure(path, answer.started, answer.exitCode));
                 });
}

} // namespace Documents
