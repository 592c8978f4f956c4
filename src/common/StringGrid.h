#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The in-memory table behind every grid of the register, shown or hidden. Cells are kept as
// Windows-1251 lines (cells joined by TAB), exactly as the table files hold them, so loading,
// saving and counting a list of 100 000 rows never touches per-cell objects.
//
// Grid coordinates are (col, row) with row 0 the header when FixedRows is 1. As a Qt model the
// grid exposes only the scrollable rows; the fixed row is the horizontal header.
class StringGrid : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Option {
        goEditing = 0x1,
        goRowSelect = 0x2,
        goAlwaysShowEditor = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit StringGrid(int cols = 5, int rows = 5, QObject *parent = nullptr);

    // Cells
    QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString &text);
    // Raw Windows-1251 bytes of a cell; valid until the row changes.
    QByteArrayView cellBytes(int col, int row) const;
    bool cellEmpty(int col, int row) const { return cellBytes(col, row).isEmpty(); }

    // Rows[i] and Cols[i]
    QStringList rowCells(int row) const;
    void setRowCells(int row, const QStringList &cells);
    void copyRow(int from, int to); // Rows[to].Assign(Rows[from])
    void clearRow(int row);
    void clearCol(int col);
    void deleteRow(int row); // the rows below move up, RowCount shrinks by one
    // Keeps the rows whose flag is set, in their order, dropping the others in one step: the bulk
    // form of deleteRow for filters over the whole base. Rows past the end of `keep` are kept.
    void keepRows(const std::vector<bool> &keep);
    // Direct access to a stored line (cells joined by TAB) for the file and bulk code. The bytes
    // may live in the grid's load buffer: valid until the grid changes, copy to keep.
    const QByteArray &rawLine(int row) const { return m_lines[size_t(row)]; }
    // The buffer of the last load; another grid may point its lines into it too, handing it to
    // its own assign() to keep it alive.
    const QByteArray &loadBuffer() const { return m_storage; }
    bool inLoadBuffer(QByteArrayView bytes) const
    {
        return !bytes.isEmpty() && bytes.data() >= m_storage.constData()
            && bytes.data() + bytes.size() <= m_storage.constData() + m_storage.size();
    }
    void setRawLine(int row, QByteArray line);

    // One word of memo per row for derived values (a parsed end date, say), cleared to 0 whenever
    // the row changes. Lets repeated scans skip re-parsing rows that did not change.
    quint64 memo(int row) const { return m_memo[size_t(row)]; }
    void setMemo(int row, quint64 value) const { m_memo[size_t(row)] = value; }

    // Stamps of the last change of the rows as a whole (a load, a row set, removed or added, the
    // columns cut) and of the last change of one column's cells one at a time. Data derived from
    // the cells (the fitted widths) stays valid while the stamps it was taken at do not move.
    quint64 rowsStamp() const { return m_rowsStamp; }
    quint64 columnStamp(int col) const
    {
        return col >= 0 && size_t(col) < m_colStamps.size() ? m_colStamps[size_t(col)] : 0;
    }

    // Shape
    int ColCount() const { return m_colCount; }
    int RowCount() const { return int(m_lines.size()); }
    void setColCount(int cols);
    void setRowCount(int rows);
    int FixedRows() const { return m_fixedRows; }
    bool setFixedRows(int rows); // false (and unchanged) when rows >= RowCount
    int FixedCols() const { return m_fixedCols; }
    void setFixedCols(int cols);
    // Replaces content and shape at once (file loads); one model reset. Lines may point into
    // `storage` (QByteArray::fromRawData); the grid keeps it alive.
    void assign(std::vector<QByteArray> lines, int colCount, int fixedRows, QByteArray storage = {});
    // The same, with `fill` appending the new lines to the grid's own vector, emptied first: a
    // list of 100 000 rows built again on every visit keeps its memory instead of touching fresh
    // pages each time. `fill` must not read this grid.
    void refill(const std::function<void(std::vector<QByteArray> &lines)> &fill, int colCount, int fixedRows,
                QByteArray storage = {});

    // The file that a load of this grid could not read; empty while the grid holds a table that
    // was read or built. Such a grid is never written back (TableFile refuses), so the file keeps
    // what the program could not read. The next assign() clears it.
    const QString &unreadFile() const { return m_unreadFile; }
    void setUnreadFile(const QString &fileName) { m_unreadFile = fileName; }

    // Column widths and row height in pixels; the view follows them.
    int ColWidths(int col) const;
    void setColWidths(int col, int width);
    // Every column's width at once (one per column, from column 0), told to the view once.
    void setAllColWidths(const std::vector<int> &widths);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void setDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int height);

    // Current cell. setRow/setCol/selectCell fire OnSelectCell, then OnClick, like a user move.
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void setRow(int row) { selectCell(m_col, row); }
    void setCol(int col) { selectCell(col, m_row); }
    void selectCell(int col, int row);
    // Selection: sets the current cell to its bottom-right corner without events.
    QRect Selection() const { return m_selection; }
    void setSelection(const QRect &cells);
    int TopRow() const { return m_topRow; }
    void setTopRow(int row);

    Options options() const { return m_options; }
    void setOptions(Options options);
    bool hasOption(Option o) const { return m_options.testFlag(o); }
    void setOption(Option o, bool on);

    // Events of the grid, as the register's handlers expect them.
    std::function<void(int col, int row)> OnSelectCell;
    std::function<void()> OnClick;
    // A load from a table file is walking its cells (TableFile): the events then tell that walk,
    // not a move of the current cell.
    bool loadWalking() const { return m_loadWalking; }
    void setLoadWalking(bool on) { m_loadWalking = on; }

    // QAbstractTableModel: the scrollable rows; the fixed header row is the header.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    int gridRow(const QModelIndex &index) const { return index.row() + m_fixedRows; }
    QModelIndex indexOf(int col, int row) const { return index(row - m_fixedRows, col); }

    // Text that may enter a cell: TAB, CR and LF become blanks.
    static QString cleanCellText(const QString &text);

signals:
    void colWidthsChanged();
    void currentCellChanged(int col, int row);
    void topRowChanged(int row);
    void optionsChanged();
    void shapeChanged();

private:
    void setCurrentSilently(int col, int row);
    int viewRows() const { return qMax(0, RowCount() - m_fixedRows); }
    void notifyCell(int col, int row);

    void rowsChanged() { m_rowsStamp = ++m_stamp; }
    void assigned(int colCount, int fixedRows, QByteArray storage); // the end of assign() and refill()
    void columnChanged(int col);

    std::vector<QByteArray> m_lines;
    quint64 m_stamp = 0;
    quint64 m_rowsStamp = 0;
    std::vector<quint64> m_colStamps;
    QByteArray m_storage; // buffer of the last load that unchanged lines point into
    QString m_unreadFile;
    bool m_loadWalking = false;
    mutable std::vector<quint64> m_memo;
    int m_colCount = 0;
    int m_fixedRows = 1;
    int m_fixedCols = 0;
    std::vector<int> m_colWidths;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_row = 1;
    int m_col = 0;
    QRect m_selection;
    int m_topRow = 1;
    Options m_options;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StringGrid::Options)

// Position of cell `col` inside a stored line: [begin, end) byte offsets.
QByteArrayView cellOfLine(QByteArrayView line, int col);

// Offsets of the line's first TABs, at most `max` of them, into `positions`; returns how many
// there are. One scan finds every cell boundary a caller needs, however short the cells.
int tabsOfLine(QByteArrayView line, qsizetype *positions, int max);

// How many times the byte occurs (TABs of a line, CRs of a file), 32 bytes at a time.
qsizetype countByte(QByteArrayView bytes, char byte);
