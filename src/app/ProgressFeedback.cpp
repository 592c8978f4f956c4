#include "ProgressFeedback.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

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
    return [this](int done, int total) { report(done, total); };
}

void ProgressFeedback::report(int done, int total)
{
    total = std::max(total, 1);
    done = std::clamp(done, 0, total);
    if (done == total) {
        m_dialog.reset();
        m_wait.reset();
        m_shown = -1;
    } else {
        show(done, total);
    }
    if (observer())
        observer()(done, total);
}

void ProgressFeedback::show(int done, int total)
{
    if (!m_wait) {
        m_wait.emplace();
        m_clock.start();
    }
    // Only a visible step costs painting: at most a thousand of them per command.
    const int step = int(qint64(done) * 1000 / total);
    if (step == m_shown)
        return;
    m_shown = step;
    if (!m_dialog && m_clock.elapsed() >= DialogDelay) {
        m_dialog = std::make_unique<QProgressDialog>(m_caption, QString(), 0, total, m_parent);
        m_dialog->setWindowTitle(QCoreApplication::applicationName());
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    if (m_dialog) {
        m_dialog->setMaximum(total);
        m_dialog->setValue(done); // paints the dialog and the window under it
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
