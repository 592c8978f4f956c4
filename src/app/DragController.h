#pragma once

#include "FormPlaces.h"
#include "MoveController.h"

#include <QObject>
#include <QPoint>

#include <optional>
#include <utility>
#include <vector>

class Form1;
class GridView;

// Dragging an instrument's row from one grid to another with the mouse, inside the program:
// a left press on an instrument row starts the drag at once, the grids and the tab strip are
// tracked under the cursor while the button is held (the cursor tells whether the grid below
// takes the row), and the release drops it. Runs on the grids' own mouse events, so a real
// mouse and synthetic test events take the same road. Also shows the editing panels that belong
// to a hovered grid, and those of the page a drag ends on.
class DragController : public QObject
{
    Q_OBJECT

public:
    explicit DragController(Form1 &form);
    ~DragController() override;

    bool dragging() const { return m_source.has_value(); }

    // The grids' mouse handlers (press, move, release), positions in viewport coordinates.
    void MouseDown(Place grid, Qt::MouseButton button, QPoint pos);
    void MouseMove(Place grid, Qt::MouseButtons buttons, QPoint pos);
    void MouseUp(Place grid, Qt::MouseButton button, QPoint pos);

protected:
    // Mouse events that reach the tab strip itself during a drag (synthetic ones; a real mouse
    // stays with the grid that started the drag).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Spot
    {
        std::optional<Place> grid; // a grid of a place under the point
        QPoint cell{-1, -1};       // its cell there, (-1, -1) outside the cells
        int tab = -1;              // a tab of PageC1 under the point
    };
    Spot spotAt(QPoint global) const;
    QPoint globalPos(Place grid, QPoint viewportPos) const;
    void beginDrag(Place source);
    void dragOver(QPoint global);
    void endDrag();
    void showPanelsOfDropPage();
    void dropAt(QPoint global);

    Form1 &m_form;
    FormPlaces m_places;
    MoveController m_moves;
    std::optional<Place> m_source;
    int m_pressedTab = -1; // the page shown when the drag began
    // The lists' top rows when the drag began: passing over the tabs scrolls every list to its
    // empty last row, and the lists show their rows again when the drag ends.
    std::vector<std::pair<Place, int>> m_topRows;
};
