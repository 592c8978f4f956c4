#pragma once

#include "Error.h"

#include <QString>

#include <chrono>
#include <functional>
#include <future>

// How far a long command has come: `done` of `total` steps of what it is doing now. Commands call
// it as they go; the window shows it. The answer is false once the user has asked to stop: only a
// stage that can stop without leaving anything half-made offers that (Stop::Allowed), and only
// such a stage heeds it. An empty one is never called.
using Progress = std::function<bool(int done, int total)>;

// Reported as `done` while a command is in a step that cannot count itself: the window shows it
// busy without a measure.
constexpr int Busy = -1;

inline bool report(const Progress &progress, int done, int total)
{
    return !progress || progress(done, total);
}

// Runs one long step that cannot count itself on another thread, and meanwhile reports Busy of
// `total` again and again, so that the window stays painted. The work must touch neither the
// session nor any widget; it is never stopped.
template <typename Work>
auto whileReporting(const Progress &progress, int total, Work work)
{
    if (!progress)
        return work();
    report(progress, Busy, total);
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        report(progress, Busy, total);
    return result.get();
}

// Whether the user may stop a stage: only where the command then rolls back as after a failure.
enum class Stop { Never, Allowed };

// Opens one stage of a command under the caption the user sees ("Создание архива…") and gives
// its Progress. A command of several stages opens them one after another.
using ProgressStages = std::function<Progress(const QString &caption, Stop stop)>;

inline Progress stage(const ProgressStages &stages, const QString &caption, Stop stop = Stop::Never)
{
    return stages ? stages(caption, stop) : Progress();
}

// The cause a command stopped by the user gives, after the text of its failure.
inline QString stoppedByUser()
{
    return QStringLiteral("Отменено пользователем.");
}

inline bool isStop(const Error &error)
{
    return error && error->endsWith(stoppedByUser());
}
