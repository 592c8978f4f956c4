/*
 * Reads and writes line edits found by object name, quietly skipping any that are absent, and
 * masks password boxes.
 */
#include "Controls.h"

#include <QLineEdit>

namespace Controls {

void maskPassword(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // The style sheet names the mask character by its code point, overriding the platform's own.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QString editText(const QObject &window, const QString &name)
{
    auto *e = window.findChild<QLineEdit *>(name);
    return e ? e->text() : QString();
}

void setEditText(const QObject &window, const QString &name, const QString &text)
{
    if (auto *e = window.findChild<QLineEdit *>(name))
        e->setText(text);
}

} // namespace Controls
