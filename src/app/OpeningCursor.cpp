/*
 * Keeps a busy cursor up for m_shownMs without disturbing other override cursors. start() and
 * stop() only set m_wanted and the timers. step() brings m_shown in line with m_wanted, and when
 * another cursor is on top it waits on m_retry until it can push or pop its own cursor at the top
 * of the stack.
 */
#include "OpeningCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// Only the top of Qt's override-cursor stack is checked, and any busy cursor there is taken as
// this one.
bool busyOnTop()
{
    const QCursor *top = QGuiApplication::overrideCursor();
    return top && top->shape() == Qt::BusyCursor;
}

} // namespace

OpeningCursor::OpeningCursor(int shownMs, QObject *parent)
    : QObject(parent)
    , m_shownMs(shownMs)
{
    m_until.setSingleShot(true);
    m_retry.setSingleShot(true);
    m_retry.setInterval(100);
    connect(&m_until, &QTimer::timeout, this, [this] {
        m_wanted = false;
        step();
    });
    connect(&m_retry, &QTimer::timeout, this, &OpeningCursor::step);
}

// The cursor is popped only when a busy cursor is on top, so another command's cursor is never
// removed.
OpeningCursor::~OpeningCursor()
{
    if (m_shown && busyOnTop())
        QGuiApplication::restoreOverrideCursor();
}

void OpeningCursor::start()
{
    m_wanted = true;
    m_until.start(m_shownMs);
    // The command that opens the document still runs; the cursor comes when it is over.
    m_retry.start(0);
}

void OpeningCursor::stop()
{
    m_wanted = false;
    m_until.stop();
    step();
}

void OpeningCursor::step()
{
    if (m_wanted == m_shown)
        return;
    // The cursor is pushed only onto an empty stack, so it never covers an hourglass that is
    // already shown.
    if (m_wanted && !QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_shown = true;
    } else if (!m_wanted && busyOnTop()) {
        QGuiApplication::restoreOverrideCursor();
        m_shown = false;
    } else {
        // Either another cursor is in the way or the busy cursor is not on top, so the check is
        // tried again later.
        m_retry.start();
    }
}
