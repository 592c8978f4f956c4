#pragma once

#include "Error.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

class Folder;
class StringGrid;

// The photos of a base: one JPEG per type and make, BaseDir + "Photo/" + type and make + ".jpg".
// A type and make text becomes a file name only after checkName(); nothing here reads or writes
// outside the photo folder, and the folder is used only when it is a real folder (never through a
// link), a photo only when it is a regular file.
class PhotoStore
{
public:
    explicit PhotoStore(const QString &baseDir);

    QString folder() const { return m_folder; }

    // A row of the whole base that stands for an instrument: its type and make is neither empty
    // nor the column title.
    static bool isInstrumentRow(const StringGrid &wholeBase, int row);

    // Refuses a type and make that cannot be a file name of its own in the photo folder: empty,
    // a path separator, "." or "..", a character a file name may not hold.
    static Error checkName(const QString &model);
    // The photo file of a type and make, or empty when checkName() refuses it.
    QString photoPath(const QString &model) const;
    bool hasPhoto(const QString &model) const;
    struct Photo
    {
        bool found = false; // a regular file, read whole
        QByteArray bytes;
        Error failure; // something stands there but was refused or not read
    };
    Photo read(const QString &model) const;

    // Copies the chosen picture over the photo of the type and make, in one step. The picture
    // must be a readable image; a failed read or write is returned and nothing is left half done.
    Error attach(const QString &model, const QString &chosenFile) const;
    // Deletes the photo of the type and make; removed tells whether there was one.
    Error remove(const QString &model, bool *removed = nullptr) const;
    // Deletes every file of the photo folder; folders and other entries are passed over.
    Error removeAll() const;
    // Deletes the photos whose name is no longer a cell of the whole-base text, the sectioned
    // layout of every table of the base (TAB + name + TAB, letter case counts). The text must be
    // the whole base: a photo whose name it lacks is taken for unused.
    Error revise(const QByteArray &wholeBaseText) const;

private:
    // The photo folder; failure says why it cannot be used (missing, a link, not a folder).
    Folder open(Error *failure) const;
    QString m_folder;
};
