#pragma once

#include "Error.h"
#include "Progress.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct Session;

// Operational archives of the current base: flat copies of its data folder in
// BaseDir + "BackUp/<dd.mm.yyyy - hh.nn.ss>", at most ten counted at start-up. The commands of
// the archive menu and the start-up step; the window applies the menu states they leave.
class OperationalArchives
{
public:
    // Shows the archives of root under the caption; the chosen folder, or empty when cancelled.
    using Chooser = std::function<QString(const QString &caption, const QString &root)>;
    enum class Outcome { Stay, Restart };
    // How a restore of the base ends, from an operational archive and from a reserve copy alike;
    // a failure is followed by its cause.
    static inline const QString Restored =
        QStringLiteral("База успешно восстановлена из архива.\r\nПрограмма будет перезапущена.");
    static inline const QString NotRestored =
        QStringLiteral("База не восстановлена из архива, данные базы не изменены.\r");
    // Enabled state of "N18", "N19", "N21" and "DelBackUp".
    struct Menus
    {
        bool create = true, restore = true, deleteOne = true, deleteAll = true;
    };

    OperationalArchives(Session &session, Chooser chooser);
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }
    // Told of every file an archive copies.
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // BaseDir + "BackUp" (empty without a base).
    QString folder() const;
    // "dd.mm.yyyy - hh.nn.ss"
    static QString stampOf(const QDateTime &moment);
    // A folder made by BackUpBase: directly in this base's "BackUp", named by its stamp.
    bool isArchive(const QString &path) const;
    const Menus &menus() const { return m_menus; }

    // Makes one archive of the data folder (nothing without a base); sets ArchiveStamp. The
    // archive gets its name only once every file is copied.
    Error BackUpBase();

    // Start-up: at ten archives the limit message and the deletion; below ten a new archive.
    void startUp();
    void create();     // "Создать оперативный архив текущей базы"
    void deleteOne();  // "Удалить оперативный архив текущей базы", repeated on "Да"
    void deleteAll();  // "Удалить все оперативные архивы текущей базы"
    Outcome restore(); // "Откатить текущую базу из оперативного архива"

private:
    void setArchivesPresent(bool on);

    Session &m_session;
    Chooser m_choose;
    Progress m_progress;
    Menus m_menus;
};
