#pragma once

#include <QObject>

// Enter and Return press the focused push or tool button, as Space does, the way every desktop
// does it (a Qt button outside a dialog takes only Space). Installed on the application, it
// sees every key press first. A dialog's buttons, which press themselves on Enter, and the
// check and radio boxes are left as they are.
class EnterKey : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
