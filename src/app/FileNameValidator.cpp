/*
 * Any forbidden character refuses the whole text; otherwise it is acceptable.
 */
#include "FileNameValidator.h"

#include "FileNameCheck.h"

QValidator::State FileNameValidator::validate(QString &input, int &) const
{
    return FileNameCheck::hasForbiddenChar(input) ? Invalid : Acceptable;
}
