#pragma once

#include "Hourglass.h"
#include "Progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

// What a long command shows while it runs. From its first report on the hourglass stands over
// the program; when the command is still busy after a short while, a progress dialog with the
// caption says what is being done and how far it has come, with "Отмена" where the stage may be
// stopped. Between reports the window is repainted a few times a second, never more. Both go
// once all steps of a stage are done, so a command ends every stage with its total, also when
// it fails (its messages come without them); at the latest they go with the object.
class ProgressFeedback
{
public:
    explicit ProgressFeedback(QWidget *parent, QString caption = {});
    ~ProgressFeedback();
    ProgressFeedback(const ProgressFeedback &) = delete;
    ProgressFeedback &operator=(const ProgressFeedback &) = delete;

    // The callback of a single-stage command under the constructor's caption, never stopped;
    // valid while this object lives.
    Progress callback();
    // The stages of a command of several, each under its own caption; valid while this object lives.
    ProgressStages stages();
    bool report(int done, int total);

    // After how long a dialog appears, in milliseconds.
    static constexpr int DialogDelay = 700;
    // The shortest time between two repaints of the window, in milliseconds.
    static constexpr int PaintInterval = 50;

    // For tests, in place of the user: called with every report after the feedback for it is
    // shown; answering false presses "Отмена" (heeded only in a stage that offers it).
    struct Seen
    {
        QString caption;
        int done = 0, total = 0;
        bool stoppable = false;
    };
    using Observer = std::function<bool(const Seen &seen)>;
    static void setObserver(Observer observer);

private:
    void begin(const QString &caption, Stop stop);
    void show(int done, int total);
    void close();

    QPointer<QWidget> m_parent;
    QString m_caption;
    Stop m_stop = Stop::Never;
    bool m_stopped = false;
    std::optional<Hourglass> m_wait;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_clock; // since the first report of the wait
    QElapsedTimer m_painted;
    QElapsedTimer m_ended; // since the last stage was done
    static constexpr int ContinueWithin = 100;
};
