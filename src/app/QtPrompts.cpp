#include "QtPrompts.h"

#include "ErrorDialog.h"
#include "MessageText.h"
#include "PassDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>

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
QString shownLines(const QString &message)
{
    // A message box lays out all it is given: a huge text freezes the window.
    QString text = MessageText::fitted(message);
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

// A window manager cuts a caption wider than the box ("Дра… льти"): a short message gets a box wide
// enough for its caption beside the title bar's icon and buttons.
void fitCaption(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    // The window icon and three buttons, about two text lines wide each.
    const int decorations = 8 * fm.height();
    const int wanted = fm.horizontalAdvance(box.windowTitle()) + decorations;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
    fitCaption(box);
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
    fitCaption(box);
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

QString QtPrompts::pickDrive(const QString &caption, const QString &startFolder, const QStringList &places)
{
    // Qt's own dialog: the desktop's dialog would not show the places given here.
    QFileDialog dialog(m_owner, caption, startFolder);
    dialog.setObjectName(QStringLiteral("DriveDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    QList<QUrl> urls;
    for (const QString &p : places)
        urls.append(QUrl::fromLocalFile(p));
    dialog.setSidebarUrls(urls);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void QtPrompts::showOpening(bool opening)
{
    if (opening)
        m_opening.start();
    else
        m_opening.stop();
}

void QtPrompts::beep()
{
    QApplication::beep();
}
