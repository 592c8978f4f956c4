#pragma once

#include "Hourglass.h"
#include "Progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QProgressDialog;
class QWidget;

// What a long command shows while it runs. From its first report on the hourglass stands over
// the program; when the command is still busy after a short while, a progress dialog with the
// caption says what is being done and how far it has come, with "Отмена" where the stage may be
// stopped. Between reports the window is repainted a few times a second, never more. Both go
// once all steps of a stage are done, so a command ends every stage with its total, also when
// it fails (its messages come without them); at the latest they go with the object. Esc and a
// close of the dialog do what "Отмена" does where the stage offers it, and nothing otherwise.
//
// A command that must keep the user out of the program from its start to its end (the send at
// closing, while the base's lock is already let go) takes Mode::Blocking: the dialog stands at
// once, application-modal, under the constructor's caption between the stages, until the object
// goes; its "Отмена" stops the stage and leaves the dialog standing.
//
// Reports may arrive while one is being shown (a queued report of a transfer, delivered while
// the dialog paints): such a report is taken up once the one being shown is done, so the dialog
// never changes under the report that uses it.
class ProgressFeedback
{
public:
    enum class Mode { Delayed, Blocking };

    explicit ProgressFeedback(QWidget *parent, QString caption = {}, Mode mode = Mode::Delayed);
    ~ProgressFeedback();
    ProgressFeedback(const ProgressFeedback &) = delete;
    ProgressFeedback &operator=(const ProgressFeedback &) = delete;

    // The callback of a single-stage command under the constructor's caption, never stopped;
    // valid while this object lives.
    Progress callback();
    // The stages of a command of several, each under its own caption; valid while this object lives.
    ProgressStages stages();
    bool report(int done, int total);
    // Called as soon as the user presses "Отмена" (or Esc) in a stage that offers it, before any
    // further report: for a command that waits where it reports nothing.
    void setStopHandler(std::function<void()> handler) { m_onStop = std::move(handler); }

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
    // The dialog standing now, or null; for tests.
    QProgressDialog *dialog() const;

private:
    class Dialog;

    void begin(const QString &caption, Stop stop);
    void apply(int done, int total);
    void show(int done, int total);
    void endStage();
    void openDialog(int total);
    void closeDialog();

    QPointer<QWidget> m_parent;
    QString m_title; // the constructor's caption
    QString m_caption;
    Mode m_mode;
    Stop m_stop = Stop::Never;
    bool m_stopped = false;
    std::function<void()> m_onStop;
    bool m_newStage = false; // the dialog has yet to take the stage's caption
    std::optional<Hourglass> m_wait;
    QPointer<Dialog> m_dialog;
    // A report that came while another was being shown, for that one to take up.
    bool m_showing = false;
    std::optional<std::pair<int, int>> m_pending;
    QElapsedTimer m_clock; // since the first report of the wait
    QElapsedTimer m_painted;
    QElapsedTimer m_ended; // since the last stage was done
    static constexpr int ContinueWithin = 100;
};
