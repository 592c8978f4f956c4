#include "GridView.h"

#include "StringGrid.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

GridView::GridView(StringGrid *grid, const QString &name, QWidget *parent)
    : QTableView(parent)
    , m_grid(grid)
{
    setObjectName(name);
    setModel(grid);
    setMouseTracking(true);
    setWordWrap(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // The grids' widths are exact pixels, down to the 4-pixel column of the object table; the
    // header's own minimum (about two letters of the font) would widen such columns.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);

    connect(grid, &StringGrid::colWidthsChanged, this, &GridView::applyWidths);
    connect(grid, &StringGrid::shapeChanged, this, &GridView::applyShape);
    connect(grid, &QAbstractItemModel::modelReset, this, &GridView::applyShape);
    connect(grid, &StringGrid::optionsChanged, this, &GridView::applyOptions);
    connect(grid, &StringGrid::currentCellChanged, this, &GridView::followCurrent);
    connect(grid, &StringGrid::topRowChanged, this, &GridView::followTopRow);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncing)
            m_grid->setTopRow(value + m_grid->FixedRows());
    });
    applyShape();
    applyOptions();
}

void GridView::applyShape()
{
    horizontalHeader()->setVisible(m_grid->FixedRows() > 0);
    // Setting the height walks every row, and the shape changes with every load of a list of
    // 100 000 rows: only a new height is set.
    if (m_rowHeight != m_grid->DefaultRowHeight()) {
        m_rowHeight = m_grid->DefaultRowHeight();
        verticalHeader()->setDefaultSectionSize(m_rowHeight);
    }
    if (m_grid->FixedRows() > 0)
        horizontalHeader()->setFixedHeight(m_grid->DefaultRowHeight());
    applyWidths();
    followCurrent(m_grid->Col(), m_grid->Row());
}

void GridView::applyWidths()
{
    QHeaderView *h = horizontalHeader();
    h->setDefaultSectionSize(m_grid->DefaultColWidth());
    const int last = m_grid->ColCount() - 1;
    for (int c = 0; c <= last; ++c) {
        int w = m_grid->ColWidths(c);
        if (c == last && c > 0)
            w = std::max(w, LastColumnMinimum);
        if (w <= 0) {
            setColumnHidden(c, true);
        } else {
            setColumnHidden(c, false);
            if (h->sectionSize(c) != w)
                h->resizeSection(c, w);
        }
    }
}

void GridView::applyOptions()
{
    const bool rowSelect = m_grid->hasOption(StringGrid::goRowSelect);
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
    if (m_grid->hasOption(StringGrid::goEditing)) {
        triggers = QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed;
        if (m_grid->hasOption(StringGrid::goAlwaysShowEditor) && !rowSelect)
            triggers |= QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked;
    }
    setEditTriggers(triggers);
    // The highlight follows the new selection kind at once, not only at the next move.
    if (selectionModel() && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect
                                                     | (rowSelect ? QItemSelectionModel::Rows
                                                                  : QItemSelectionModel::NoUpdate));
}

void GridView::followCurrent(int col, int row)
{
    if (m_syncing)
        return;
    const QModelIndex i = m_grid->indexOf(col, row);
    if (!i.isValid() || currentIndex() == i)
        return;
    m_syncing = true;
    m_rowOnly = true;
    // A load leaves its current cell on the last line; the list keeps showing the rows it showed.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(scrolls && !m_grid->loadWalking());
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect
                                              | (m_grid->hasOption(StringGrid::goRowSelect)
                                                     ? QItemSelectionModel::Rows
                                                     : QItemSelectionModel::NoUpdate));
    setAutoScroll(scrolls);
    m_syncing = false;
}

void GridView::followTopRow(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    reachTopRow(row - m_grid->FixedRows());
    m_syncing = false;
}

void GridView::reachTopRow(int value)
{
    // The register puts the last rows of a list at the top (a drop, a drag over the tabs), with
    // empty space below them: the view scrolls that far, past where a full page would end.
    QScrollBar *bar = verticalScrollBar();
    const int last = qMax(0, m_grid->RowCount() - m_grid->FixedRows() - 1);
    value = qBound(0, value, last);
    if (value > bar->maximum())
        bar->setMaximum(value);
    bar->setValue(value);
    alignTopRow();
}

void GridView::alignTopRow()
{
    // At the end of its range the table shows its last page, bottom-aligned; past the end of a
    // full page the row of the scroll position stays at the top.
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() == bar->maximum() && bar->maximum() > m_pageEnd) {
        verticalHeader()->setOffsetToSectionPosition(bar->value());
        viewport()->update();
    }
}

void GridView::updateGeometries()
{
    // Recomputing the scroll range must not take the grid's top row with it.
    const bool syncing = m_syncing;
    m_syncing = true;
    QTableView::updateGeometries();
    m_pageEnd = verticalScrollBar()->maximum();
    reachTopRow(m_grid->TopRow() - m_grid->FixedRows());
    m_syncing = syncing;
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        alignTopRow();
}

void GridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *bar = horizontalScrollBar();
    const int x = bar->value();
    QTableView::scrollTo(index, hint);
    if (m_rowOnly)
        bar->setValue(x);
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_syncing)
        m_rowOnly = false;
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    // A user's move: the grid fires its events as for any move of the current cell.
    m_syncing = true;
    m_grid->selectCell(current.column(), m_grid->gridRow(current));
    m_syncing = false;
}

QPoint GridView::MouseToCell(const QPoint &pos) const
{
    if (pos.y() < 0) {
        if (m_grid->FixedRows() == 0)
            return {-1, -1};
        const int col = horizontalHeader()->logicalIndexAt(pos.x());
        return col < 0 ? QPoint(-1, -1) : QPoint(col, 0);
    }
    const QModelIndex i = indexAt(pos);
    if (!i.isValid())
        return {-1, -1};
    return {i.column(), m_grid->gridRow(i)};
}

QRect GridView::cellRect(int col, int row) const
{
    if (row < m_grid->FixedRows()) {
        const int x = horizontalHeader()->sectionViewportPosition(col);
        return QRect(x, -horizontalHeader()->height(), horizontalHeader()->sectionSize(col),
                     horizontalHeader()->height());
    }
    return visualRect(m_grid->indexOf(col, row));
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    QTableView::mousePressEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void GridView::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
    // Without a pressed button the base class has nothing to do; with one, a drag of our own
    // may be running, which must not turn into a rubber-band selection.
    if (event->buttons() != Qt::NoButton && !property("dragging").toBool())
        QTableView::mouseMoveEvent(event);
}

void GridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    emit exited();
}

QString GridView::selectedText() const
{
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells.append(currentIndex());
    std::sort(cells.begin(), cells.end()); // by row, then by column
    QString text;
    int row = -1;
    for (const QModelIndex &i : cells) {
        if (isColumnHidden(i.column()))
            continue;
        if (row != -1)
            text += i.row() == row ? QLatin1Char('\t') : QLatin1Char('\n');
        row = i.row();
        text += i.data().toString();
    }
    return text;
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
