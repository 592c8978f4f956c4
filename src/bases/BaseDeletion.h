#pragma once

#include "Error.h"

#include <QString>

struct Session;

// "Удалить любую базу навсегда": deletes the bases folder of a drive or one base in it, after the
// administrator check of the program's own settings file. Only while no base is selected, and
// never a base that holds a lock.
//
// A folder is never deleted under its own name, where a run cut short would leave half a base
// that can still be entered: it first goes aside under a hidden name (".<name>.deleted"), in one
// rename, and is deleted there. For one base a record "<hidden name>.txt" beside it names the
// base from before the rename until the lists are reset and the folder is gone; a deletion cut
// short is finished (or, before the rename, dropped) the next time the bases folder is worked
// on: by this command or by a refresh of the base list.
class BaseDeletion
{
public:
    explicit BaseDeletion(Session &session);
    void run();

    // The bases folder of a drive: in "Мой диск" on a Google Drive disk.
    static QString basesFolder(const QString &driveRoot);

    // Finishes the deletions in the bases folder that a crash cut short: a base whose record is
    // there and that went aside has its list lines reset and its hidden folder deleted; one that
    // never went aside stays. Also deletes a bases folder of the drive left aside by a deletion
    // of all bases, and the temporary files of saves killed there long before `now` (younger ones
    // may be other users' saves under way). Nothing another run is deleting right now is touched.
    // The failures, if any.
    static Error finishInterrupted(const QString &bases, const QDateTime &now);

private:
    // Deletes the base folder; every list of the bases folder then names its line as
    // "Новая база-<n>" again.
    void deleteBase(const QString &bases, const QString &base);
    // Deletes the bases folder with every base in it.
    void deleteAll(const QString &root, const QString &bases);

    Session &m_session;
};
