#pragma once

#include "OpeningCursor.h"
#include "Prompts.h"

#include <QPointer>

class ErrorDialog;
class PassDlg;
class QWidget;

// Prompts shown as real dialog boxes owned by the main window. The password prompt is the
// program's PassDlg; a box captioned "Дравелин" is the program's ErrorDialog.
class QtPrompts : public Prompts
{
public:
    void setOwner(QWidget *owner) { m_owner = owner; }
    void setPassDlg(PassDlg *dialog);
    void setErrorDialog(ErrorDialog *dialog);

    void showMessage(const QString &text) override;
    void showBox(const QString &caption, const QString &text, Icon icon) override;
    void showError(const QString &text) override;
    Button ask(const QString &caption, const QString &text, int buttons, Icon icon) override;
    Button askWithDefault(const QString &caption, const QString &text, int buttons, Icon icon,
                          Button defaultButton) override;
    std::optional<QString> askPassword() override;
    QString pickFolder(const QString &caption, const QString &startFolder) override;
    QString pickDrive(const QString &caption, const QString &startFolder, const QStringList &places) override;
    void beep() override;
    // The busy cursor for a few seconds.
    void showOpening(bool opening) override;

private:
    Button askBox(const QString &caption, const QString &text, int buttons, Icon icon, std::optional<Button> defaultButton);

    QWidget *m_owner = nullptr;
    QPointer<PassDlg> m_passDlg;
    QPointer<ErrorDialog> m_errorDialog;
    OpeningCursor m_opening;
};
