#include "ProgressFeedback.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

const QString StopCaption = QStringLiteral("Отмена");

ProgressFeedback::Observer &observer()
{
    static ProgressFeedback::Observer o;
    return o;
}

} // namespace

// Esc and a close of the dialog's window press "Отмена" where the stage offers it and do nothing
// otherwise: a dialog without it stays until the work is done, and so does the modality that keeps
// the user out of the program meanwhile.
class ProgressFeedback::Dialog : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;

    void setStoppable(bool stoppable)
    {
        m_stoppable = stoppable;
        setCancelButtonText(stoppable ? StopCaption : QString());
    }
    // "Отмена" stops the stage and leaves the dialog standing: it keeps the user out of the
    // program until the command is over.
    void keepOnStop()
    {
        m_keep = true;
        QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    }
    void reject() override
    {
        if (!m_stoppable)
            return;
        if (m_keep)
            emit canceled();
        else
            cancel();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        reject();
    }

private:
    bool m_stoppable = false;
    bool m_keep = false;
};

void ProgressFeedback::setObserver(Observer o)
{
    observer() = std::move(o);
}

ProgressFeedback::ProgressFeedback(QWidget *parent, QString caption, Mode mode)
    : m_parent(parent)
    , m_title(caption)
    , m_caption(std::move(caption))
    , m_mode(mode)
{
    if (m_mode == Mode::Blocking) {
        m_wait.emplace();
        openDialog(0);
        m_dialog->setMaximum(0);
    }
}

ProgressFeedback::~ProgressFeedback()
{
    closeDialog();
}

QProgressDialog *ProgressFeedback::dialog() const
{
    return m_dialog;
}

Progress ProgressFeedback::callback()
{
    return [this](int done, int total) { return report(done, total); };
}

ProgressStages ProgressFeedback::stages()
{
    return [this](const QString &caption, Stop stop) {
        begin(caption, stop);
        return callback();
    };
}

void ProgressFeedback::begin(const QString &caption, Stop stop)
{
    // The dialog takes the new caption with the stage's first report.
    m_caption = caption;
    m_stop = stop;
    m_stopped = false;
    m_newStage = true;
}

bool ProgressFeedback::report(int done, int total)
{
    total = std::max(total, 0);
    done = done == Busy ? Busy : std::clamp(done, 0, total);
    m_pending = {done, total};
    if (m_showing)
        return !m_stopped;
    const QScopedValueRollback<bool> showing(m_showing, true);
    while (m_pending) {
        const auto [d, t] = *std::exchange(m_pending, std::nullopt);
        apply(d, t);
        if (observer()) {
            const bool goOn = observer()({m_caption, d, t, m_stop == Stop::Allowed});
            if (!goOn && m_stop == Stop::Allowed)
                m_stopped = true;
        }
    }
    return !m_stopped;
}

void ProgressFeedback::apply(int done, int total)
{
    if (done == total)
        endStage();
    else
        show(done, total);
}

void ProgressFeedback::endStage()
{
    m_ended.start();
    if (m_mode == Mode::Blocking) {
        // Between the stages the dialog stays, busy under the command's own caption.
        if (m_dialog) {
            m_dialog->setLabelText(m_title);
            m_dialog->setStoppable(false);
            m_dialog->setMaximum(0);
            m_dialog->setValue(0);
        }
        return;
    }
    closeDialog();
    m_wait.reset();
}

void ProgressFeedback::openDialog(int total)
{
    m_dialog = new Dialog(m_caption, QString(), 0, std::max(total, 1), m_parent);
    m_dialog->setStoppable(m_stop == Stop::Allowed);
    m_dialog->setWindowTitle(QCoreApplication::applicationName());
    m_dialog->setWindowModality(m_mode == Mode::Blocking ? Qt::ApplicationModal : Qt::WindowModal);
    // Closed by "Отмена" only: without it the dialog stays until the work is done.
    m_dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumWidth(420);
    if (m_mode == Mode::Blocking)
        m_dialog->keepOnStop();
    QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [this] {
        if (m_stop != Stop::Allowed)
            return;
        m_stopped = true;
        if (m_onStop)
            m_onStop();
    });
    m_dialog->show();
}

void ProgressFeedback::closeDialog()
{
    delete m_dialog.data();
}

void ProgressFeedback::show(int done, int total)
{
    if (!m_wait) {
        m_wait.emplace();
        // A stage that follows the last one at once continues the same wait: its dialog comes
        // back without a new delay.
        if (!m_ended.isValid() || m_ended.elapsed() > ContinueWithin)
            m_clock.start();
        m_painted.invalidate();
    }
    if (std::exchange(m_newStage, false) && m_dialog) {
        // "Отмена" of the stage before closed its dialog for good: the new stage opens its own.
        if (m_dialog->wasCanceled()) {
            closeDialog();
        } else {
            m_dialog->setLabelText(m_caption);
            m_dialog->setStoppable(m_stop == Stop::Allowed);
        }
    }
    if (m_painted.isValid() && m_painted.elapsed() < PaintInterval)
        return;
    m_painted.start();
    if (!m_dialog && (m_mode == Mode::Blocking || m_clock.elapsed() >= DialogDelay))
        openDialog(total);
    if (!m_dialog) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // A step that cannot count itself: the bar runs without a measure.
    m_dialog->setMaximum(done == Busy ? 0 : total);
    // A modal dialog processes events here already.
    m_dialog->setValue(std::max(done, 0));
    // Paints the dialog and the window under it and takes "Отмена"; the modal dialog keeps
    // every other input from the window.
    QCoreApplication::processEvents();
    if (m_dialog && m_dialog->wasCanceled() && m_stop == Stop::Allowed)
        m_stopped = true;
}
