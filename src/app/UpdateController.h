#pragma once

#include "UpdateCheck.h"

#include <QObject>

class Form1;

// The update check of the main window: by itself when the window becomes active while the
// machine is online, and by "UpdMenu" "Поиск обновлений" of the help menu. The window's close
// cancels a check that runs, and no check starts after it.
class UpdateController : public QObject
{
    Q_OBJECT

public:
    explicit UpdateController(Form1 &form);

    UpdateCheck &check() { return m_check; }

    // The automatic check; the window closes when the installer has started.
    void FormActivate();
    void UpdMenuClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(UpdateCheck::Trigger trigger);
    void apply(UpdateCheck::Outcome outcome);

    Form1 &m_form;
    UpdateCheck m_check;
    // Every activation of the window checks: the first one, a return from another program, the
    // closing of a modal dialog. Only the check's own boxes do not: closing its question would
    // ask it again at once, and "Нет" would never be the answer.
    bool m_queued = false;          // a check waits for the activation to be delivered
    bool m_ownWindowShown = false;  // the running check showed a box of its own
    bool m_skipActivation = false;  // the window's next activation is the return from that box
    bool m_closed = false;
};
