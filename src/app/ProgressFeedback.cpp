#include "ProgressFeedback.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {

const QString StopCaption = QStringLiteral("Отмена");

ProgressFeedback::Observer &observer()
{
    static ProgressFeedback::Observer o;
    return o;
}

} // namespace

void ProgressFeedback::setObserver(Observer o)
{
    observer() = std::move(o);
}

ProgressFeedback::ProgressFeedback(QWidget *parent, QString caption)
    : m_parent(parent)
    , m_caption(std::move(caption))
{
}

ProgressFeedback::~ProgressFeedback() = default;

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
    m_caption = caption;
    m_stop = stop;
    m_stopped = false;
    if (m_dialog && m_dialog->wasCanceled())
        m_dialog.reset();
    if (m_dialog) {
        m_dialog->setLabelText(caption);
        m_dialog->setCancelButtonText(stop == Stop::Allowed ? StopCaption : QString());
    }
}

bool ProgressFeedback::report(int done, int total)
{
    total = std::max(total, 0);
    done = done == Busy ? Busy : std::clamp(done, 0, total);
    if (done == total)
        close();
    else
        show(done, total);
    if (observer()) {
        const bool goOn = observer()({m_caption, done, total, m_stop == Stop::Allowed});
        if (!goOn && m_stop == Stop::Allowed)
            m_stopped = true;
    }
    return !m_stopped;
}

void ProgressFeedback::close()
{
    m_dialog.reset();
    m_wait.reset();
    m_ended.start();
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
    if (m_painted.isValid() && m_painted.elapsed() < PaintInterval)
        return;
    m_painted.start();
    if (!m_dialog && m_clock.elapsed() >= DialogDelay) {
        const QString stop = m_stop == Stop::Allowed ? StopCaption : QString();
        m_dialog = std::make_unique<QProgressDialog>(m_caption, stop, 0, std::max(total, 1), m_parent);
        m_dialog->setWindowTitle(QCoreApplication::applicationName());
        m_dialog->setWindowModality(Qt::WindowModal);
        // Closed by "Отмена" only: without it the dialog stays until the work is done.
        m_dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumWidth(420);
        m_dialog->show();
    }
    if (m_dialog) {
        if (!m_dialog->isVisible() && !m_dialog->wasCanceled())
            m_dialog->show(); // Esc hid a dialog that offers no stop
        // A step that cannot count itself: the bar runs without a measure.
        m_dialog->setMaximum(done == Busy ? 0 : total);
        m_dialog->setValue(std::max(done, 0));
        // Paints the dialog and the window under it and takes "Отмена"; the modal dialog keeps
        // every other input from the window.
        QCoreApplication::processEvents();
        if (m_dialog->wasCanceled() && m_stop == Stop::Allowed)
            m_stopped = true;
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
