/*
 * Modal password prompt with a masked line edit. ask() empties the box, runs exec() and returns
 * the typed text, or no value after OK was not pressed.
 */
#include "PassDlg.h"

#include "Controls.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The window hints give a title bar without the usual close buttons, so the dialog ends through
// OK, Cancel or Esc.
PassDlg::PassDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PassDlg"));
    setWindowTitle(QStringLiteral("Требуется пароль"));
    setModal(true);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    Controls::maskPassword(m_edit);
    m_edit->setMinimumWidth(220);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, &PassDlg::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &PassDlg::CancelBtnClick);

    auto *v = new QVBoxLayout(this);
    v->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
}

// The box is emptied first, so a password typed on an earlier call is never returned again.
std::optional<QString> PassDlg::ask()
{
    m_edit->clear();
    m_edit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_edit->text();
}

void PassDlg::OKBtnClick()
{
    accept();
}

void PassDlg::CancelBtnClick()
{
    reject();
}

// After a cancel the box holds "Отменить", so a caller reading Edit1() sees that word rather than
// the text that was typed. ask() still returns no value.
void PassDlg::reject()
{
    m_edit->setText(QStringLiteral("Отменить"));
    QDialog::reject();
}
