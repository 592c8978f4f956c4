#pragma once

#include <QObject>
#include <QTimer>

// The busy cursor that says a document is on its way to the screen: the office program may take
// half a minute to show its first window, and without a sign users ask for the document again.
// It stands for a few seconds and never comes between another command's hourglass and its
// end: it waits for that hourglass to go before it shows, and goes only from the top.
class OpeningCursor : public QObject
{
public:
    explicit OpeningCursor(int shownMs = 8000, QObject *parent = nullptr);
    ~OpeningCursor() override;

    // Shows the cursor (again) for the next shownMs.
    void start();
    // Takes it away at once, as when the document cannot be opened.
    void stop();
    bool shown() const { return m_shown; }

private:
    void step();

    int m_shownMs;
    bool m_wanted = false, m_shown = false;
    QTimer m_until; // end of the time shown
    QTimer m_retry; // another cursor stands over the program: look again shortly
};
