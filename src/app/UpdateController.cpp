#include "UpdateController.h"

#include "Form1.h"
#include "ProgressFeedback.h"
#include "Session.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>

UpdateController::UpdateController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_check(form.session(), UpdateServer::read(form.session().ProgDir),
              UpdateCheck::defaultWorkFolder())
{
    setObjectName(QStringLiteral("UpdateController"));
    if (auto *a = form.findChild<QAction *>(QStringLiteral("UpdMenu")))
        connect(a, &QAction::triggered, this, &UpdateController::UpdMenuClick);
    form.installEventFilter(this);
}

bool UpdateController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form) {
        if (event->type() == QEvent::Close) {
            m_closed = true;
            m_check.cancel();
        } else if (event->type() == QEvent::WindowActivate) {
            if (m_skipActivation) {
                m_skipActivation = false;
            } else if (!m_check.running() && !m_queued) {
                m_queued = true;
                // After the activation has been delivered: the check waits for the server and may ask.
                QTimer::singleShot(0, this, &UpdateController::FormActivate);
            }
        }
    } else if (event->type() == QEvent::Show && watched->isWidgetType() // watched only while a check runs
               && static_cast<QWidget *>(watched)->isWindow()) {
        m_ownWindowShown = true;
    }
    return QObject::eventFilter(watched, event);
}

void UpdateController::FormActivate()
{
    m_queued = false;
    run(UpdateCheck::Trigger::Activation);
}

void UpdateController::UpdMenuClick()
{
    run(UpdateCheck::Trigger::Menu);
}

void UpdateController::run(UpdateCheck::Trigger trigger)
{
    if (m_closed)
        return;
    // The boxes of the check are noticed while it runs: the window's return from them is no
    // activation of its own.
    m_ownWindowShown = false;
    qApp->installEventFilter(this);
    UpdateCheck::Outcome outcome;
    {
        ProgressFeedback busy(&m_form);
        outcome = m_check.run(trigger, busy.stages());
    }
    qApp->removeEventFilter(this);
    // When the window is active again already, that activation came while the check ran.
    if (m_ownWindowShown && QApplication::activeWindow() != &m_form)
        m_skipActivation = true;
    apply(outcome);
}

void UpdateController::apply(UpdateCheck::Outcome outcome)
{
    // The installer replaces the program: the window closes through the ordinary shut-down.
    if (outcome == UpdateCheck::Outcome::Close && !m_closed)
        m_form.close();
}
