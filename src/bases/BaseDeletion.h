#pragma once

#include <QString>

struct Session;

// "Удалить любую базу навсегда": deletes the bases folder of a drive or one base in it, after the
// administrator check of the program's own settings file. Only while no base is selected, and
// never a base that holds a lock.
class BaseDeletion
{
public:
    explicit BaseDeletion(Session &session);
    void run();

    // The bases folder of a drive: in "Мой диск" on a Google Drive disk.
    static QString basesFolder(const QString &driveRoot);

private:
    // Deletes the base folder; every list of the bases folder then names its line as
    // "Новая база-<n>" again.
    void deleteBase(const QString &bases, const QString &base);

    Session &m_session;
};
