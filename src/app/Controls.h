#pragma once

#include <QString>

class QLineEdit;
class QObject;

// Small pieces of the window side that the layout and the controllers share: naming the
// controls they build, and reading and writing the text boxes they find by name.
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

// Text of the line edit called name under window; empty when there is none.
QString editText(const QObject &window, const QString &name);
// Shows text in the line edit called name under window; nothing when there is none.
void setEditText(const QObject &window, const QString &name, const QString &text);

} // namespace Controls
