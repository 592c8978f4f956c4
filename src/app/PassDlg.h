#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

// The administrator password prompt. The typed text is shown as "*"; the administrator check
// compares it with the password and reports a wrong one.
class PassDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PassDlg(QWidget *parent = nullptr);

    QLineEdit *Edit1() const { return m_edit; }
    // Empties the box, shows the prompt modally; the typed text, or nothing when cancelled.
    std::optional<QString> ask();

    void OKBtnClick();
    void CancelBtnClick();

public slots:
    void reject() override; // Esc and "Cancel" alike

private:
    QLineEdit *m_edit;
};
