#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QString>

class QLineEdit;

// Small pieces of the window side that the layout and the controllers share: naming the
// controls they build, connecting the menu items and buttons they find by name to their
// handlers, and reading and writing the text boxes they find by name.
namespace Controls {

// Gives a widget the objectName its handlers find it by.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Connects the menu item called name under window to receiver's handler; nothing when there is
// none.
template <typename Receiver>
void onTriggered(const QObject &window, const char *name, Receiver *receiver, void (Receiver::*handler)())
{
    if (auto *a = window.findChild<QAction *>(QString::fromLatin1(name)))
        QObject::connect(a, &QAction::triggered, receiver, handler);
}

// Connects the button called name under window to receiver's handler; nothing when there is none.
template <typename Receiver>
void onClicked(const QObject &window, const char *name, Receiver *receiver, void (Receiver::*handler)())
{
    if (auto *b = window.findChild<QAbstractButton *>(QString::fromLatin1(name)))
        QObject::connect(b, &QAbstractButton::clicked, receiver, handler);
}

// Makes box a password box: stars whatever the platform's own mask character is.
void maskPassword(QLineEdit *box);

// Text of the line edit called name under window; empty when there is none.
QString editText(const QObject &window, const QString &name);
// Shows text in the line edit called name under window; nothing when there is none.
void setEditText(const QObject &window, const QString &name, const QString &text);

} // namespace Controls
