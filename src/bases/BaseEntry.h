#pragma once

#include "BaseSelection.h"

#include <QString>

struct Session;

// The base items of the storage submenus: item n of a kind enters base n of the kind's list on
// the drive last chosen for the kind. An existing base is entered after a question; a missing one
// is created clean from the template base "NulDBF", or the names are fetched again from the
// drive. Whatever is entered becomes the current base only through a restart.
class BaseEntry
{
public:
    enum class Outcome { Stay, Restart };

    explicit BaseEntry(Session &session);

    // item is 1, 2 or 3.
    Outcome run(StorageKind kind, int item);

private:
    Outcome enter(const QString &name);
    Outcome create(const QString &name);
    Outcome refresh();
    // Disk-O: the marker file in the drive root tells whether the cloud drive is running.
    bool cloudDriveAnswers();
    void rememberDrive();

    Session &m_session;
    StorageKind m_kind = StorageKind::Local;
    int m_item = 1;
    QString m_root;  // the kind's drive
    QString m_bases; // the bases folder on it, without the trailing separator
};
