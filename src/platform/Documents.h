#pragma once

#include "Error.h"

#include <QString>

#include <memory>

class Launcher;
class Prompts;
class QTemporaryDir;

// Finished documents are handed to the desktop: shown in the program the user has for their
// kind, or sent to the printer.
namespace Documents {

// The folder of documents that are shown but not kept (the word processor's unsaved documents).
// It belongs to one user and one run: made on first use with access for its owner only, inside
// the user's runtime folder (their cache folder when there is none), and removed with its
// contents when the run ends.
class Folder
{
public:
    // parent: where the folder is made; empty for the user's runtime or cache folder.
    explicit Folder(const QString &parent = {});
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The folder with a trailing "/", made when missing; an error naming the place otherwise.
    Error path(QString *folder);
    // Removes the folder and every document in it; the next path() makes a new one.
    void remove();

    // $XDG_RUNTIME_DIR when it is a folder of this user, otherwise the user's cache folder.
    static QString defaultParent();

private:
    QString m_parent;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A path in folder for stem + extension that no file takes yet: "stem.ext", "stem (2).ext" ...
// The stem must already be a safe file name.
QString freshPath(const QString &folder, const QString &stem, const QString &extension);

// Opens a document with the desktop's default application. The opener's answer comes later:
// when it fails, the user is told where the document was written and why it is not shown.
void open(Launcher &launcher, Prompts &prompts, const QString &path);

// Prints a spreadsheet on the default printer through the office suite, without showing it; a
// missing office program or a failed print is reported when the answer comes.
void print(Launcher &launcher, Prompts &prompts, const QString &path);

// The office suite that opens and prints the documents.
inline const QString OfficeProgram = QStringLiteral("libreoffice");

} // namespace Documents
