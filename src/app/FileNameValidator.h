#pragma once

#include <QValidator>

// Keeps characters that cannot stand in a file name out of a box whose text becomes one, typed
// or pasted alike.
class FileNameValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
