#include "Form1.h"
#include "HelpController.h"

// Each feature connects its controls in a function of its own file.
void Form1::wireFeatures()
{
    new HelpController(*this);
}
