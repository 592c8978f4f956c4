#pragma once

#include <QString>

class QLineEdit;

// Small pieces of the window side that the layout and the controllers share.
namespace Controls {

// Gives a widget the objectName its handlers find it by.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Makes box a password box: stars whatever the platform's own mask character is.
void maskPassword(QLineEdit *box);

} // namespace Controls
