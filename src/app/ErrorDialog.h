#pragma once

#include <QDialog>

class QLabel;

// The program's message dialog captioned "Дравелин": the caller puts the message into Label1.
class ErrorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ErrorDialog(QWidget *parent = nullptr);

    QLabel *Label1() const { return m_label; }
    // Label1 := text, then shown modally.
    void showText(const QString &text);

private:
    QLabel *m_label;
};
