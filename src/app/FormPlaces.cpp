#include "FormPlaces.h"

#include "Form1.h"
#include "GridView.h"

#include <QLayout>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

const char *tabName(Place p)
{
    switch (p) {
    case Place::Warehouse: return "TS1";
    case Place::Verification: return "TS2";
    case Place::Repair: return "TS3";
    case Place::WriteOff: return "TS4";
    case Place::Object: return "TS5";
    case Place::Organisation: return "TS8";
    }
    return "";
}

} // namespace

FormPlaces::FormPlaces(Form1 &form)
    : m_form(form)
{
}

StringGrid &FormPlaces::grid(Place p)
{
    return *m_form.grid(gridName(p));
}

int FormPlaces::tabIndex(Place p) const
{
    return m_form.PageC1()->indexOf(m_form.ctl(QString::fromLatin1(tabName(p))));
}

QString FormPlaces::caption(Place p) const
{
    return m_form.PageC1()->tabText(tabIndex(p));
}

void FormPlaces::setCaption(Place p, const QString &caption)
{
    m_form.PageC1()->setTabText(tabIndex(p), caption);
}

void FormPlaces::fitColumns(Place p)
{
    m_form.autoSizeCols(gridName(p));
}

void FormPlaces::countStates(Place p)
{
    m_form.countStates(gridName(p));
}

int FormPlaces::viewWidth(Place p) const
{
    GridView *v = m_form.view(gridName(p));
    if (!v)
        return 0;
    // A page that has never been shown was never laid out: its grid still has the size of a
    // new widget. It is laid out as it will show, at the size of the page on screen.
    QTabWidget *pages = m_form.PageC1();
    QWidget *page = pages->widget(tabIndex(p));
    QWidget *shown = pages->currentWidget();
    if (page && shown && page != shown && page->layout()) {
        if (page->size() != shown->size())
            page->setGeometry(shown->geometry());
        page->layout()->invalidate();
        page->layout()->activate();
    }
    return v->width();
}

void showPageQuietly(QTabWidget *pages, int index)
{
    // The tab widget still shows the page (its tab bar is not blocked); only the tab widget's
    // own change signal stays silent.
    const QSignalBlocker quiet(pages);
    pages->setCurrentIndex(index);
}
