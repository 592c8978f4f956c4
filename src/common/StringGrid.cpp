/*
 * Finds cells in tab-separated byte lines and keeps a Qt table model over rows stored that way.
 * cellOfLine, tabsOfLine and countByte scan for TABs with 32-byte AVX2 blocks when
 * FastScan::enabled() allows it, and with memchr or std::count otherwise; both paths give the same
 * answers. StringGrid keeps each row as one CP1251-encoded line in m_lines, with a parallel m_memo
 * entry that is zeroed whenever that row's bytes change. The top m_fixedRows rows are shown as the
 * horizontal header, not as model rows, so model row numbers are grid rows less m_fixedRows. Each
 * edit rewrites the line, calls rowsChanged or columnChanged, and emits the matching model signal.
 */
#include "StringGrid.h"

#include "Cp1251.h"
#include "FastScan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Start of the cell after the n-th TAB (n >= 1), or nullptr when the line has fewer.
const char *afterTabsScalar(const char *p, const char *end, int n)
{
    // Each memchr jumps past the next TAB and n counts down. For n = 2 in "a\tb\tc", the second
    // pass returns the pointer to 'c'.
    for (;;) {
        const void *tab = std::memchr(p, '\t', size_t(end - p));
        if (!tab)
            return nullptr;
        p = static_cast<const char *>(tab) + 1;
        if (--n == 0)
            return p;
    }
}

#if defined(__x86_64__)
// The same, 32 bytes at a time: counting a freshly loaded table reaches the end date (the 13th
// cell) of every row, and one memchr a cell costs more than the read of the file.
FAST_SCAN_BEGIN
const char *afterTabsAvx2(const char *p, const char *end, int n)
{
    const __m256i tab = _mm256_set1_epi8('\t');
    while (end - p >= 32) {
        unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), tab)));
        const int found = __builtin_popcount(mask);
        // The n-th TAB is in this block. Clearing the lowest set bit n-1 times leaves it lowest,
        // and ctz gives its offset. With mask 0b10100 and n = 2, the mask becomes 0b10000 and the
        // result is p+5.
        if (found >= n) {
            while (--n > 0)
                mask &= mask - 1;
            return p + __builtin_ctz(mask) + 1;
        }
        // Fewer than n TABs in this block: count them off and move to the next block.
        n -= found;
        p += 32;
    }
    // The last bytes, under 32, are left to memchr.
    return afterTabsScalar(p, end, n);
}
FAST_SCAN_END
#endif

int tabsOfLineScalar(const char *begin, const char *p, const char *end, qsizetype *positions, int found, int max)
{
    // Continues from `found` entries already filled. Offsets are measured from begin, not from p,
    // and the loop stops at max.
    while (found < max) {
        const void *tab = std::memchr(p, '\t', size_t(end - p));
        if (!tab)
            break;
        p = static_cast<const char *>(tab);
        positions[found++] = p - begin;
        ++p;
    }
    return found;
}

#if defined(__x86_64__)
FAST_SCAN_BEGIN
int tabsOfLineAvx2(const char *begin, const char *end, qsizetype *positions, int max)
{
    const __m256i tab = _mm256_set1_epi8('\t');
    const char *p = begin;
    int found = 0;
    // Records the set bits of one block, lowest byte first, until max positions are filled.
    auto scan = [&](const char *block, unsigned mask) {
        while (mask && found < max) {
            positions[found++] = (block - begin) + __builtin_ctz(mask);
            mask &= mask - 1;
        }
    };
    auto tabsAt = [&](const char *block) {
        return unsigned(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)), tab)));
    };
    while (end - p >= 32 && found < max) {
        scan(p, tabsAt(p));
        p += 32;
    }
    // Nothing remains when max is reached or the blocks ended exactly at the line's end.
    if (found == max || p == end)
        return found;
    // A line under 32 bytes has no full block to load, so it is scanned byte-wise.
    if (end - begin < 32)
        return tabsOfLineScalar(begin, p, end, positions, found, max);
    // The tail: the line's last 32 bytes, less those already scanned (the last cell of a row
    // often ends there, and a memchr call per row costs more than the whole block scan).
    const char *last = end - 32;
    // The shift drops bytes the loop already scanned. For a 40-byte line, p is begin+32 and last
    // is begin+8, so only bits 24..31 count, which are bytes 32..39.
    scan(last, tabsAt(last) & (~0u << (p - last)));
    return found;
}
qsizetype countByteAvx2(const char *p, const char *end, char byte)
{
    const __m256i wanted = _mm256_set1_epi8(byte);
    qsizetype n = 0;
    for (; end - p >= 32; p += 32) {
        n += __builtin_popcount(unsigned(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), wanted))));
    }
    // Whole blocks are counted by popcount; std::count counts the last bytes, under 32.
    return n + std::count(p, end, byte);
}
FAST_SCAN_END
#endif

const char *afterTabs(const char *p, const char *end, int n)
{
#if defined(__x86_64__)
    // The AVX2 code is compiled only on x86-64 and used only when FastScan allows it at run time.
    if (FastScan::enabled())
        return afterTabsAvx2(p, end, n);
#endif
    return afterTabsScalar(p, end, n);
}

} // namespace

QByteArrayView cellOfLine(QByteArrayView line, int col)
{
    if (line.isEmpty())
        return {}; // an empty line may have no bytes at all to search
    const char *p = line.data();
    const char *end = p + line.size();
    // Cell 0 starts at the line's start. A later cell needs col TABs before it, and a line with
    // fewer gives an empty view, as an empty cell would.
    if (col > 0) {
        p = afterTabs(p, end, col);
        if (!p)
            return {};
    }
    // The cell ends at the next TAB or at the line's end.
    const void *tab = std::memchr(p, '\t', size_t(end - p));
    const char *stop = tab ? static_cast<const char *>(tab) : end;
    return QByteArrayView(p, stop - p);
}

int tabsOfLine(QByteArrayView line, qsizetype *positions, int max)
{
    const char *begin = line.data();
    const char *end = begin + line.size();
    // Answers how many positions were written: none when max is not positive or the line is empty.
    if (max <= 0 || line.isEmpty())
        return 0;
#if defined(__x86_64__)
    if (FastScan::enabled())
        return tabsOfLineAvx2(begin, end, positions, max);
#endif
    return tabsOfLineScalar(begin, begin, end, positions, 0, max);
}

qsizetype countByte(QByteArrayView bytes, char byte)
{
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
#if defined(__x86_64__)
    if (FastScan::enabled())
        return countByteAvx2(begin, end, byte);
#endif
    return std::count(begin, end, byte);
}

namespace {

// Builds a line from cells; trailing empty cells are kept implicit.
QByteArray joinCells(const QStringList &cells)
{
    QByteArray line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i)
            line.append('\t');
        // cleanCellText turns TAB, CR and LF into spaces, so one cell's text cannot split into
        // more cells or rows.
        Cp1251::encodeAppend(StringGrid::cleanCellText(cells[i]), line);
    }
    return line;
}

} // namespace

// At least one row and one column. Row 0 is fixed only when there is another row to be current, so
// m_row and m_topRow start below it.
StringGrid::StringGrid(int cols, int rows, QObject *parent)
    : QAbstractTableModel(parent)
    , m_lines(size_t(qMax(1, rows)))
    , m_memo(m_lines.size(), 0)
    , m_colCount(qMax(1, cols))
{
    m_fixedRows = RowCount() > 1 ? 1 : 0;
    m_row = m_fixedRows;
    m_topRow = m_fixedRows;
}

QString StringGrid::cleanCellText(const QString &text)
{
    // Text without TAB, CR or LF is returned as it is, without a copy being made.
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString out = text;
    for (QChar &ch : out) {
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            ch = QLatin1Char(' ');
    }
    return out;
}

QByteArrayView StringGrid::cellBytes(int col, int row) const
{
    // A cell outside the grid reads as empty.
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_colCount)
        return {};
    return cellOfLine(m_lines[size_t(row)], col);
}

QString StringGrid::Cells(int col, int row) const
{
    return Cp1251::decode(cellBytes(col, row));
}

void StringGrid::setCells(int col, int row, const QString &text)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_colCount)
        return;
    QByteArray &line = m_lines[size_t(row)];
    const QByteArray encoded = Cp1251::encode(cleanCellText(text));
    // Locate the cell; pad with TABs when the line does not reach it yet.
    qsizetype begin = 0;
    // Walks col TABs to the cell's first byte. In "a\tb\tc", col 2 begins at offset 4.
    for (int c = 0; c < col; ++c) {
        const qsizetype tab = line.indexOf('\t', begin);
        if (tab < 0) {
            // An empty text for a cell the line does not reach changes nothing, so no TABs are
            // added.
            if (encoded.isEmpty())
                return; // an unreached cell is already empty
            // Pads with the missing TABs. For line "a" and col 3, c is 0, so three TABs are added,
            // giving "a\t\t\t" with the cell at offset 4.
            line.append(QByteArray(col - c, '\t'));
            m_memo[size_t(row)] = 0;
            begin = line.size();
            break;
        }
        begin = tab + 1;
    }
    qsizetype end = line.indexOf('\t', begin);
    if (end < 0)
        end = line.size();
    // Same bytes: no stamp, no memo reset and no signal.
    if (QByteArrayView(line).sliced(begin, end - begin) == encoded)
        return;
    line.replace(begin, end - begin, encoded);
    m_memo[size_t(row)] = 0;
    columnChanged(col);
    notifyCell(col, row);
}

void StringGrid::columnChanged(int col)
{
    // m_colStamps grows only on demand. Each change takes a new, larger m_stamp, so the column
    // changed last has the highest stamp.
    if (m_colStamps.size() <= size_t(col))
        m_colStamps.resize(size_t(col) + 1, 0);
    m_colStamps[size_t(col)] = ++m_stamp;
}

void StringGrid::notifyCell(int col, int row)
{
    // A fixed row is header text, so the header is told of the change rather than the cells.
    if (row < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else {
        const QModelIndex i = indexOf(col, row);
        emit dataChanged(i, i);
    }
}

QStringList StringGrid::rowCells(int row) const
{
    QStringList cells;
    cells.reserve(m_colCount);
    for (int c = 0; c < m_colCount; ++c)
        cells.append(Cells(c, row));
    return cells;
}

void StringGrid::setRowCells(int row, const QStringList &cells)
{
    if (row < 0 || row >= RowCount())
        return;
    // Cells past m_colCount are dropped before the line is built.
    setRawLine(row, joinCells(cells.mid(0, m_colCount)));
}

void StringGrid::setRawLine(int row, QByteArray line)
{
    if (row < 0 || row >= RowCount())
        return;
    // A line that points into some grid's load buffer gets bytes of its own.
    if (!line.data_ptr()->isMutable() && !line.isEmpty())
        line = QByteArray(line.constData(), line.size());
    m_lines[size_t(row)] = std::move(line);
    m_memo[size_t(row)] = 0;
    rowsChanged();
    if (row < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, 0, m_colCount - 1);
    else
        emit dataChanged(indexOf(0, row), indexOf(m_colCount - 1, row));
}

void StringGrid::copyRow(int from, int to)
{
    if (from < 0 || from >= RowCount())
        return;
    // The target row is range-checked by setRawLine.
    setRawLine(to, m_lines[size_t(from)]);
}

void StringGrid::clearRow(int row)
{
    setRawLine(row, QByteArray());
}

void StringGrid::clearCol(int col)
{
    for (int r = 0; r < RowCount(); ++r) {
        if (!cellEmpty(col, r))
            setCells(col, r, QString());
    }
}

void StringGrid::deleteRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    // The last row is emptied rather than removed.
    if (RowCount() == 1) {
        clearRow(0);
        return;
    }
    rowsChanged();
    // A non-fixed row maps to model row row - m_fixedRows. Removing a fixed row shifts the header,
    // so the whole model is reset instead.
    if (row >= m_fixedRows) {
        beginRemoveRows({}, row - m_fixedRows, row - m_fixedRows);
        m_lines.erase(m_lines.begin() + row);
        m_memo.erase(m_memo.begin() + row);
        endRemoveRows();
    } else {
        beginResetModel();
        m_lines.erase(m_lines.begin() + row);
        m_memo.erase(m_memo.begin() + row);
        // Once no row is left below the fixed rows, none stay fixed.
        if (m_fixedRows >= RowCount())
            m_fixedRows = 0;
        endResetModel();
    }
    setCurrentSilently(m_col, qMin(m_row, RowCount() - 1));
    emit shapeChanged();
}

void StringGrid::keepRows(const std::vector<bool> &keep)
{
    const size_t checked = std::min(keep.size(), m_lines.size());
    // Nothing to do when no checked entry is false. Rows past keep.size() are always kept.
    if (std::find(keep.begin(), keep.begin() + qsizetype(checked), false) == keep.begin() + qsizetype(checked))
        return;
    beginResetModel();
    rowsChanged();
    size_t to = 0;
    // Compacts in place, keeping order and each kept row's memo entry.
    for (size_t from = 0; from < m_lines.size(); ++from) {
        if (from < keep.size() && !keep[from])
            continue;
        if (to != from) {
            m_lines[to] = std::move(m_lines[from]);
            m_memo[to] = m_memo[from];
        }
        ++to;
    }
    if (to == 0) {
        // A grid keeps at least one row.
        m_lines[0] = QByteArray();
        m_memo[0] = 0;
        to = 1;
    }
    m_lines.resize(to);
    m_memo.resize(to);
    if (m_fixedRows >= RowCount())
        m_fixedRows = 0;
    endResetModel();
    setCurrentSilently(m_col, qBound(m_fixedRows, m_row, RowCount() - 1));
    if (m_topRow >= RowCount())
        setTopRow(m_fixedRows);
    emit shapeChanged();
}

void StringGrid::setColCount(int cols)
{
    cols = qMax(1, cols);
    if (cols == m_colCount)
        return;
    beginResetModel();
    rowsChanged();
    if (cols < m_colCount) {
        // Cut every line after its cols-th cell so no hidden text survives.
        for (QByteArray &line : m_lines) {
            qsizetype pos = 0;
            int c = 0;
            while (c < cols) {
                const qsizetype tab = line.indexOf('\t', pos);
                if (tab < 0) {
                    pos = -1;
                    break;
                }
                ++c;
                pos = tab + 1;
            }
            if (pos > 0)
                line.truncate(pos - 1);
        }
    }
    m_colCount = cols;
    // Every row's memo is zeroed, not only the rows that were cut.
    std::fill(m_memo.begin(), m_memo.end(), 0);
    // Widths of columns that no longer exist are dropped.
    if (m_colWidths.size() > size_t(cols))
        m_colWidths.resize(size_t(cols));
    endResetModel();
    setCurrentSilently(qMin(m_col, cols - 1), m_row);
    emit shapeChanged();
    emit colWidthsChanged();
}

void StringGrid::setRowCount(int rows)
{
    rows = qMax(1, rows);
    const int old = RowCount();
    if (rows == old)
        return;
    rowsChanged();
    // Every remaining row would be fixed, so no row stays fixed and the model is reset.
    if (rows <= m_fixedRows) {
        // A grid of one row keeps no fixed row.
        beginResetModel();
        m_lines.resize(size_t(rows));
        m_memo.resize(size_t(rows), 0);
        m_fixedRows = 0;
        endResetModel();
    } else if (rows > old) {
        // Model rows go from old - m_fixedRows to rows - m_fixedRows - 1. With old 5, fixed 1 and
        // rows 8, model rows 4..7 are inserted.
        beginInsertRows({}, old - m_fixedRows, rows - m_fixedRows - 1);
        m_lines.resize(size_t(rows));
        m_memo.resize(size_t(rows), 0);
        endInsertRows();
    } else {
        beginRemoveRows({}, rows - m_fixedRows, old - m_fixedRows - 1);
        m_lines.resize(size_t(rows));
        m_memo.resize(size_t(rows), 0);
        endRemoveRows();
    }
    // A current row past the end moves to the new last row.
    if (m_row >= rows)
        setCurrentSilently(m_col, rows - 1);
    emit shapeChanged();
}

bool StringGrid::setFixedRows(int rows)
{
    // At least one row must stay below the fixed ones; false otherwise.
    if (rows < 0 || rows >= RowCount())
        return false;
    if (rows == m_fixedRows)
        return true;
    beginResetModel();
    m_fixedRows = rows;
    endResetModel();
    if (m_row < rows)
        setCurrentSilently(m_col, rows);
    emit shapeChanged();
    return true;
}

void StringGrid::setFixedCols(int cols)
{
    // At least one column stays unfixed.
    m_fixedCols = qBound(0, cols, m_colCount - 1);
}

// Opens the model reset that assigned() closes. The lines are moved in, and storage is kept as
// m_storage.
void StringGrid::assign(std::vector<QByteArray> lines, int colCount, int fixedRows, QByteArray storage)
{
    beginResetModel();
    m_lines = std::move(lines);
    assigned(colCount, fixedRows, std::move(storage));
}

void StringGrid::refill(const std::function<void(std::vector<QByteArray> &lines)> &fill, int colCount,
                        int fixedRows, QByteArray storage)
{
    beginResetModel();
    m_lines.clear();
    // fill runs inside the model reset and gets an empty vector.
    fill(m_lines);
    assigned(colCount, fixedRows, std::move(storage));
}

void StringGrid::assigned(int colCount, int fixedRows, QByteArray storage)
{
    rowsChanged();
    m_storage = std::move(storage);
    m_unreadFile.clear();
    // An empty load still gives the grid its one row.
    if (m_lines.empty())
        m_lines.resize(1);
    m_memo.assign(m_lines.size(), 0);
    m_colCount = qMax(1, colCount);
    // A fixedRows value that would leave no row below it falls back to 0; a negative one becomes
    // 0.
    m_fixedRows = fixedRows < RowCount() ? qMax(0, fixedRows) : 0;
    m_fixedCols = 0;
    if (m_colWidths.size() > size_t(m_colCount))
        m_colWidths.resize(size_t(m_colCount));
    endResetModel();
    // Keeps the current cell inside the new shape and below the fixed rows.
    setCurrentSilently(qMin(m_col, m_colCount - 1), qBound(m_fixedRows, m_row, RowCount() - 1));
    if (m_topRow >= RowCount())
        setTopRow(m_fixedRows);
    emit shapeChanged();
    emit colWidthsChanged();
}

int StringGrid::ColWidths(int col) const
{
    // -2, which marks the default, and anything below -1 give the default width; -1 is answered as
    // stored.
    if (col >= 0 && size_t(col) < m_colWidths.size() && m_colWidths[size_t(col)] >= -1)
        return m_colWidths[size_t(col)];
    return m_defaultColWidth;
}

void StringGrid::setColWidths(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    // Columns added to the vector only to reach this one are marked -2, meaning default.
    if (m_colWidths.size() <= size_t(col))
        m_colWidths.resize(size_t(col) + 1, -2); // -2: default width
    if (m_colWidths[size_t(col)] == width)
        return;
    m_colWidths[size_t(col)] = width;
    emit colWidthsChanged();
}

void StringGrid::setAllColWidths(const std::vector<int> &widths)
{
    const size_t n = std::min(widths.size(), size_t(m_colCount));
    if (m_colWidths.size() < n)
        m_colWidths.resize(n, -2);
    bool changed = false;
    for (size_t c = 0; c < n; ++c) {
        // A width equal to the default stays the default, as setColWidths leaves it.
        if (m_colWidths[c] == widths[c] || (m_colWidths[c] == -2 && widths[c] == m_defaultColWidth))
            continue;
        m_colWidths[c] = widths[c];
        changed = true;
    }
    if (changed)
        emit colWidthsChanged();
}

void StringGrid::setDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    // Dropping every stored width puts all columns on the new default.
    m_colWidths.clear();
    emit colWidthsChanged();
}

void StringGrid::setDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    emit shapeChanged();
}

void StringGrid::setCurrentSilently(int col, int row)
{
    // No signal when the cell does not move.
    if (col == m_col && row == m_row)
        return;
    m_col = col;
    m_row = row;
    emit currentCellChanged(col, row);
}

void StringGrid::selectCell(int col, int row)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    // OnSelectCell runs before the selection and current cell change; OnClick runs after.
    if (OnSelectCell)
        OnSelectCell(col, row);
    m_selection = QRect(QPoint(col, row), QPoint(col, row));
    setCurrentSilently(col, row);
    if (OnClick)
        OnClick();
}

void StringGrid::setSelection(const QRect &cells)
{
    m_selection = cells;
    // The current cell becomes the bottom-right corner of the selection, clamped into the grid.
    setCurrentSilently(qBound(0, cells.right(), m_colCount - 1), qBound(0, cells.bottom(), RowCount() - 1));
}

void StringGrid::setTopRow(int row)
{
    // Clamped to the rows from the first non-fixed row to the last one. A grid with no row below
    // the fixed rows stays at m_fixedRows.
    row = qBound(m_fixedRows, row, qMax(m_fixedRows, RowCount() - 1));
    if (row == m_topRow)
        return;
    m_topRow = row;
    emit topRowChanged(row);
}

void StringGrid::setOptions(Options options)
{
    // Row selection turns off goAlwaysShowEditor before the comparison, so the two are never on
    // together.
    if (options.testFlag(goRowSelect))
        options.setFlag(goAlwaysShowEditor, false);
    if (options == m_options)
        return;
    m_options = options;
    emit optionsChanged();
}

void StringGrid::setOption(Option o, bool on)
{
    Options opts = m_options;
    opts.setFlag(o, on);
    setOptions(opts);
}

int StringGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : viewRows();
}

int StringGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_colCount;
}

QVariant StringGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cells(index.column(), gridRow(index));
}

bool StringGrid::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCells(index.column(), gridRow(index), value.toString());
    return true;
}

QVariant StringGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Header text comes from grid row 0 when there is a fixed row. Vertical sections are numbered
    // by grid row: with one fixed row, section 0 reads "1".
    if (orientation == Qt::Horizontal)
        return m_fixedRows > 0 ? Cells(section, 0) : QString();
    return QString::number(section + m_fixedRows);
}

Qt::ItemFlags StringGrid::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Cells are editable only while goEditing is set.
    if (index.isValid() && m_options.testFlag(goEditing))
        f |= Qt::ItemIsEditable;
    return f;
}
