#pragma once

#include "BaseSelection.h"
#include "Error.h"

#include <QString>

struct Session;

// "Сменить диск\Обновить список баз" of each storage kind: the user picks the drive, the
// command checks that it is a drive of the kind and fetches the drive's list of bases.
// Nothing is written unless the drive is accepted; the caller restarts when asked to.
class DriveCommand
{
public:
    enum class Outcome { Stay, Restart };

    // The folder dialog that asks for a drive, and the refusal of a folder that is not one:
    // the same for every command that works on a whole drive.
    static inline const QString PickCaption = QStringLiteral("Выделите диск и нажмите OK");
    static inline const QString NotADrive = QStringLiteral("Нужно выбрать диск");

    explicit DriveCommand(Session &session);

    Outcome run(StorageKind kind);

    // A drive on Linux: the user's home folder or the root of a mounted volume.
    bool isDrive(const QString &folder) const;
    // The folder dialog for a drive: opens at the home folder and offers the home folder and
    // the mounts the user can write to beside the tree. Empty when cancelled.
    QString pickDrive() const;
    QStringList drivePlaces() const;
    // The refusal of a place where the user may not make folders, or nothing when they may. The
    // nearest existing folder of path decides; a link on the way that the program does not follow
    // (Folder::open) refuses it by name.
    Error checkWritable(const QString &path) const;
    // The Disk-O cloud drive: a drive whose root folder is named "O".
    bool isDiskO(const QString &root) const;

private:
    Session &m_session;
};
