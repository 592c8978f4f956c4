#pragma once

#include "OperationalArchives.h"

#include <QString>

struct Session;

// Reserve copies of the current base on any drive: "<drive>/Dravelin Keeper/<base> <stamp>"
// holding copies of the base's "DBF" and "Photo" folders (on a Google Drive disk the keeper
// lies in its "Мой диск" folder).
class ReserveCopies
{
public:
    using Chooser = OperationalArchives::Chooser;
    using Outcome = OperationalArchives::Outcome;

    ReserveCopies(Session &session, Chooser chooser);
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }
    // Where the commands show what they are doing: making a copy and restoring from one (both
    // may be stopped before anything changes), deleting a copy.
    void setProgress(ProgressStages stages) { m_stages = std::move(stages); }
    // Tests give the copies a small bound instead of FolderCopy::ReserveBound.
    void setBound(qint64 bound) { m_bound = bound; }

    static QString keeperFolder(const QString &driveRoot);
    // "dd.mm.yyyy-hh.nn.ss"
    static QString stampOf(const QDateTime &moment);
    // Whether a name in a keeper folder is a reserve copy's: a base name, a blank and a stamp.
    static bool isCopyName(const QByteArray &name);

    void make();       // "Создать резервный архив текущей базы на любом диске"
    Outcome restore(); // "Откатить текущую базу из резервного архива"
    void remove();     // "Удалить любой резервный архив базы с любого диска"

private:
    // A drive root picked by the user, with a trailing "/", or empty after the refusal message.
    QString pickDrive() const;
    // Folders that hold a "DBF" and a "Photo" but are live data: the program's own folder, the
    // current base and any base folder.
    bool isLiveFolder(const QString &folder) const;

    Session &m_session;
    Chooser m_choose;
    ProgressStages m_stages;
    qint64 m_bound = FolderCopy::ReserveBound;
};
