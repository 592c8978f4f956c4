#include "UpdateController.h"

#include "Form1.h"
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
    , m_job([&session = form.session()]() -> Prompts & { return session.prompts(); })
{
    setObjectName(QStringLiteral("UpdateController"));
    if (auto *a = form.findChild<QAction *>(QStringLiteral("UpdMenu")))
        connect(a, &QAction::triggered, this, &UpdateController::UpdMenuClick);
    connect(&form, &Form1::runEnding, this, &UpdateController::cancel);
    form.installEventFilter(this);
}

UpdateController::~UpdateController()
{
    cancel();
    m_job.abandonAndWait();
}

bool UpdateController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form) {
        if (event->type() == QEvent::Close) {
            cancel();
        } else if (event->type() == QEvent::WindowActivate) {
            if (m_skipActivation) {
                m_skipActivation = false;
            } else if (!m_job.running() && !m_queued) {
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

void UpdateController::cancel()
{
    if (std::exchange(m_closed, true))
        return;
    m_check.cancel();
    m_job.abandon();
    // The cancel may come from inside the feedback's own report (a restart while its dialog
    // paints): the feedback goes once that report has returned.
    QTimer::singleShot(0, this, [this] { m_feedback.reset(); });
    qApp->removeEventFilter(this);
}

void UpdateController::run(UpdateCheck::Trigger trigger)
{
    if (m_closed)
        return;
    Prompts &prompts = m_form.session().prompts();
    // One check at a time: an activation while a check waits for the server starts none.
    if (m_job.running()) {
        if (trigger == UpdateCheck::Trigger::Menu)
            prompts.showMessage(QStringLiteral("Поиск обновлений уже идёт"));
        return;
    }
    if (!m_check.mayStart(trigger, prompts))
        return;
    // The boxes of the check are noticed while it runs: the window's return from them is no
    // activation of its own.
    m_ownWindowShown = false;
    qApp->installEventFilter(this);
    m_feedback = std::make_unique<ProgressFeedback>(&m_form);
    m_job.start([this, trigger, stages = m_job.stages(m_feedback->stages())] {
        m_outcome = m_check.runStarted(trigger, stages, m_job.prompts());
    }, [this] { finished(); });
}

void UpdateController::finished()
{
    m_feedback.reset();
    qApp->removeEventFilter(this);
    // When the window is active again already, that activation came while the check ran.
    if (m_ownWindowShown && QApplication::activeWindow() != &m_form)
        m_skipActivation = true;
    if (m_outcome == UpdateCheck::Outcome::Ready)
        m_outcome = m_check.startInstaller(m_form.session().prompts());
    apply(m_outcome);
}

void UpdateController::apply(UpdateCheck::Outcome outcome)
{
    // The installer replaces the program: the window closes through the ordinary shut-down.
    if (outcome == UpdateCheck::Outcome::Close && !m_closed)
        m_form.close();
}
