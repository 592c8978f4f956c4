#pragma once

#include "TestSupport.h"

#include "StringGrid.h"

#include <QString>
#include <QStringList>

#include <ostream>

// A selected base with a metrology list loaded into a grid, and readers for everything an
// editing command may touch: the table file, the registries, the catalogues and the journal.
// Rows are written with "|" between the cells.
class ListFixture
{
public:
    // rows: the data rows; the empty last row is added.
    explicit ListFixture(const QStringList &rows, const QString &caption = QStringLiteral("Приборы КИП и А СКЛАД"));

    static QString header();
    static QString tabbed(const QString &pipes);
    static QString piped(const QString &tabs);

    // Rows 1 .. RowCount-1 of the grid, "|" between the cells.
    QStringList gridRows() const;
    // The bytes the table file must hold for these data rows (header and empty last row added).
    static QByteArray tableBytes(const QStringList &rows);
    QByteArray fileBytes() const { return readBytes(table); }

    QStringList lines(const QString &fileName) const; // a list file of the data folder
    void setLines(const QString &fileName, const QStringList &lines);
    // Journal records after the heading, "|" between the fields.
    QStringList journal() const;
    // What the prompts showed; questions by their caption only.
    QStringList shown() const;

    TempProgram p;
    QString dbf;
    QString table;
    StringGrid grid{14, 2};
};

// The time stamp of every record written under the fake clock.
inline const QString Stamp = QStringLiteral("15.03.2024 10:20:30");

// Readable failures for texts: PrintTo(QString) comes with TestSupport.h.
