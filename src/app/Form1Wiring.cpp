#include "BaseController.h"
#include "Form1.h"
#include "HelpController.h"
#include "SettingsPanel.h"
#include "StorageMenus.h"

// Each feature connects its controls in a function of its own file.
void Form1::wireFeatures()
{
    new StorageMenus(*this);
    new BaseController(*this);
    new HelpController(*this);
    new SettingsPanel(*this);
}
