#include "DragController.h"

#include "Form1.h"
#include "GridView.h"
#include "Session.h"
#include "StringGrid.h"
#include "TabSwitchController.h"
#include "TablePanelController.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

DragController::DragController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_places(form)
    , m_moves(form.session(), m_places)
{
    setObjectName(QStringLiteral("DragController"));
    for (Place p : AllPlaces) {
        GridView *v = form.view(gridName(p));
        if (!v)
            continue;
        connect(v, &GridView::mouseDown, this,
                [this, p](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { MouseDown(p, b, pos); });
        connect(v, &GridView::mouseMove, this,
                [this, p](Qt::MouseButtons b, Qt::KeyboardModifiers, QPoint pos) { MouseMove(p, b, pos); });
        connect(v, &GridView::mouseUp, this,
                [this, p](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { MouseUp(p, b, pos); });
    }
    form.PageC1()->tabBar()->installEventFilter(this);
}

bool DragController::eventFilter(QObject *watched, QEvent *event)
{
    // Esc anywhere in the program cancels the drag: nothing moves, the release drops nothing.
    if (dragging() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        endDrag();
        showPanelsOfDropPage();
        return true;
    }
    if (!dragging() || watched != m_form.PageC1()->tabBar()
        || (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease))
        return QObject::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint global = me->globalPosition().toPoint();
    if (event->type() == QEvent::MouseMove) {
        if (me->buttons() & Qt::LeftButton) {
            dragOver(global);
        } else {
            endDrag();
            showPanelsOfDropPage();
        }
    } else if (me->button() == Qt::LeftButton) {
        dropAt(global);
    }
    return true;
}

DragController::~DragController()
{
    m_topRows.clear(); // the grids may be gone already
    if (dragging())
        endDrag();
}

QPoint DragController::globalPos(Place grid, QPoint viewportPos) const
{
    return m_form.view(gridName(grid))->viewport()->mapToGlobal(viewportPos);
}

void DragController::showPanelsOfDropPage()
{
    // The pages the row passed over came forward without the tab switch; the page it ends on
    // gets its own panels now, with the mouse up.
    QTabWidget *pages = m_form.PageC1();
    if (pages->currentIndex() == m_pressedTab)
        return;
    if (auto *tabs = m_form.findChild<TabSwitchController *>())
        tabs->PageC1Change();
}

void DragController::MouseDown(Place grid, Qt::MouseButton button, QPoint pos)
{
    if (dragging())
        endDrag(); // its release went to a window of another program: that drag ended there
    const Session &s = m_form.session();
    StringGrid &g = m_places.grid(grid);
    if (grid == Place::Object)
        ObjectsController::followPositions(m_form);
    // The middle button belongs to the in-place editing, which sets the options its own way.
    if (button != Qt::MiddleButton) {
        g.setOption(StringGrid::goRowSelect, true);
        if (s.readOnly() && s.baseSelected())
            g.setOption(StringGrid::goEditing, false);
    }
    if (grid == Place::Organisation && s.readOnly() && s.baseSelected())
        return;
    if (button == Qt::LeftButton) {
        const QPoint cell = m_form.view(gridName(grid))->MouseToCell(pos);
        if (cell.y() >= g.FixedRows() && cell.x() >= 0) {
            // The pressed cell becomes current before the drag looks at it.
            if (g.Row() != cell.y() || g.Col() != cell.x())
                g.selectCell(cell.x(), cell.y());
            if (m_moves.canStart(grid)) {
                m_moves.enterDropView(grid);
                beginDrag(grid);
            }
        }
    }
    // The panels under the tabs stay as they are while the button is down: hiding one would
    // resize the grid under the pointer.
}

void DragController::beginDrag(Place source)
{
    m_source = source;
    m_pressedTab = m_form.PageC1()->currentIndex();
    m_topRows.clear();
    for (Place p : AllPlaces) {
        if (p != Place::Object)
            m_topRows.emplace_back(p, m_places.grid(p).TopRow());
    }
    // No grid selects cells under a dragged row: their own rubber band stays off meanwhile.
    for (Place p : AllPlaces) {
        if (GridView *v = m_form.view(gridName(p)))
            v->setProperty("dragging", true);
    }
    GridView *v = m_form.view(gridName(source));
    v->viewport()->grabMouse();
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
}

void DragController::endDrag()
{
    if (GridView *v = m_form.view(gridName(*m_source)))
        v->viewport()->releaseMouse();
    qApp->removeEventFilter(this);
    for (Place p : AllPlaces) {
        if (GridView *v = m_form.view(gridName(p)))
            v->setProperty("dragging", false);
    }
    QGuiApplication::restoreOverrideCursor();
    m_source.reset();
    // Before any drop: the drop then shows its target's new row itself.
    for (const auto &[p, top] : m_topRows) {
        if (StringGrid *g = m_form.grid(gridName(p)))
            g->setTopRow(top);
    }
    m_topRows.clear();
}

DragController::Spot DragController::spotAt(QPoint global) const
{
    Spot spot;
    QWidget *w = QApplication::widgetAt(global);
    QTabBar *tabs = m_form.PageC1()->tabBar();
    for (; w; w = w->parentWidget()) {
        if (w == tabs) {
            spot.tab = tabs->tabAt(tabs->mapFromGlobal(global));
            return spot;
        }
        if (auto *v = qobject_cast<GridView *>(w)) {
            spot.grid = placeOfGrid(v->objectName());
            if (spot.grid)
                spot.cell = v->MouseToCell(v->viewport()->mapFromGlobal(global));
            return spot;
        }
        if (w->isWindow())
            break;
    }
    return spot;
}

void DragController::dragOver(QPoint global)
{
    const Spot spot = spotAt(global);
    bool accepted = false;
    if (spot.tab >= 0) {
        // Over a tab: its page comes up at once, and the lists show their empty last row.
        QTabWidget *pages = m_form.PageC1();
        if (pages->currentIndex() != spot.tab) {
            showPageQuietly(pages, spot.tab);
            // The page's table shows its own columns and heading, fitted to the page now shown,
            // rather than the one wide column it was given as a receiver (perhaps before its page
            // had ever been laid out).
            for (Place p : AllPlaces) {
                if (p != Place::Object && m_places.tabIndex(p) == spot.tab)
                    m_moves.release(p);
            }
        }
        m_moves.scrollListsToEnd();
    } else if (spot.grid) {
        accepted = m_moves.accepts(*m_source, *spot.grid, spot.cell.x(), spot.cell.y());
    }
    QGuiApplication::changeOverrideCursor(QCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor));
}

void DragController::MouseMove(Place grid, Qt::MouseButtons buttons, QPoint pos)
{
    if (dragging()) {
        if (!(buttons & Qt::LeftButton)) {
            endDrag(); // the release was lost (another window took the mouse): nothing is dropped
            showPanelsOfDropPage();
            return;
        }
        dragOver(globalPos(grid, pos));
        return;
    }
    switch (grid) {
    case Place::Warehouse: m_form.setControlVisible("sPanel6", true); break;
    case Place::WriteOff:
        m_form.setControlVisible("BtnDelSpis", true);
        m_form.setControlVisible("sPanel2", false);
        break;
    case Place::Organisation: m_form.setControlVisible("sPanel2", true); break;
    default: break;
    }
}

void DragController::MouseUp(Place grid, Qt::MouseButton button, QPoint pos)
{
    if (!dragging()) {
        m_moves.release(grid);
        return;
    }
    if (button == Qt::LeftButton)
        dropAt(globalPos(grid, pos));
}

void DragController::dropAt(QPoint global)
{
    const Place source = *m_source;
    const Spot spot = spotAt(global);
    // The drag ends before the drop: the drop may ask the user something.
    endDrag();
    if (!spot.grid) {
        showPanelsOfDropPage();
        return;
    }
    if (m_moves.accepts(source, *spot.grid, spot.cell.x(), spot.cell.y())) {
        const MoveController::DropResult result = m_moves.drop(source, *spot.grid, spot.cell.y());
        if (result.onObject) {
            m_form.setControlVisible("Label9", true);
            m_form.setControlVisible("sDateEdit3", true);
        }
    }
    m_moves.release(*spot.grid);
    showPanelsOfDropPage();
}
