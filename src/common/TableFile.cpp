#include "TableFile.h"

#include "FastScan.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace TableFile {

QByteArray encode(const StringGrid &grid)
{
    const int cols = grid.ColCount();
    qsizetype size = 0;
    for (int r = 0; r < grid.RowCount(); ++r)
        size += grid.rawLine(r).size() + cols + 1;
    QByteArray out;
    out.reserve(size);
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QByteArray &line = grid.rawLine(r);
        // A stored line may hold fewer cells than the grid has columns: pad with TABs.
        const int tabs = int(std::count(line.cbegin(), line.cend(), '\t'));
        out.append(line);
        if (tabs < cols - 1)
            out.append(QByteArray(cols - 1 - tabs, '\t'));
        out.append("\r\n", 2);
    }
    return out;
}

Error refuseUnread(const StringGrid &grid)
{
    if (grid.unreadFile().isEmpty())
        return std::nullopt;
    return QStringLiteral("Таблица не изменена: файл %1 не удалось прочитать, и программа не записывает его, "
                          "чтобы не потерять его содержимое.")
        .arg(QDir::toNativeSeparators(grid.unreadFile()));
}

Error SaveGridToFile(const QString &fileName, const StringGrid &grid)
{
    if (Error e = refuseUnread(grid))
        return e;
    return SaveFile::write(fileName, encode(grid));
}

void leaveUnread(StringGrid &grid, const QString &fileName)
{
    grid.assign({QByteArray()}, 1, 0);
    grid.setUnreadFile(fileName);
}

namespace {

struct Split
{
    std::vector<QByteArray> lines; // views into the loaded bytes
    int maxTabs = 0;
    qsizetype crs = 0;       // CRs taken off line ends
    qsizetype allCrs = -1;   // CRs anywhere in the bytes, when the pass counted them
};

void addLine(Split &out, const char *begin, const char *end)
{
    if (end > begin && end[-1] == '\r') {
        --end;
        ++out.crs;
    }
    out.lines.push_back(QByteArray::fromRawData(begin, end - begin));
}

// Every CR, LF or CR LF ends a line: files whose lines end with a CR alone are read as lines.
Split splitAnyEnds(const QByteArray &bytes)
{
    Split out;
    TextLines::forEachLine(bytes, [&](QByteArrayView l) {
        out.lines.push_back(QByteArray::fromRawData(l.data(), l.size()));
        out.maxTabs = std::max(out.maxTabs, int(countByte(l, '\t')));
    });
    return out;
}

// Splits the buffer into lines and finds the most TABs of a line in one pass.
Split splitScalar(const QByteArray &bytes)
{
    Split out;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    const char *lineStart = p;
    int tabs = 0;
    for (; p < end; ++p) {
        if (*p == '\t') {
            ++tabs;
        } else if (*p == '\n') {
            addLine(out, lineStart, p);
            out.maxTabs = std::max(out.maxTabs, tabs);
            tabs = 0;
            lineStart = p + 1;
        }
    }
    if (lineStart < end) {
        addLine(out, lineStart, end);
        out.maxTabs = std::max(out.maxTabs, tabs);
    }
    return out;
}

#if defined(__x86_64__)
// The same, 32 bytes at a time: a table of 20 000 rows loads in a few times the time of reading it.
FAST_SCAN_BEGIN
Split splitAvx2(const QByteArray &bytes)
{
    Split out;
    out.lines.reserve(size_t(bytes.size() / 64));
    const char *base = bytes.constData();
    const size_t n = size_t(bytes.size());
    const __m256i nl = _mm256_set1_epi8('\n');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i cr = _mm256_set1_epi8('\r');
    size_t lineStart = 0;
    int tabs = 0;
    qsizetype crs = 0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + i));
        unsigned tabMask = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, tab)));
        unsigned nlMask = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, nl)));
        crs += __builtin_popcount(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr))));
        while (nlMask) {
            const int bit = __builtin_ctz(nlMask);
            const unsigned below = bit == 31 ? 0x7fffffffu : (1u << bit) - 1;
            tabs += __builtin_popcount(tabMask & below);
            tabMask &= ~below;
            addLine(out, base + lineStart, base + i + size_t(bit));
            out.maxTabs = std::max(out.maxTabs, tabs);
            tabs = 0;
            lineStart = i + size_t(bit) + 1;
            nlMask &= nlMask - 1;
        }
        tabs += __builtin_popcount(tabMask);
    }
    // The tail and the last line without a line feed go the plain way.
    // The scalar pass starts over at the beginning of the unfinished line.
    const Split rest = splitScalar(QByteArray::fromRawData(base + lineStart, qsizetype(n - lineStart)));
    out.lines.insert(out.lines.end(), rest.lines.begin(), rest.lines.end());
    out.maxTabs = std::max(out.maxTabs, rest.maxTabs);
    out.crs += rest.crs;
    out.allCrs = crs + std::count(base + i, base + n, '\r');
    return out;
}
FAST_SCAN_END
#endif

Split split(const QByteArray &bytes)
{
    Split out;
#if defined(__x86_64__)
    out = FastScan::enabled() ? splitAvx2(bytes) : splitScalar(bytes);
#else
    out = splitScalar(bytes);
#endif
    // The fast passes end lines at LF only; a CR that ended no line there ends one of its own.
    const qsizetype allCrs = out.allCrs >= 0 ? out.allCrs : countByte(bytes, '\r');
    if (allCrs != out.crs)
        return splitAnyEnds(bytes);
    return out;
}

// Why lines of this many make no table.
Error shapeError(size_t lines)
{
    if (lines == 0)
        return QStringLiteral("Файл пуст");
    if (lines < 2) // a header alone leaves no room for the fixed row
        return QStringLiteral("В файле нет строк таблицы под заголовком");
    return std::nullopt;
}

} // namespace

Error tableLines(QByteArrayView bytes, std::vector<QByteArrayView> &lines)
{
    const Split parts = split(QByteArray::fromRawData(bytes.data(), bytes.size()));
    lines.clear();
    if (Error e = shapeError(parts.lines.size()))
        return e;
    lines.reserve(parts.lines.size());
    for (const QByteArray &l : parts.lines)
        lines.emplace_back(l);
    return std::nullopt;
}

Error loadGridFromBytes(const QByteArray &bytes, StringGrid &grid)
{
    Split parts = split(bytes);
    if (Error e = shapeError(parts.lines.size())) {
        grid.assign({QByteArray()}, 1, 0);
        return e;
    }
    const int rows = int(parts.lines.size());
    std::vector<int> cellsPerLine;
    if (grid.OnSelectCell || grid.OnClick) {
        cellsPerLine.reserve(parts.lines.size());
        for (const QByteArray &l : parts.lines)
            cellsPerLine.push_back(int(std::count(l.cbegin(), l.cend(), '\t')) + 1);
    }
    grid.assign(std::move(parts.lines), parts.maxTabs + 1, 1, bytes);
    // The load walks the current cell over every cell it fills, firing the grid's events as a
    // user's moves would; handlers rely on this (an open in-place edit gets saved).
    grid.setLoadWalking(true);
    const auto walked = qScopeGuard([&grid] { grid.setLoadWalking(false); });
    for (int r = 0; r < int(cellsPerLine.size()); ++r) {
        for (int c = 0; c < cellsPerLine[size_t(r)]; ++c) {
            if (grid.OnSelectCell)
                grid.OnSelectCell(c, r);
            if (grid.OnClick)
                grid.OnClick();
        }
    }
    // The walk ends on the last line, and so does the current row: for a list its empty last
    // row, which the commands on the current row leave alone until the user picks a row.
    const QPoint last(0, rows - 1);
    grid.setSelection(QRect(last, last));
    return std::nullopt;
}

Error LoadGridFromFile(const QString &fileName, StringGrid &grid)
{
    RegularFile::Contents file = RegularFile::read(fileName);
    if (!file.found) {
        leaveUnread(grid, fileName);
        if (file.failure)
            return file.failure;
        return RegularFile::failure(fileName, "открыть", ENOENT);
    }
    const QByteArray bytes = std::move(file.bytes);
    if (Error e = loadGridFromBytes(bytes, grid)) {
        grid.setUnreadFile(fileName);
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), *e);
    }
    return std::nullopt;
}

bool LoadTableIfExists(const QString &fileName, StringGrid &grid, Error *failure)
{
    if (failure)
        failure->reset();
    // A link or anything else standing at the path is no missing table: the load refuses it.
    struct stat st;
    if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    if (Error e = LoadGridFromFile(fileName, grid)) {
        if (failure)
            *failure = std::move(e);
        return false;
    }
    grid.setCells(13, 0, QStringLiteral("Примечание"));
    return true;
}

void DeleteGridRow(StringGrid &grid, int row)
{
    grid.deleteRow(row);
}

} // namespace TableFile
