#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QMessageBox::Icon toIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtPrompts::showMessage(const QString &text)
{
    showBox(QApplication::applicationDisplayName(), text, Icon::None);
}

void QtPrompts::showBox(const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, m_owner);
    box.exec();
}

void QtPrompts::showError(const QString &text)
{
    showBox(QApplication::applicationDisplayName(), text, Icon::Error);
}

Prompts::Button QtPrompts::ask(const QString &caption, const QString &text, int buttons, Icon icon)
{
    QMessageBox::StandardButtons qb;
    if (buttons & Ok)
        qb |= QMessageBox::Ok;
    if (buttons & Cancel)
        qb |= QMessageBox::Cancel;
    if (buttons & Yes)
        qb |= QMessageBox::Yes;
    if (buttons & No)
        qb |= QMessageBox::No;
    QMessageBox box(toIcon(icon), caption, text, qb, m_owner);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Ok;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

std::optional<QString> QtPrompts::askPassword()
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, QStringLiteral("Пароль"), QStringLiteral("Введите пароль"),
                                               QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompts::pickFolder(const QString &caption, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(m_owner, caption, startFolder);
}

void QtPrompts::beep()
{
    QApplication::beep();
}
