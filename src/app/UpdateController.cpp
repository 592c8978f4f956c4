#include "UpdateController.h"

#include "Form1.h"
#include "Session.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

UpdateController::UpdateController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_check(form.session(), UpdateServer::read(form.session().ProgDir),
              UpdateCheck::defaultDownloadFolder(form.session().ProgDir))
{
    setObjectName(QStringLiteral("UpdateController"));
    if (auto *a = form.findChild<QAction *>(QStringLiteral("UpdMenu")))
        connect(a, &QAction::triggered, this, &UpdateController::UpdMenuClick);
    form.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_activationCounts = true;
    });
}

bool UpdateController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form && event->type() == QEvent::WindowActivate && m_activationCounts) {
        m_activationCounts = false;
        // After the activation has been delivered: the check waits for the server and may ask.
        QTimer::singleShot(0, this, &UpdateController::FormActivate);
    }
    return QObject::eventFilter(watched, event);
}

void UpdateController::FormActivate()
{
    apply(m_check.run(UpdateCheck::Trigger::Activation));
}

void UpdateController::UpdMenuClick()
{
    apply(m_check.run(UpdateCheck::Trigger::Menu));
}

void UpdateController::apply(UpdateCheck::Outcome outcome)
{
    // The installer replaces the program: the window closes through the ordinary shut-down.
    if (outcome == UpdateCheck::Outcome::Close)
        m_form.close();
}
