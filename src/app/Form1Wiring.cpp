/*
 * Creates the main window's feature controllers, each given the window so it can connect its own
 * controls, and keeps them in m_features.
 */
#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseFolderMenus.h"
#include "DragController.h"
#include "EditorController.h"
#include "ExportMenus.h"
#include "Form1.h"
#include "FtpPanel.h"
#include "HelpController.h"
#include "JournalController.h"
#include "PassportController.h"
#include "PhotoController.h"
#include "SettingsPanel.h"
#include "StatisticsController.h"
#include "StorageMenus.h"
#include "TabSwitchController.h"
#include "TableEditController.h"
#include "TablePanelController.h"
#include "UpdateController.h"
#include "WholeBaseController.h"

// Each feature connects its controls in a function of its own file.
void Form1::wireFeatures()
{
    // The braced list builds the controllers strictly in the order written, so a controller later
    // in the list is constructed after every one above it.
    m_features = {
        new StorageMenus(*this),
        new BaseController(*this),
        new HelpController(*this),
        new EditorController(*this),
        new SettingsPanel(*this),
        new ArchiveMenus(*this),
        new BaseFolderMenus(*this),
        new ObjectsController(*this),
        new OrganisationsController(*this),
        new DragController(*this),
        new TableEditController(*this),
        new WholeBaseController(*this),
        new TabSwitchController(*this),
        new ExportMenus(*this),
        new PassportController(*this),
        new StatisticsController(*this),
        new JournalController(*this),
        new PhotoController(*this),
        new FtpPanel(*this),
        new UpdateController(*this),
    };
}
