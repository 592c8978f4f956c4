#include "FileNameValidator.h"

#include "FileNameCheck.h"

QValidator::State FileNameValidator::validate(QString &input, int &) const
{
    for (const QChar c : input) {
        if (FileNameCheck::isForbiddenChar(c))
            return Invalid;
    }
    return Acceptable;
}
