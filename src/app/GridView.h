#pragma once

#include <QPoint>
#include <QTableView>

class StringGrid;

// The on-screen face of a StringGrid: the fixed row is the frozen header, the view follows the
// grid's column widths, current cell, top row and options, and reports mouse events in viewport
// coordinates, as the register's grid handlers expect them.
class GridView : public QTableView
{
    Q_OBJECT

public:
    GridView(StringGrid *grid, const QString &name, QWidget *parent = nullptr);

    // The last column takes what the window leaves; where the other columns leave it little or
    // nothing it keeps this width, and the grid scrolls to it.
    static constexpr int LastColumnMinimum = 150;

    StringGrid *grid() const { return m_grid; }
    // Column and grid row under a point of the viewport; (-1, -1) outside the cells. Points above
    // the viewport (y < 0) fall on the fixed header row.
    QPoint MouseToCell(const QPoint &viewportPos) const;
    // Where a cell lies in viewport coordinates (row 0 of a fixed header lies above it).
    QRect cellRect(int col, int row) const;
    // The selected cells as the clipboard gets them: TAB between cells, a line break between rows.
    QString selectedText() const;

    // A current cell set by a command (the grid's own) brings its row into view and leaves the
    // columns where they are; the user's moves across the cells scroll to the cell.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint pos);
    void exited(); // focus left the grid

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void applyShape();
    void applyWidths();
    void applyOptions();
    void followCurrent(int col, int row);
    void followTopRow(int row);
    void reachTopRow(int value);
    void alignTopRow();

    StringGrid *m_grid;
    bool m_syncing = false;
    int m_pageEnd = 0; // where the scroll range of a full last page ends
    int m_rowHeight = -1; // the row height the rows were given last
    bool m_rowOnly = false; // the current cell came from the grid: scroll to its row only
};
