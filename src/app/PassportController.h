#pragma once

#include <QObject>

#include <memory>

class Form1;
class PassNumberDlg;

// "Создать паспорт СИ" of the passports tab: opens the passport dialog with an empty number.
class PassportController : public QObject
{
    Q_OBJECT

public:
    explicit PassportController(Form1 &window);
    ~PassportController() override;

    void N13Click();
    PassNumberDlg *dialog() const { return m_dialog.get(); }

private:
    // A window of its own (not a child of the main window), made with the main window and
    // gone with it.
    std::unique_ptr<PassNumberDlg> m_dialog;
};
