#pragma once

#include "Error.h"

#include <QString>

class Launcher;
class Printers;
class Prompts;

// Finished documents are handed to the desktop: shown in the program the user has for their
// kind, or sent to the printer.
namespace Documents {

// The folder where the documents the program makes are kept for the user: a sub-folder named
// after the program in the user's documents folder, made when missing. The program never
// deletes anything in it; the user opens, saves and removes the documents there.
class Folder
{
public:
    // documents: the user's documents folder; empty for the desktop's (see userDocuments()).
    explicit Folder(const QString &documents = {});

    // The folder with a trailing "/", made when missing; an error naming the place otherwise.
    Error path(QString *folder) const;

    // The desktop's documents folder ($XDG_DOCUMENTS_DIR of the user's folder settings), or
    // "Documents" in the home folder when the desktop names none.
    static QString userDocuments();

private:
    QString m_documents;
};

// The name of the program's own sub-folder in the user's documents folder.
inline const QString ProgramFolderName = QStringLiteral("Дравелин мульти");

// A path in folder for stem + extension that no file takes yet: "stem.ext", "stem (2).ext" ...
// The stem must already be a safe file name.
QString freshPath(const QString &folder, const QString &stem, const QString &extension);

// Opens a document with the desktop's default application; the user sees that it is on its way
// (Prompts::showOpening). The opener's answer comes later: when it fails, the user is told where
// the document was written and why it is not shown.
void open(Launcher &launcher, Prompts &prompts, const QString &path);

// Prints a spreadsheet on the default printer through the office suite, without showing it. With
// no printer set up nothing is handed over and the user is told; a missing office program or a
// failed print is reported when the answer comes.
void print(Launcher &launcher, const Printers &printers, Prompts &prompts, const QString &path);

// The office suite that opens and prints the documents.
inline const QString OfficeProgram = QStringLiteral("libreoffice");

} // namespace Documents
