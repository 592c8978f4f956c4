#pragma once

#include "Prompts.h"

class QWidget;

// Prompts shown as real dialog boxes owned by the main window.
class QtPrompts : public Prompts
{
public:
    void setOwner(QWidget *owner) { m_owner = owner; }

    void showMessage(const QString &text) override;
    void showBox(const QString &caption, const QString &text, Icon icon) override;
    void showError(const QString &text) override;
    Button ask(const QString &caption, const QString &text, int buttons, Icon icon) override;
    std::optional<QString> askPassword() override;
    QString pickFolder(const QString &caption, const QString &startFolder) override;
    void beep() override;

private:
    QWidget *m_owner = nullptr;
};
