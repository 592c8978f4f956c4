#pragma once

#include <QDialog>

class QLabel;

// "О программе Дравелин". The version line (Label1) is set by the caller at each opening.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget *parent = nullptr);
    // webAddress: the program's page on the web, shown as a link; none, no link label.
    AboutBox(const QString &webAddress, QWidget *parent);
    ~AboutBox() override;

    // The page given when the program was built (DRAVELIN_WEB_ADDRESS), or empty.
    static QString builtWebAddress();

    // The box made at start-up; nothing before it exists.
    static AboutBox *instance();

    QLabel *Label1() const { return m_version; }

private:
    QLabel *m_version;
};
