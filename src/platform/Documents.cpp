/*
 * Places the documents the program writes and hands them to the desktop. Folder::path resolves the
 * given documents folder, or the desktop's, adds the program's own sub-folder, makes it through
 * ::Folder::make and returns it with a trailing slash. freshPath then picks a name in that folder
 * that no file takes yet. open and print first tell the user through Prompts that the document is
 * on its way, then start xdg-open or the office program through Launcher. Only a failed answer is
 * acted on: the opening notice is withdrawn and an error naming the file's place is shown.
 */
#include "Documents.h"

#include "Folder.h"
#include "Prompts.h"
#include "System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Documents {

namespace {

// Every path shown to the user goes through here, so messages show the platform's separators
// rather than Qt's forward slashes.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString openFailure(const QString &path, bool started, int exitCode)
{
    // The message always starts with where the document lies, so the user can find it by hand
    // whatever the cause below.
    const QString written = QStringLiteral("Документ записан в файл\r") + native(path) + QStringLiteral("\r");
    if (!started)
        return written + QStringLiteral("Открыть его не удалось: не запускается программа xdg-open (пакет xdg-utils).");
    // xdg-open: 2 the file is gone, 3 no program found for the kind, 4 the program failed.
    switch (exitCode) {
    case 2:
        return written + QStringLiteral("Открыть его не удалось: файл не найден.");
    case 3: {
        // A file without an extension has an empty suffix and gets the generic wording;
        // "report.docx" gives the quoted ".docx".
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
    // started false means the office program could not be launched at all; a negative exit code is
    // shown as a crash rather than as a code.
    if (!started)
        return QStringLiteral("Паспорт не напечатан: не найдена программа ") + OfficeProgram
            + QStringLiteral(" (офисный пакет LibreOffice), которая печатает файл\r") + native(path);
    return QStringLiteral("Паспорт не напечатан: программа ") + OfficeProgram
        + QStringLiteral(" не смогла отправить на принтер файл\r") + native(path)
        + (exitCode < 0 ? QStringLiteral("\r(программа аварийно завершилась)")
                        : QStringLiteral("\r(код завершения %1)").arg(exitCode));
}

} // namespace

Folder::Folder(const QString &documents)
    : m_documents(documents)
{
}

QString Folder::userDocuments()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty writable location means the desktop names no documents folder, so "Documents" in
    // the home folder stands in for it.
    return documents.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : documents;
}

Error Folder::path(QString *folder) const
{
    const QString documents = m_documents.isEmpty() ? userDocuments() : m_documents;
    // cleanPath collapses doubled separators, so a documents folder given with a trailing "/"
    // still yields a single slash before the sub-folder name.
    const QString own = QDir::cleanPath(documents + QLatin1Char('/') + ProgramFolderName);
    // Made as the documents will be written: not through a link someone else could have put there.
    if (::Folder::Failure why; !::Folder::make(own, &why).isOpen())
        return QStringLiteral("Не удалось создать папку для документов %1: %2").arg(native(own), why.reason());
    *folder = own + QLatin1Char('/');
    return std::nullopt;
}

QString freshPath(const QString &folder, const QString &stem, const QString &extension)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = base + stem + extension;
    // Counting starts at 2, so the bare name is tried first: with "a.docx" and "a (2).docx"
    // present the result is "a (3).docx".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + stem + QStringLiteral(" (%1)").arg(n) + extension;
    return path;
}

void open(Launcher &launcher, Prompts &prompts, const QString &path)
{
    prompts.showOpening(true);
    // path is copied into the callback because the answer arrives after this call returns; prompts
    // is captured by reference, so it must outlive the launched program's answer.
    launcher.run(QStringLiteral("xdg-open"), {path}, [&prompts, path](const Launcher::Answer &answer) {
        if (!answer.started || answer.exitCode != 0) {
            prompts.showOpening(false);
            prompts.showError(openFailure(path, answer.started, answer.exitCode));
        }
    });
}

void print(Launcher &launcher, const Printers &printers, Prompts &prompts, const QString &path)
{
    // The printer check comes before showOpening, so with no printer the user sees only the error
    // and nothing is launched.
    if (!printers.anySetUp()) {
        prompts.showError(QStringLiteral("Паспорт не напечатан: в системе не установлен ни один принтер.\r"
                                         "Установите принтер и повторите печать. Файл для печати:\r")
                          + native(path));
        return;
    }
    // Printing a spreadsheet needs a program that lays it out; the print spooler alone cannot.
    prompts.showOpening(true);
    launcher.run(OfficeProgram, {QStringLiteral("--headless"), QStringLiteral("-p"), path},
                 [&prompts, path](const Launcher::Answer &answer) {
                     if (!answer.started || answer.exitCode != 0) {
                         prompts.showOpening(false);
                         prompts.showError(printFailure(path, answer.started, answer.exitCode));
                     }
                 });
}

} // namespace Documents
