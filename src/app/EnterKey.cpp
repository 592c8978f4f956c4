/*
 * Turns Enter and Return into a click of the focused, enabled push or tool button. Any other
 * event, key, modifier or button passes through untouched.
 */
#include "EnterKey.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

bool EnterKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad Enter carries KeypadModifier, so that is the only modifier let through; Shift+Enter,
    // for one, goes on as usual.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        // Default and auto-default buttons already answer Enter themselves.
        if (push->autoDefault() || push->isDefault())
            return false;
    } else if (!qobject_cast<QToolButton *>(button)) {
        return false;
    }
    // Held down, the key presses once, as Space does.
    if (!key->isAutoRepeat())
        button->animateClick();
    return true;
}
