#pragma once

#include "Error.h"

#include <QString>

class Launcher;

// Finished documents are handed to the desktop: shown in the program the user has for their
// kind, or sent to the printer.
namespace Documents {

// Folder for documents that are shown but not kept (the word processor's unsaved documents):
// a folder of ours in the system's temporary folder, made when missing.
QString tempFolder();
// A path in folder for stem + extension that no file takes yet: "stem.ext", "stem (2).ext" ...
// The stem must already be a safe file name.
QString freshPath(const QString &folder, const QString &stem, const QString &extension);

// Opens a document with the desktop's default application.
Error open(Launcher &launcher, const QString &path);
// Sends a spreadsheet to the default printer through the office suite, without showing it.
Error print(Launcher &launcher, const QString &path);

} // namespace Documents
