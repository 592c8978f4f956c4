/*
 * Builds the settings controls into the main form's "sPanelSet" widget, fills them from the
 * settings file when the form's "G7" item is triggered, and hands them to Settings::save on
 * "Применить настройки". The constructor makes a SkinManager over the form's session and builds
 * the controls only when the panel exists; the handlers wired in build fire only when it ran. A
 * skin picked in the combo is activated at once, and the name saved is the one SkinManager
 * reports. A successful save restarts the form; a wrong password clears both password boxes.
 */
#include "SettingsPanel.h"

#include "Controls.h"
#include "Form1.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"
#include "Settings.h"
#include "SkinManager.h"
#include "Skins.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Controls::named;

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    return named(new QLabel(text, parent), name);
}

QLineEdit *passwordBox(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    Controls::maskPassword(e);
    return e;
}

} // namespace

// Parented to the form, so this object goes when the form does.
SettingsPanel::SettingsPanel(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("SettingsPanel"));
    m_skins = new SkinManager(form.session(), &form);
    m_panel = form.ctl(QStringLiteral("sPanelSet"));
    // Without the panel nothing is built and G7Click returns at once.
    if (m_panel)
        build(m_panel);
    Controls::onTriggered(form, "G7", this, &SettingsPanel::G7Click);
}

void SettingsPanel::build(QWidget *panel)
{
    // Five columns: captions in column 0, fields spanning columns 1 to 4.
    auto *grid = new QGridLayout(panel);
    int row = 0;
    grid->addWidget(label("sLabel12", QStringLiteral("Название организации"), panel), row, 0);
    m_org = named(new QLineEdit(panel), "sEdOrg");
    grid->addWidget(m_org, row++, 1, 1, 4);
    grid->addWidget(label("sLabel45", QStringLiteral("Название лаборатории"), panel), row, 0);
    m_lab = named(new QLineEdit(panel), "sEdLab");
    grid->addWidget(m_lab, row++, 1, 1, 4);

    grid->addWidget(label("sLabel46", QStringLiteral("Предупреждать желтым цветом об истечении даты поверки прибора"),
                          panel),
                    row++, 0, 1, 5);
    auto *days = new QHBoxLayout;
    days->addWidget(label("sLabel58", QStringLiteral("за "), panel));
    m_warnDays = named(new QLineEdit(panel), "sEdit3");
    m_warnDays->setMaximumWidth(60);
    days->addWidget(m_warnDays);
    days->addWidget(label("sLabel59", QStringLiteral("дней"), panel));
    days->addStretch();
    grid->addLayout(days, row++, 0, 1, 5);

    grid->addWidget(label("Label22", QStringLiteral("Скин"), panel), row, 0);
    m_skinBox = named(new QComboBox(panel), "sSkinBox1");
    grid->addWidget(m_skinBox, row++, 1, 1, 4);

    grid->addWidget(label("sLabel48", QStringLiteral("Размер лога действий"), panel), row, 0);
    // The group makes the three log sizes exclusive; they sit in columns 1 to 3.
    m_logSizes = new QButtonGroup(panel);
    m_rb500 = named(new QRadioButton(QStringLiteral("500 записей"), panel), "sRB500");
    m_rb1000 = named(new QRadioButton(QStringLiteral("1000 записей"), panel), "sRB1000");
    m_rb1500 = named(new QRadioButton(QStringLiteral("1500 записей"), panel), "sRB1500");
    int col = 1;
    for (QRadioButton *rb : {m_rb500, m_rb1000, m_rb1500}) {
        m_logSizes->addButton(rb);
        grid->addWidget(rb, row, col++);
    }
    ++row;

    grid->addWidget(label("sLabel49", QStringLiteral("Старый пароль"), panel), row, 0);
    m_oldPass = passwordBox("sEdtOldPass", panel);
    grid->addWidget(m_oldPass, row, 1, 1, 2);
    // The hints sit in columns 3 and 4 beside each password box.
    grid->addWidget(label("sLabel51", QStringLiteral("*Пустое поле - нет пароля"), panel), row++, 3, 1, 2);
    grid->addWidget(label("sLabel50", QStringLiteral("Новый пароль"), panel), row, 0);
    m_newPass = passwordBox("sEdtNewPass", panel);
    grid->addWidget(m_newPass, row, 1, 1, 2);
    grid->addWidget(label("sLabel52", QStringLiteral("*Пустое поле - нет пароля"), panel), row++, 3, 1, 2);

    m_ftpSave = named(new QCheckBox(QStringLiteral("Сохранять перед выходом копию базы на FTP zip файлом"), panel),
                      "ChBox_FTPsave");
    grid->addWidget(m_ftpSave, row++, 0, 1, 5);

    auto *buttons = new QHBoxLayout;
    auto *ok = named(new QPushButton(QStringLiteral("Применить настройки"), panel), "ButtonOK");
    auto *cancel = named(new QPushButton(QStringLiteral("Отменить"), panel), "CancelBtn");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row++, 0, 1, 5);
    panel->adjustSize();

    // textActivated fires only on the user's choice, not on the clear, addItems and
    // setCurrentIndex of G7Click, so filling the combo activates no skin.
    connect(m_skinBox, &QComboBox::textActivated, this, &SettingsPanel::sSkinBox1Change);
    // textChanged also fires on program changes: each edit of the old password copies it into the
    // new one, and the clear in G7Click empties both.
    connect(m_oldPass, &QLineEdit::textChanged, this, &SettingsPanel::sEdtOldPassChange);
    connect(ok, &QPushButton::clicked, this, &SettingsPanel::ButtonOKClick);
    connect(cancel, &QPushButton::clicked, this, &SettingsPanel::CancelBtnClick);
}

void SettingsPanel::G7Click()
{
    if (!m_panel)
        return;
    const Session &s = m_form.session();
    // Every control shows the file as it is now; the warning period reads "30" when empty.
    // What cannot be read is not shown as if empty: a save from such a panel would write it so.
    SettingsValues v;
    Error unread = Settings::read(Settings::path(s), v);
    const TextLines::Read skins = Skins::names(s.ProgDir);
    // A failure to list the skins is reported only when the settings themselves were read.
    if (!unread && skins.isFailed())
        unread = skins.failure();
    if (unread) {
        s.prompts().showError(QStringLiteral("Настройки не открыты.\r\n") + *unread);
        return;
    }
    m_skinBox->clear();
    m_skinBox->addItems(skins.lines());
    m_org->setText(v.OrgName);
    m_lab->setText(v.LabName);
    // A skin name not in the list gives findText -1, which leaves the combo with no selection.
    m_skinBox->setCurrentIndex(m_skinBox->findText(v.SkinName));
    m_warnDays->setText(v.WarnDays);
    // An exclusive group would keep one button checked; with it off, a value such as "750" leaves
    // all three unchecked.
    m_logSizes->setExclusive(false);
    m_rb500->setChecked(v.LogSizeLimit == QLatin1String("500"));
    m_rb1000->setChecked(v.LogSizeLimit == QLatin1String("1000"));
    m_rb1500->setChecked(v.LogSizeLimit == QLatin1String("1500"));
    m_logSizes->setExclusive(true);
    m_oldPass->clear();
    m_newPass->clear();
    // Only the exact text "FTPsave_Yes" checks the box.
    m_ftpSave->setChecked(v.FtpSaveOnExit == QLatin1String("FTPsave_Yes"));
    // The panel floats without a layout around it: it takes the size its texts need in this skin.
    m_panel->adjustSize();
    m_panel->show();
    m_panel->raise();
}

void SettingsPanel::sSkinBox1Change()
{
    m_skins->activate(m_skinBox->currentText());
    // The combo is set back to the name SkinManager reports after activating, the name
    // ButtonOKClick saves.
    m_skinBox->setCurrentIndex(m_skinBox->findText(m_skins->skinName()));
    // A new skin can change text sizes, so the floating panel resizes.
    m_panel->adjustSize();
}

void SettingsPanel::sEdtOldPassChange()
{
    m_newPass->setText(m_oldPass->text());
}

void SettingsPanel::ButtonOKClick()
{
    // In read-only mode nothing is saved and the panel stays as it is.
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    // Stays empty when no log size is checked, as G7Click leaves it for an unknown value.
    QString logSize;
    if (m_rb500->isChecked())
        logSize = QStringLiteral("500");
    else if (m_rb1000->isChecked())
        logSize = QStringLiteral("1000");
    else if (m_rb1500->isChecked())
        logSize = QStringLiteral("1500");
    const SettingsForm form{m_oldPass->text(), m_newPass->text(), m_skins->skinName(), m_org->text(),
                            m_lab->text(),     logSize,           m_warnDays->text(), m_ftpSave->isChecked()};
    switch (Settings::save(m_form.session(), form)) {
    // Both boxes are cleared so the user types the old password again.
    case Settings::SaveResult::WrongPassword:
        m_oldPass->clear();
        m_newPass->clear();
        break;
    case Settings::SaveResult::Saved:
        m_form.Restart();
        break;
    // The panel stays open with what the user entered.
    case Settings::SaveResult::Failed:
        break;
    }
}

void SettingsPanel::CancelBtnClick()
{
    if (m_panel)
        m_panel->hide();
}
