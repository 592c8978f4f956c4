#pragma once

#include <QDialog>

class Form1;
class QLineEdit;

// "№ паспорта СИ": the optional passport number, then the passport of the instrument selected
// in SG7 is shown ("Просмотр") or printed ("Печать"). Made once with the main window; keeps its
// number between uses until the caller empties it.
class PassNumberDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PassNumberDlg(Form1 &window);

    QLineEdit *Edit1() const { return m_edit; }

    void Button1Click();
    void Button2Click();
    void CancelBtnClick();

public slots:
    void reject() override; // Esc and "Отмена" alike empty the number

private:
    Form1 &m_window;
    QLineEdit *m_edit;
};
