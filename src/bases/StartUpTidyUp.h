#pragma once

#include "FolderCopy.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <vector>

struct Session;

// What killed runs left in a base, taken away at the start of a run that may write it. The
// renames that finish an interrupted replacement, or give a folder moved aside its place back
// (only to "DBF" and "Photo" in the base folder, and to an archive's stamp in its archive folder),
// the transactions in the data folder and the writes in place in the data and photo folders that
// a crash cut short are finished at once, before the base is read. What is only left over (hidden
// copies and folders moved aside in the base folder and its archive folder, whatever bytes their
// names hold, the temporary files of killed saves in the data and photo folders) is deleted on a
// thread of its own once the window is up: nothing planted there,
// however large or deep, holds the window back. Nothing is shown; what cannot be deleted waits
// for the next start.
class StartUpTidyUp
{
public:
    StartUpTidyUp() = default;
    // Stops the deletion at its next entry and waits for it: the run may end while it works.
    ~StartUpTidyUp();
    StartUpTidyUp(const StartUpTidyUp &) = delete;
    StartUpTidyUp &operator=(const StartUpTidyUp &) = delete;

    // Finishes the replacements, transactions and writes in place, and notes the leftovers; nothing
    // in a read-only run. Answers what could not be finished, one message each, for the user.
    [[nodiscard]] QStringList prepare(const Session &session);
    // Deletes the noted leftovers in the background (no thread when there are none). Once only.
    void start();
    bool started() const { return m_started; }
    // The run ends: the deletion stops at its next entry.
    void stop() { m_stop = true; }
    // Waits until the deletion is over; at once when none runs.
    void wait();

private:
    struct Place
    {
        QString folder;
        FolderCopy::Leftovers leftovers;
    };
    std::vector<Place> m_places;
    bool m_started = false;
    std::atomic<bool> m_stop = false;
    std::future<void> m_work;
};
