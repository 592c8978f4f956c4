#include "Form1.h"
#include "HelpController.h"
#include "SettingsPanel.h"
#include "StorageMenus.h"
#include "WholeBaseController.h"

// Each feature connects its controls in a function of its own file.
void Form1::wireFeatures()
{
    new StorageMenus(*this);
    new HelpController(*this);
    new SettingsPanel(*this);
    new WholeBaseController(*this);
}
