#pragma once

#include "BaseSelection.h"
#include "StartUpTidyUp.h"

#include <QObject>

class Form1;

// Entering, creating and leaving bases, the reader switches and the network watch: the base
// items of the storage submenus, "Выйти из текущей базы", "Отключить/Включить редактор базы"
// and the timer TimerNet. The start-up steps of the lock and the modes are here too.
class BaseController : public QObject
{
    Q_OBJECT

public:
    explicit BaseController(Form1 &form);

    // Start-up, first step: reader mode makes the read-only flag and switches its items.
    static void showReaderMode(Form1 &form);
    // Start-up: online, the network watch runs.
    static void startNetworkWatch(Form1 &form);
    // Start-up: the busy lock of the selected base is taken, kept or found foreign.
    static void takeBusyLock(Form1 &form);
    // Start-up: what killed runs left in the base is put right where renames and the unfinished
    // transactions do it; the rest is deleted once the window is shown, in the background
    // (StartUpTidyUp). Answers what could not be put right.
    [[nodiscard]] QStringList prepareTidyUp();
    // Waits for that deletion (tests).
    void awaitTidyUp() { m_tidyUp.wait(); }

    void GD1Click() { enterBase(StorageKind::Google, 1); }
    void GD2Click() { enterBase(StorageKind::Google, 2); }
    void GD3Click() { enterBase(StorageKind::Google, 3); }
    void MD1Click() { enterBase(StorageKind::DiskO, 1); }
    void MD2Click() { enterBase(StorageKind::DiskO, 2); }
    void MD3Click() { enterBase(StorageKind::DiskO, 3); }
    void LD1Click() { enterBase(StorageKind::Local, 1); }
    void LD2Click() { enterBase(StorageKind::Local, 2); }
    void LD3Click() { enterBase(StorageKind::Local, 3); }

    void MenuOutGroupClick();
    void N4Click();
    void N6Click();
    void TimerNetTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterBase(StorageKind kind, int item);

    Form1 &m_form;
    StartUpTidyUp m_tidyUp;
};
