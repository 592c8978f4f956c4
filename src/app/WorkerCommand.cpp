/*
 * Runs one piece of work on a std::thread while the window's thread stays responsive, and carries
 * every call the work makes to the window back onto the window's thread. post() appends calls to a
 * mutex-guarded queue in Shared and schedules drain() as a queued call on this object. drain()
 * then runs them one per event-loop turn. Relay is the Prompts the work sees: each question is
 * posted, and the work thread blocks on a condition variable until the window answers or the
 * command is abandoned. abandon() empties the queue and wakes every waiting question, which then
 * returns a refusal; after it, post() drops everything.
 */
#include "WorkerCommand.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// Held through a shared_ptr that every posted question also keeps.
struct WorkerCommand::Shared
{
    std::mutex lock;
    std::condition_variable answered;
    std::atomic_bool abandoned{false};
    // What the work handed over for the window's thread, oldest first.
    std::deque<std::function<void()>> queue;
    // True from the post that schedules drain() until a drain finds nothing left. While it is
    // true, post() schedules no second drain.
    bool drainPosted = false;
};

// The prompts of the work's thread: each call is made on the window's thread, and the work waits
// for it there.
class WorkerCommand::Relay : public Prompts
{
public:
    Relay(WorkerCommand &owner, std::function<Prompts &()> window)
        : m_owner(owner)
        , m_window(std::move(window))
    {
    }

    void showMessage(const QString &text) override
    {
        // Messages return a dummy true only to use call(); the work still waits until the box is
        // dealt with.
        call<bool>([text](Prompts &p) { p.showMessage(text); return true; }, false);
    }
    void showBox(const QString &caption, const QString &text, Icon icon) override
    {
        call<bool>([caption, text, icon](Prompts &p) { p.showBox(caption, text, icon); return true; }, false);
    }
    void showError(const QString &text) override
    {
        call<bool>([text](Prompts &p) { p.showError(text); return true; }, false);
    }
    Button ask(const QString &caption, const QString &text, int buttons, Icon icon) override
    {
        return call<Button>([caption, text, buttons, icon](Prompts &p) { return p.ask(caption, text, buttons, icon); }, refusal(buttons));
    }
    Button askWithDefault(const QString &caption, const QString &text, int buttons, Icon icon, Button defaultButton) override
    {
        return call<Button>([caption, text, buttons, icon, defaultButton](Prompts &p) {
                                return p.askWithDefault(caption, text, buttons, icon, defaultButton);
                            },
                            refusal(buttons));
    }
    std::optional<QString> askPassword() override
    {
        return call<std::optional<QString>>([](Prompts &p) { return p.askPassword(); }, std::nullopt);
    }
    QString pickFolder(const QString &caption, const QString &startFolder) override
    {
        return call<QString>([caption, startFolder](Prompts &p) { return p.pickFolder(caption, startFolder); }, QString());
    }
    QString pickDrive(const QString &caption, const QString &startFolder, const QStringList &places) override
    {
        return call<QString>([caption, startFolder, places](Prompts &p) { return p.pickDrive(caption, startFolder, places); }, QString());
    }
    void beep() override
    {
        // beep and showOpening are posted without waiting for the window.
        m_owner.post([window = m_window] { window().beep(); });
    }
    void showOpening(bool opening) override
    {
        m_owner.post([window = m_window, opening] { window().showOpening(opening); });
    }

private:
    // What an abandoned question answers: Cancel when the buttons include it, otherwise No.
    static Button refusal(int buttons) { return buttons & Cancel ? Cancel : No; }

    // The answer of the window's prompts, or `refused` once the command is abandoned.
    template <typename R>
    R call(std::function<R(Prompts &)> fn, R refused)
    {
        const std::shared_ptr<Shared> shared = m_owner.m_shared;
        // The answer stays empty until the window fills it, so the wait can tell "not yet" from
        // any given value. The posted item keeps it alive after an abandoned call has returned.
        auto answer = std::make_shared<std::optional<R>>();
        m_owner.post([shared, answer, fn, window = m_window] {
            R given = fn(window());
            {
                const std::lock_guard<std::mutex> hold(shared->lock);
                *answer = std::move(given);
            }
            shared->answered.notify_all();
        });
        // The wait takes the same lock as the writer and abandon(), so a notification cannot slip
        // in between the check and the wait.
        std::unique_lock<std::mutex> hold(shared->lock);
        shared->answered.wait(hold, [&] { return answer->has_value() || shared->abandoned.load(); });
        // Abandonment wins even when an answer has already arrived.
        return shared->abandoned.load() ? refused : **answer;
    }

    WorkerCommand &m_owner;
    std::function<Prompts &()> m_window;
};

WorkerCommand::WorkerCommand(std::function<Prompts &()> windowPrompts, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_relay(std::make_unique<Relay>(*this, std::move(windowPrompts)))
{
}

WorkerCommand::~WorkerCommand()
{
    abandonAndWait();
}

void WorkerCommand::start(std::function<void()> work, std::function<void()> done)
{
    // A second start while work runs is ignored.
    if (m_running)
        return;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work), done = std::move(done)] {
        work();
        // The completion is posted to the window's thread. If the command was abandoned first,
        // post() drops it and done never runs.
        post([this, done] { finished(done); });
    });
}

void WorkerCommand::finished(const std::function<void()> &done)
{
    // The thread's last step was the post above, so this join returns promptly.
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    if (done)
        done();
}

void WorkerCommand::abandon()
{
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->abandoned = true;
        m_shared->queue.clear();
    }
    m_shared->answered.notify_all();
}

bool WorkerCommand::abandoned() const
{
    return m_shared->abandoned.load();
}

// Blocks until the work function returns. Refused answers and abandoned() are what let the work
// end early.
void WorkerCommand::abandonAndWait()
{
    abandon();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

Prompts &WorkerCommand::prompts()
{
    return *m_relay;
}

void WorkerCommand::post(std::function<void()> fn)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        if (m_shared->abandoned.load())
            return;
        m_shared->queue.push_back(std::move(fn));
        // Only the first post after the queue emptied schedules a drain: three posts in a row give
        // one invocation.
        wake = !std::exchange(m_shared->drainPosted, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void WorkerCommand::drain()
{
    // A message box or a progress dialog dispatches events while it stands: what comes meanwhile
    // waits for the item being dealt with, and the items keep their order.
    if (m_draining)
        return;
    std::function<void()> item;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        if (m_shared->queue.empty() || m_shared->abandoned.load()) {
            m_shared->drainPosted = false;
            return;
        }
        item = std::move(m_shared->queue.front());
        m_shared->queue.pop_front();
    }
    m_draining = true;
    // The item runs outside the lock: it may block on a dialog, and the work thread needs the lock
    // to post.
    item();
    m_draining = false;
    // One item at a time: what the window had queued meanwhile (a timer, a click's consequences)
    // comes between two of them, as it would between two commands.
    bool more = false;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        more = !m_shared->queue.empty() && !m_shared->abandoned.load();
        if (!more)
            m_shared->drainPosted = false;
    }
    if (more)
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

ProgressStages WorkerCommand::stages(ProgressStages shown)
{
    // Lives on the window's thread: the stage being shown there.
    struct Window
    {
        ProgressStages shown;
        Progress current;
    };
    // The Window struct is touched only by posted items, and so only on the window's thread.
    auto window = std::make_shared<Window>();
    window->shown = std::move(shown);
    return [this, window](const QString &caption, Stop stop) -> Progress {
        // Each stage's progress display is created on the window's thread from its caption;
        // without `shown` it is an empty Progress.
        post([window, caption, stop] { window->current = window->shown ? window->shown(caption, stop) : Progress(); });
        auto stopped = std::make_shared<std::atomic_bool>(false);
        auto sincePost = std::make_shared<QElapsedTimer>();
        return [this, window, stopped, sincePost](int done, int total) {
            // The window is told a few dozen times a second at most; a stage's first and last
            // report always.
            constexpr int Interval = 25;
            // The first report posts because the timer has not started, and a final report with
            // done equal to total always posts. Reports every millisecond therefore reach the
            // window about once every 25 ms.
            if (!sincePost->isValid() || done == total || sincePost->elapsed() >= Interval) {
                sincePost->start();
                post([window, stopped, done, total] {
                    if (window->current && !window->current(done, total))
                        *stopped = true;
                });
            }
            // stopped is set on the window's thread, so the work sees a stop at a later report,
            // not the one that caused it.
            return !stopped->load() && !abandoned();
        };
    };
}
