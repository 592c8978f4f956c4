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
// caption says what is being done and how far it has come. Between reports the window is kept
// painted. Both go once all steps are done (the command's closing message comes without them),
// and at the latest when the object goes.
class ProgressFeedback
{
public:
    ProgressFeedback(QWidget *parent, QString caption);
    ~ProgressFeedback();
    ProgressFeedback(const ProgressFeedback &) = delete;
    ProgressFeedback &operator=(const ProgressFeedback &) = delete;

    // The callback for the command; valid while this object lives.
    Progress callback();
    void report(int done, int total);

    // After how long a dialog appears, in milliseconds.
    static constexpr int DialogDelay = 700;

    // For tests: called with every report, after the feedback for it is shown.
    using Observer = std::function<void(int done, int total)>;
    static void setObserver(Observer observer);

private:
    void show(int done, int total);

    QPointer<QWidget> m_parent;
    QString m_caption;
    std::optional<Hourglass> m_wait;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_clock;
    int m_shown = -1; // the last step shown, in thousandths of the total
};
