#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseFolderMenus.h"
#include "DragController.h"
#include "EditorController.h"
#include "Form1.h"
#include "FtpPanel.h"
#include "HelpController.h"
#include "SettingsPanel.h"
#include "StorageMenus.h"
#include "TableEditController.h"
#include "TablePanelController.h"
#include "UpdateController.h"
#include "WholeBaseController.h"

// Each feature connects its controls in a function of its own file.
void Form1::wireFeatures()
{
    new StorageMenus(*this);
    new BaseController(*this);
    new HelpController(*this);
    new EditorController(*this);
    new SettingsPanel(*this);
    new ArchiveMenus(*this);
    new BaseFolderMenus(*this);
    new ObjectsController(*this);
    new OrganisationsController(*this);
    new DragController(*this);
    new TableEditController(*this);
    new WholeBaseController(*this);
    new FtpPanel(*this);
    new UpdateController(*this);
}
