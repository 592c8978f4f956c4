/*
 * Decides where exported documents go and under which names, then writes and opens them.
 * checkTableFileName refuses an unusable table name with a message, while safeStem repairs any
 * text into a usable stem. chooseFolder asks for a folder and turns away drive roots found by
 * isDriveRoot. showDocument finds the documents folder and passes a fresh path to saveAndOpen,
 * which writes the bytes and hands the file to the launcher. Failures are shown through the
 * session's prompts, so callers only get back a bool or an empty folder.
 */
#include "ExportFiles.h"

#include "Documents.h"
#include "FileNameCheck.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"

#include <QDir>

namespace ExportFiles {

Error checkTableFileName(const QString &name)
{
    const QString shown = QLatin1Char('"') + name + QLatin1Char('"');
    // Names that are blank or made only of dots are refused; the message quotes the name exactly
    // as typed, untrimmed.
    if (name.trimmed().isEmpty() || FileNameCheck::isDotName(name))
        return QStringLiteral("Таблицу нельзя сохранить под именем ") + shown + QLatin1Char('.');
    if (FileNameCheck::hasForbiddenChar(name))
        return QStringLiteral("Таблицу нельзя сохранить под именем ") + shown
            + QStringLiteral(": имя файла не может содержать символы \\ / : * ? \" < > | и управляющие символы.");
    return std::nullopt;
}

QString safeStem(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += FileNameCheck::isForbiddenChar(c) ? QLatin1Char('_') : c;
    // Trimming again after the cut to 120 characters removes a space that the cut left at the end,
    // so 130 characters with a space at position 120 give 119.
    out = out.trimmed().left(120).trimmed();
    // A name of dots only would climb out of the folder or hide the file.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size())
        out = QStringLiteral("Документ");
    return out;
}

bool isDriveRoot(const Session &session, const QString &folder)
{
    const QString wanted = QDir::cleanPath(folder);
    // cleanPath drops a trailing separator, so the root chosen with a slash still equals rootPath;
    // drives known to the platform are compared the same way.
    if (wanted == QDir::rootPath() || QDir(wanted).isRoot())
        return true;
    if (!session.platform.drives)
        return false;
    const QStringList roots = session.platform.drives->roots();
    return std::any_of(roots.begin(), roots.end(), [&](const QString &r) { return QDir::cleanPath(r) == wanted; });
}

QString chooseFolder(const Session &session, const QString &prompt)
{
    // An empty home from the platform falls back to Qt's home folder of the user.
    const QString home = session.platform.drives ? session.platform.drives->home() : QString();
    const QString folder = session.prompts().pickFolder(prompt, home.isEmpty() ? QDir::homePath() : home);
    if (folder.isEmpty())
        return {};
    // The root is refused only after the dialog has closed, so the user must start the command
    // again.
    if (isDriveRoot(session, folder)) {
        session.prompts().showMessage(QStringLiteral("Нужно выбрать директорию.\rПовторите попытку."));
        return {};
    }
    return folder;
}

bool saveAndOpen(const Session &session, const QByteArray &document, const QString &path)
{
    if (Error e = SaveFile::write(path, document)) {
        session.prompts().showError(*e);
        return false;
    }
    // Opening happens only after a successful write, and its outcome does not change the returned
    // true.
    Documents::open(*session.platform.launcher, session.prompts(), path);
    return true;
}

bool showDocument(const Session &session, const QByteArray &document, const QString &stem, const QString &extension)
{
    QString folder;
    // Nothing is written when the documents folder cannot be found.
    if (Error e = session.platform.documents->path(&folder)) {
        session.prompts().showError(*e);
        return false;
    }
    return saveAndOpen(session, document, Documents::freshPath(folder, safeStem(stem), extension));
}

} // namespace ExportFiles
