#pragma once

#include "OperationalArchives.h"
#include "ReserveCopies.h"

#include <QObject>

class Form1;

// The archive menu "Работа с архивами": operational archives in the base folder and reserve
// copies on any drive, and the archive step of start-up.
class ArchiveMenus : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveMenus(Form1 &form);

    // Replaces the archive choice dialog (tests answer it).
    void setChooser(OperationalArchives::Chooser chooser);

    // Start-up: a new archive, or at ten archives the limit message and the deletion first.
    // The archive is finished in the background; a failure is reported when it is over.
    void startUp();
    // Waits for the start-up archive (before a restart, for one).
    void awaitArchive() { m_archives.awaitWriting(); }
    OperationalArchives &archives() { return m_archives; }

    void N18Click();
    void N19Click();
    void N21Click();
    void DelBackUpClick();
    void OpenCsDirClick();
    void J2Click();
    void MenuDelReserveClick();

private:
    void activateTS1();
    void showMenus();
    void restartOnRestoredBase();
    // Runs a command with its progress shown over the window.
    template <typename Command>
    auto shown(Command command);

    Form1 &m_form;
    OperationalArchives m_archives;
    ReserveCopies m_reserve;
};
