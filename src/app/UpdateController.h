#pragma once

#include "UpdateCheck.h"

#include <QObject>

class Form1;

// The update check of the main window: by itself when the window becomes active while the
// machine is online, and by "UpdMenu" "Поиск обновлений" of the help menu.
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
    void apply(UpdateCheck::Outcome outcome);

    Form1 &m_form;
    UpdateCheck m_check;
    // The window's activation counts when it is the first one or the program comes back from
    // another application; the closing of the program's own boxes (the question of the check
    // among them) does not start the check again.
    bool m_activationCounts = true;
};
