/*
 * Hooks the base commands and the network timer of Form1 to session-level operations: BaseEntry,
 * LeavingBase, ReaderMode and NetworkWatch. The form restarts whenever one of them answers
 * Restart. The static start-up steps act on a form passed in: switching reader-mode items,
 * starting TimerNet, taking the busy lock and making the Photo folder. prepareTidyUp prepares the
 * start-up tidy-up. The event filter starts it on the form's first Show, then removes itself.
 */
#include "BaseController.h"

#include "BaseEntry.h"
#include "BusyLock.h"
#include "Controls.h"
#include "Form1.h"
#include "GridView.h"
#include "LeavingBase.h"
#include "NetworkWatch.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "ReaderMode.h"
#include "Session.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace {

// Looked up by object name on each call. It may be null, so every caller checks.
QTimer *timerNet(const Form1 &form)
{
    return form.findChild<QTimer *>(QStringLiteral("TimerNet"));
}

} // namespace

BaseController::BaseController(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("BaseController"));
    // Pairs control object names with handlers. Controls::onTriggered connects each by name.
    const struct {
        const char *name;
        void (BaseController::*handler)();
    } items[] = {{"GD1", &BaseController::GD1Click},
                 {"GD2", &BaseController::GD2Click},
                 {"GD3", &BaseController::GD3Click},
                 {"MD1", &BaseController::MD1Click},
                 {"MD2", &BaseController::MD2Click},
                 {"MD3", &BaseController::MD3Click},
                 {"LD1", &BaseController::LD1Click},
                 {"LD2", &BaseController::LD2Click},
                 {"LD3", &BaseController::LD3Click},
                 {"MenuOutGroup", &BaseController::MenuOutGroupClick},
                 {"N4", &BaseController::N4Click},
                 {"N6", &BaseController::N6Click}};
    for (const auto &i : items)
        Controls::onTriggered(form, i.name, this, i.handler);
    // A form without TimerNet gets no network ticks.
    if (QTimer *t = timerNet(form)) {
        connect(t, &QTimer::timeout, this, &BaseController::TimerNetTimer);
        // A run that let its base go watches nothing: a second restart would start a second run.
        connect(&form, &Form1::runEnding, t, &QTimer::stop);
    }
    // The tidy-up of the start waits for the window to show.
    form.installEventFilter(this);
}

QStringList BaseController::prepareTidyUp()
{
    // Answers the messages for what could not be put right. m_tidyUp keeps the rest for start().
    return m_tidyUp.prepare(m_form.session());
}

bool BaseController::eventFilter(QObject *watched, QEvent *event)
{
    // The started() check and the filter removal keep a later hide and show from starting the
    // deletion twice.
    if (watched == &m_form && event->type() == QEvent::Show && !m_tidyUp.started()) {
        m_form.removeEventFilter(this);
        m_tidyUp.start();
    }
    // The event is passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

void BaseController::showReaderMode(Form1 &form)
{
    // Only in reader mode at start-up: N4 off, N6 on, N7 off.
    if (!ReaderMode::atStartUp(form.session()))
        return;
    form.setControlEnabled("N4", false);
    form.setControlEnabled("N6", true);
    form.setControlEnabled("N7", false);
}

void BaseController::startNetworkWatch(Form1 &form)
{
    // The timer starts only when NetworkWatch answers true at start-up.
    if (!NetworkWatch::atStartUp(form.session()))
        return;
    if (QTimer *t = timerNet(form))
        t->start();
}

void BaseController::takeBusyLock(Form1 &form)
{
    Session &s = form.session();
    // With no base selected there is no lock, no wait cursor and no Photo folder.
    if (s.BaseDir.isEmpty())
        return;
    // The hourglass stays over the warehouse list until the settings are read.
    if (GridView *v = form.view(QStringLiteral("SG1")))
        v->setCursor(Qt::WaitCursor);
    const BusyLock::StartUp state = BusyLock::takeAtStartUp(s);
    // These three states disable the six items that change the base or its lock. Any other state
    // leaves them as they are.
    if (state == BusyLock::StartUp::Foreign || state == BusyLock::StartUp::NotTaken || state == BusyLock::StartUp::OtherRun) {
        for (const char *n : {"N7", "N4", "N6", "MenuDelBase", "MenuDelReserve", "BtnBRen"})
            form.setControlEnabled(n, false);
    }
    // A base only read gets nothing written into it, its photo folder included.
    const QString photo = s.BaseDir + QStringLiteral("Photo");
    // An existing folder is left alone. A failed mkpath is only reported, and start-up goes on.
    if (!s.readOnly() && !QFileInfo::exists(photo) && !QDir().mkpath(photo))
        s.prompts().showError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(photo));
}

void BaseController::enterBase(StorageKind kind, int item)
{
    // The form restarts only when entry answers Restart. Any other outcome keeps the current run.
    if (BaseEntry(m_form.session()).run(kind, item) == BaseEntry::Outcome::Restart)
        m_form.Restart();
}

void BaseController::MenuOutGroupClick()
{
    if (LeavingBase::run(m_form.session()) == LeavingBase::Outcome::Restart)
        m_form.Restart();
}

void BaseController::N4Click()
{
    Session &s = m_form.session();
    // A run that only reads holds no lock of its own to give up, and must not take another's.
    if (ReadOnlyGuard::refused(s))
        return;
    // An Error with a message is reported, and the form does not restart.
    if (Error e = ReaderMode::turnOn(s)) {
        s.prompts().showError(*e);
        return;
    }
    m_form.Restart();
}

void BaseController::N6Click()
{
    Session &s = m_form.session();
    // Unlike N4, there is no ReadOnlyGuard check here, so this also runs in a read-only session.
    if (Error e = ReaderMode::turnOff(s)) {
        s.prompts().showError(*e);
        return;
    }
    s.prompts().showMessage(QStringLiteral("Редактор базы включен"));
    m_form.Restart();
}

void BaseController::TimerNetTimer()
{
    QTimer *t = timerNet(m_form);
    // Stopped while the tick runs: a message box must not let the next tick in.
    if (t)
        t->stop();
    // Continue starts the timer again, Restart restarts the form, and Stop or Halt leave the timer
    // stopped for good.
    switch (NetworkWatch::tick(m_form.session())) {
    case NetworkWatch::Tick::Continue:
        if (t)
            t->start();
        break;
    case NetworkWatch::Tick::Restart:
        m_form.Restart();
        break;
    case NetworkWatch::Tick::Stop:
    case NetworkWatch::Tick::Halt:
        break;
    }
}
