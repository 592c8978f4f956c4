/*
 * Owns the passport number dialog and opens it from the N13 menu item, always with an empty
 * number.
 */
#include "PassportController.h"

#include "Controls.h"
#include "Form1.h"
#include "PassNumberDlg.h"

#include <QLineEdit>

PassportController::PassportController(Form1 &window)
    : QObject(&window)
    , m_dialog(std::make_unique<PassNumberDlg>(window))
{
    setObjectName(QStringLiteral("PassportController"));
    Controls::onTriggered(window, "N13", this, &PassportController::N13Click);
}

PassportController::~PassportController() = default;

void PassportController::N13Click()
{
    // The dialog keeps its number after a view or print, so it is emptied before each opening.
    m_dialog->Edit1()->clear();
    m_dialog->exec();
}
