#pragma once

#include <QObject>

class Form1;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;
class SkinManager;

// The settings panel "sPanelSet" of the main menu's "Настройки": shows the base's settings file,
// checks the old password and writes the file, then restarts the program.
class SettingsPanel : public QObject
{
    Q_OBJECT

public:
    explicit SettingsPanel(Form1 &form);

    void G7Click();
    void sSkinBox1Change();
    void sEdtOldPassChange();
    void ButtonOKClick();
    void CancelBtnClick();

private:
    void build(QWidget *panel);

    Form1 &m_form;
    SkinManager *m_skins = nullptr;
    QWidget *m_panel = nullptr;
    QLineEdit *m_org = nullptr;
    QLineEdit *m_lab = nullptr;
    QLineEdit *m_warnDays = nullptr;
    QComboBox *m_skinBox = nullptr;
    QButtonGroup *m_logSizes = nullptr;
    QRadioButton *m_rb500 = nullptr;
    QRadioButton *m_rb1000 = nullptr;
    QRadioButton *m_rb1500 = nullptr;
    QLineEdit *m_oldPass = nullptr;
    QLineEdit *m_newPass = nullptr;
    QCheckBox *m_ftpSave = nullptr;
};
