#pragma once

#include <QObject>

class Form1;
class QLineEdit;
class QPushButton;
class QWidget;

// "Переименовать  базу" with its panel sPanel10, and "Удалить любую базу навсегда".
class BaseFolderMenus : public QObject
{
    Q_OBJECT

public:
    explicit BaseFolderMenus(Form1 &form);

    void N20Click();
    void BtnBrenCloseClick();
    void BtnBRenClick();
    void MenuDelBaseClick();

private:
    void build(QWidget *panel);

    Form1 &m_form;
    QWidget *m_panel = nullptr;
    QLineEdit *m_oldName = nullptr;
    QLineEdit *m_newName = nullptr;
    QPushButton *m_apply = nullptr;
};
