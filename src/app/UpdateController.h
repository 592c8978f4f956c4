#pragma once

#include "ProgressFeedback.h"
#include "UpdateCheck.h"
#include "WorkerCommand.h"

#include <QObject>

#include <memory>

class Form1;

// The update check of the main window: by itself when the window becomes active while the
// machine is online, and by "UpdMenu" "Поиск обновлений" of the help menu. The check runs on a
// thread of its own while the window goes on; its questions and messages come to the window. The
// window's close and a restart cancel a check that runs, and no check starts after them.
class UpdateController : public QObject
{
    Q_OBJECT

public:
    explicit UpdateController(Form1 &form);
    ~UpdateController() override;

    UpdateCheck &check() { return m_check; }
    bool running() const { return m_job.running(); }

    // The automatic check; the window closes when the installer has started.
    void FormActivate();
    void UpdMenuClick();
    // Ends a check that runs, at once and without a word; none starts afterwards.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(UpdateCheck::Trigger trigger);
    void finished();
    void apply(UpdateCheck::Outcome outcome);

    Form1 &m_form;
    UpdateCheck m_check;
    UpdateCheck::Outcome m_outcome = UpdateCheck::Outcome::Stay; // of the check that ran, set by its thread
    std::unique_ptr<ProgressFeedback> m_feedback;                // while a check runs
    // Goes first: its thread uses the check.
    WorkerCommand m_job;
    // Every activation of the window checks: the first one, a return from another program, the
    // closing of a modal dialog. Only the check's own boxes do not: closing its question would
    // ask it again at once, and "Нет" would never be the answer.
    bool m_queued = false;          // a check waits for the activation to be delivered
    bool m_ownWindowShown = false;  // the running check showed a box of its own
    bool m_skipActivation = false;  // the window's next activation is the return from that box
    bool m_closed = false;
};
