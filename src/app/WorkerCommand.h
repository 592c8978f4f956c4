#pragma once

#include "Progress.h"
#include "Prompts.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

// A command that waits for a server runs here on a thread of its own: the window's one event loop
// goes on meanwhile, and no other command runs in the middle of it. What the command asks and
// says, the progress it shows and what it posts reach the window's thread one after another in
// the order they came, each only once the one before has been dealt with; a question or a message
// holds the command until the user has answered it. Once the command is abandoned (the window
// closes, the run lets its base go) nothing of it reaches the window any more: a question is
// refused at once, a message is not shown, a report answers that the user stopped.
class WorkerCommand : public QObject
{
public:
    // The window's prompts, which the command's questions and messages reach, as they are at
    // the moment of each.
    explicit WorkerCommand(std::function<Prompts &()> windowPrompts, QObject *parent = nullptr);
    // Abandons the command and waits for its thread.
    ~WorkerCommand() override;
    WorkerCommand(const WorkerCommand &) = delete;
    WorkerCommand &operator=(const WorkerCommand &) = delete;

    // Runs work on a thread of its own; done follows on the window's thread after all the work
    // handed over, unless the command was abandoned. One command at a time.
    void start(std::function<void()> work, std::function<void()> done);
    // From start() until done has run, or until abandonAndWait().
    bool running() const { return m_running; }
    // From any thread.
    void abandon();
    bool abandoned() const;
    // Abandons the command and waits for its thread to end, dispatching nothing: the command
    // must end at once once abandoned (its server calls abandoned with it).
    void abandonAndWait();

    // For the work: prompts whose calls are made on the window's thread.
    Prompts &prompts();
    // For the work: stages shown on the window's thread by `shown`.
    ProgressStages stages(ProgressStages shown);
    // For the work: runs fn on the window's thread, without waiting for it.
    void post(std::function<void()> fn);

private:
    struct Shared;
    class Relay;

    void drain();
    void finished(const std::function<void()> &done);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Relay> m_relay;
    std::thread m_thread;
    bool m_running = false;
    bool m_draining = false;
};
