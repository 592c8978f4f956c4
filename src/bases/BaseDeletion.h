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
    void deleteBase(const QString &bases, const QString &base);
    // Every list of the bases folder names the deleted base's line as "Новая база-<n>" again.
    QStringList resetListLines(const QString &bases, const QString &name);

    Session &m_session;
};
