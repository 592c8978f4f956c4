#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class Form1;


// The "Помощь" menu: "Справка" opens the program's help, "О программе" the about box.
class HelpController : public QObject
{
    Q_OBJECT

public:
    explicit HelpController(Form1 &window);

    // Help file beside the program.
    static QString helpFileName() { return QStringLiteral("Help.html"); }

    void C1Click();
    void J1Click();

    // The help window once opened (tests look at it).
    QDialog *helpWindow() const { return m_help; }

private:
    Form1 &m_window;
    QPointer<QDialog> m_help;
};
