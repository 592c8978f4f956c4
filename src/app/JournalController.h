#pragma once

#include <QObject>
#include <QString>

class Form1;
class QRadioButton;
class QWidget;

// The reports tab as journal viewer: "Лог событий" shows the journal in SG10 with its records
// coloured by their event word, warns when it has grown past the size of the settings and then
// offers "Очистить лог"; the panel sPanel9 extracts the history of one instrument into SG10H.
// "Отчет о поверке" brings the report back.
class JournalController : public QObject
{
    Q_OBJECT

public:
    explicit JournalController(Form1 &form);

    // The controls of the one-instrument history: sEdit5, NumFaq, NumInv, sButton15, sButtonX.
    static void buildHistoryPanel(QWidget *sPanel9);

    void sRBlogClick();
    void sRBreportClick();
    void sButton14Click();
    void sButton15Click();
    void sButtonXClick();

    // DBFDir + "History.dat" as the last journal view took it.
    QString HistPath() const { return m_histPath; }

private:
    // Checks a radio button so that its handler runs, also when it is checked already.
    void select(QRadioButton *button, void (JournalController::*handler)());
    QRadioButton *radio(const char *name) const;

    Form1 &m_form;
    QString m_histPath;
};
