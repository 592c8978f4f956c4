#include "TableFile.h"

#include "SaveFile.h"
#include "StringGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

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

Error SaveGridToFile(const QString &fileName, const StringGrid &grid)
{
    return SaveFile::write(fileName, encode(grid));
}

Error loadGridFromBytes(const QByteArray &bytes, StringGrid &grid)
{
    std::vector<QByteArray> lines;
    int maxTabs = 0;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *next = nl ? nl + 1 : end;
        const char *stop = nl ? nl : end;
        if (stop > p && stop[-1] == '\r')
            --stop;
        int tabs = 0;
        for (const char *t = p; (t = static_cast<const char *>(std::memchr(t, '\t', size_t(stop - t)))); ++t)
            ++tabs;
        maxTabs = std::max(maxTabs, tabs);
        lines.emplace_back(p, stop - p);
        p = next;
    }
    if (lines.empty()) {
        grid.assign({QByteArray()}, 1, 0);
        return QStringLiteral("Файл пуст");
    }
    if (lines.size() < 2) {
        // A header alone leaves no room for the fixed row.
        grid.assign({QByteArray()}, 1, 0);
        return QStringLiteral("В файле нет строк таблицы под заголовком");
    }
    const int rows = int(lines.size());
    std::vector<int> cellsPerLine;
    if (grid.OnSelectCell || grid.OnClick) {
        cellsPerLine.reserve(lines.size());
        for (const QByteArray &l : lines)
            cellsPerLine.push_back(int(std::count(l.cbegin(), l.cend(), '\t')) + 1);
    }
    grid.assign(std::move(lines), maxTabs + 1, 1);
    // The load walks the current cell over every cell it fills, firing the grid's events as a
    // user's moves would; handlers rely on this (an open in-place edit gets saved).
    if (!cellsPerLine.empty()) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cellsPerLine[size_t(r)]; ++c) {
                if (grid.OnSelectCell)
                    grid.OnSelectCell(c, r);
                if (grid.OnClick)
                    grid.OnClick();
            }
        }
    }
    return std::nullopt;
}

Error LoadGridFromFile(const QString &fileName, StringGrid &grid)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        grid.assign({QByteArray()}, 1, 0);
        return QStringLiteral("Не удалось открыть файл %1: %2")
            .arg(QDir::toNativeSeparators(fileName), file.errorString());
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (Error e = loadGridFromBytes(bytes, grid))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), *e);
    return std::nullopt;
}

bool LoadTableIfExists(const QString &fileName, StringGrid &grid)
{
    if (!QFileInfo::exists(fileName))
        return false;
    if (LoadGridFromFile(fileName, grid))
        return false;
    grid.setCells(13, 0, QStringLiteral("Примечание"));
    return true;
}

void DeleteGridRow(StringGrid &grid, int row)
{
    grid.deleteRow(row);
}

} // namespace TableFile
