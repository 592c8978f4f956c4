#include "StateSummary.h"

#include "Dates.h"
#include "FileNameCheck.h"
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>

#include <utility>

namespace StateSummary {

Counts operator+(const Counts &a, const Counts &b)
{
    return {a.good + b.good, a.expiring + b.expiring, a.finished + b.finished, a.without + b.without};
}

Counts countTable(const StringGrid &grid, const QDate &today, int warnDays)
{
    Counts n = VerificationState::CountVerificationStates(grid, today, warnDays);
    // The last row of a table never counts as good, whatever its end date.
    const int last = grid.RowCount() - 1;
    if (last >= 1) {
        if (const auto d = Dates::parse(grid.cellBytes(ColD2, last)))
            n.good -= VerificationState::classify(*d, today, warnDays).good ? 1 : 0;
    }
    return n;
}

namespace {

// Holds back the grid's events while tables are loaded into it: an open in-place edit is ended
// before the walk, so the only effect left would be a select-cell call for every loaded cell.
class QuietGrid
{
public:
    explicit QuietGrid(StringGrid &grid)
        : m_grid(grid)
        , m_select(std::exchange(grid.OnSelectCell, nullptr))
        , m_click(std::exchange(grid.OnClick, nullptr))
    {
    }
    ~QuietGrid()
    {
        m_grid.OnSelectCell = std::move(m_select);
        m_grid.OnClick = std::move(m_click);
    }

private:
    StringGrid &m_grid;
    std::function<void(int, int)> m_select;
    std::function<void()> m_click;
};

} // namespace

Group countList(const QString &listFile, const QString &dataDir, StringGrid &scratch, const QDate &today,
                int warnDays)
{
    Group group;
    QuietGrid quiet(scratch);
    for (const QString &name : TextLines::read(listFile)) {
        if (name.isEmpty())
            continue;
        PlaceCount place;
        place.name = name;
        if (FileNameCheck::checkForm(name)) {
            // A name that is no file name of the data folder is never read outside it.
            place.failure = QStringLiteral("%1: имя не может быть именем файла таблицы").arg(name);
        } else {
            const QString file = dataDir + name + QStringLiteral(".dat");
            place.found = TableFile::LoadTableIfExists(file, scratch, &place.failure);
            if (place.found) {
                group.lastLoaded = file;
                place.counts = countTable(scratch, today, warnDays);
                group.total = group.total + place.counts;
            }
        }
        if (place.failure)
            group.failures.append(*place.failure);
        group.places.append(place);
    }
    return group;
}

} // namespace StateSummary
