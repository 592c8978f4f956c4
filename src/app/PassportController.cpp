#include "PassportController.h"

#include "Form1.h"
#include "PassNumberDlg.h"

#include <QAction>
#include <QLineEdit>

PassportController::PassportController(Form1 &window)
    : QObject(&window)
    , m_dialog(std::make_unique<PassNumberDlg>(window))
{
    setObjectName(QStringLiteral("PassportController"));
    if (auto *n13 = window.findChild<QAction *>(QStringLiteral("N13")))
        connect(n13, &QAction::triggered, this, &PassportController::N13Click);
}

PassportController::~PassportController() = default;

void PassportController::N13Click()
{
    m_dialog->Edit1()->clear();
    m_dialog->exec();
}
