#pragma once

#include "BaseSelection.h"

#include <QObject>

class Form1;

// The storage submenus of "Базы и настройки": the drive command of each kind and the captions
// and states that start-up gives the drive commands and base items.
class StorageMenus : public QObject
{
    Q_OBJECT

public:
    explicit StorageMenus(Form1 &form);

    // Start-up: drive commands from the drive memories.
    static void showDriveMemories(Form1 &form);
    // Start-up: the selected base's lists replace the local copies; base items get their names.
    static void showBaseLists(Form1 &form);
    // Start-up: the picture of the base menu shows the kind of the selected base.
    static void showKindImage(Form1 &form);
    // Start-up without a network address and with a local base.
    static void showOffline(Form1 &form);

    void SynchronGClick() { runDriveCommand(StorageKind::Google); }
    void SynchronMClick() { runDriveCommand(StorageKind::DiskO); }
    void SynchronLClick() { runDriveCommand(StorageKind::Local); }

private:
    void runDriveCommand(StorageKind kind);

    Form1 &m_form;
};
