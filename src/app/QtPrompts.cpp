#include "QtPrompts.h"

#include "ErrorDialog.h"
#include "PassDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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

// The messages join their lines with CR or CR LF; a label breaks lines at LF only.
QString shownLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The boxes speak the program's language whatever the system's: the questions name their buttons
// ("Нет" - Обновить список баз).
void russianButtons(QMessageBox &box)
{
    const std::pair<QMessageBox::StandardButton, const char *> captions[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto &[which, caption] : captions) {
        if (QAbstractButton *b = box.button(which))
            b->setText(QString::fromUtf8(caption));
    }
}

} // namespace

void QtPrompts::setPassDlg(PassDlg *dialog)
{
    m_passDlg = dialog;
}

void QtPrompts::setErrorDialog(ErrorDialog *dialog)
{
    m_errorDialog = dialog;
}

void QtPrompts::showMessage(const QString &text)
{
    showBox(QApplication::applicationDisplayName(), text, Icon::None);
}

void QtPrompts::showBox(const QString &caption, const QString &text, Icon icon)
{
    if (m_errorDialog && caption == QStringLiteral("Дравелин")) {
        m_errorDialog->showText(shownLines(text));
        return;
    }
    QMessageBox box(toIcon(icon), caption, shownLines(text), QMessageBox::Ok, m_owner);
    russianButtons(box);
    box.exec();
}

void QtPrompts::showError(const QString &text)
{
    showBox(QApplication::applicationDisplayName(), text, Icon::Error);
}

Prompts::Button QtPrompts::ask(const QString &caption, const QString &text, int buttons, Icon icon)
{
    return askBox(caption, text, buttons, icon, std::nullopt);
}

Prompts::Button QtPrompts::askWithDefault(const QString &caption, const QString &text, int buttons, Icon icon,
                                          Button defaultButton)
{
    return askBox(caption, text, buttons, icon, defaultButton);
}

Prompts::Button QtPrompts::askBox(const QString &caption, const QString &text, int buttons, Icon icon,
                                  std::optional<Button> defaultButton)
{
    const auto toStandard = [](Button b) {
        switch (b) {
        case Ok:
            return QMessageBox::Ok;
        case Cancel:
            return QMessageBox::Cancel;
        case Yes:
            return QMessageBox::Yes;
        case No:
            break;
        }
        return QMessageBox::No;
    };
    QMessageBox::StandardButtons qb;
    for (Button b : {Ok, Cancel, Yes, No}) {
        if (buttons & b)
            qb |= toStandard(b);
    }
    QMessageBox box(toIcon(icon), caption, shownLines(text), qb, m_owner);
    russianButtons(box);
    if (defaultButton)
        box.setDefaultButton(toStandard(*defaultButton));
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
    if (m_passDlg)
        return m_passDlg->ask();
    PassDlg dialog;
    return dialog.ask();
}

QString QtPrompts::pickFolder(const QString &caption, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(m_owner, caption, startFolder);
}

void QtPrompts::beep()
{
    QApplication::beep();
}
