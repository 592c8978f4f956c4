/*
 * Dialog asking for an optional passport number, which then views or prints the passport of the
 * current SG7 row with that number. Both actions read the number first and close the dialog, then
 * do the passport work through Passport on the main window's session. Cancelling empties the
 * number, while the view and print actions keep it.
 */
#include "PassNumberDlg.h"
#include "Hourglass.h"

#include "Form1.h"
#include "Passport.h"
#include "StringGrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog has no parent, so it outlives nothing: PassportController owns and deletes it.
PassNumberDlg::PassNumberDlg(Form1 &window)
    // A window of its own: the main window finds its controls by name, and "Edit1" is one of them.
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_window(window)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PassNumberDlg"));
    setWindowTitle(QStringLiteral("№ паспорта СИ"));
    setModal(true);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setMinimumWidth(220);

    auto *view = new QPushButton(QStringLiteral("Просмотр"), this);
    view->setObjectName(QStringLiteral("Button1"));
    view->setDefault(true);
    auto *print = new QPushButton(QStringLiteral("Печать"), this);
    print->setObjectName(QStringLiteral("Button2"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(view, &QPushButton::clicked, this, &PassNumberDlg::Button1Click);
    connect(print, &QPushButton::clicked, this, &PassNumberDlg::Button2Click);
    connect(cancel, &QPushButton::clicked, this, &PassNumberDlg::CancelBtnClick);

    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("№ паспорта СИ (*не обязательно)"), this));
    v->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(view);
    buttons->addWidget(print);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // The size is fixed to the layout's preferred size once all the widgets have been added.
    setFixedSize(sizeHint());
}

void PassNumberDlg::Button1Click()
{
    // The number is read before accept() because the passport work that follows does not depend on
    // the dialog staying open.
    const QString number = m_edit->text();
    // accept() hides the dialog first, so it does not stand over the passport that is shown next.
    accept();
    const StringGrid *sg7 = m_window.grid(QStringLiteral("SG7"));
    // The row used is SG7's current row at the moment of the click; without SG7 nothing is shown.
    if (sg7)
        Passport::view(m_window.session(), *sg7, sg7->Row(), number);
}

void PassNumberDlg::Button2Click()
{
    const QString number = m_edit->text();
    accept();
    const StringGrid *sg7 = m_window.grid(QStringLiteral("SG7"));
    if (!sg7)
        return;
    // The hourglass covers only the printing and goes away when the method returns.
    const Hourglass busy;
    Passport::print(m_window.session(), *sg7, sg7->Row(), number);
}

void PassNumberDlg::CancelBtnClick()
{
    reject();
}

// Both Esc and the cancel button pass through here, so a cancelled number is never kept for the
// next use.
void PassNumberDlg::reject()
{
    m_edit->clear();
    QDialog::reject();
}
