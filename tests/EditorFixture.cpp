/*
 * Sets up a base holding one list table loaded into a grid, and converts between the pipe form
 * tests write rows in and the tab-separated form of the files. tableBytes gives every table the
 * tab-joined header, the rows and a trailing empty row. gridRows, journal and shown turn the grid,
 * History.dat and the prompt log back into strings the tests compare.
 */
#include "EditorFixture.h"

#include "Journal.h"
#include "TableFile.h"
#include "TextLines.h"

ListFixture::ListFixture(const QStringList &rows, const QString &caption)
{
    dbf = p.makeBase();
    // All three session directories point at the new base so the code under test reads and writes
    // there.
    p.session.LocDBFDir = dbf;
    p.session.DBFDir = dbf;
    p.session.BaseDir = p.dir() + QStringLiteral("Bases/Test/");
    // Ensures History.dat exists, made from its template, before any test reads the journal.
    Journal(p.session).createFromTemplateIfMissing();
    table = dbf + caption + QStringLiteral(".dat");
    writeBytes(table, tableBytes(rows));
    TableFile::LoadGridFromFile(table, grid);
}

QString ListFixture::header()
{
    return QStringLiteral("№|Наименование СИ|Тип и марка|Заводской №|Инвентарный №|№ в Гос.реестре|Техническая х-ка|"
                          "Цена деления|Класс|Год вып.|Инт.(мес)|Поверен|Поверка до|Примечание");
}

QString ListFixture::tabbed(const QString &pipes)
{
    return QString(pipes).replace(QLatin1Char('|'), QLatin1Char('\t'));
}

QString ListFixture::piped(const QString &tabs)
{
    return QString(tabs).replace(QLatin1Char('\t'), QLatin1Char('|'));
}

QStringList ListFixture::gridRows() const
{
    QStringList out;
    for (int r = 1; r < grid.RowCount(); ++r)
        out.append(grid.rowCells(r).join(QLatin1Char('|')));
    return out;
}

QByteArray ListFixture::tableBytes(const QStringList &rows)
{
    QStringList lines{tabbed(header())};
    for (const QString &r : rows)
        lines.append(tabbed(r));
    // The empty last row matches the one the program keeps at the end of every table.
    lines.append(EmptyRow);
    return crlfLines(lines);
}

QStringList ListFixture::lines(const QString &fileName) const
{
    return fileLines(dbf + fileName);
}

void ListFixture::setLines(const QString &fileName, const QStringList &lines)
{
    writeBytes(dbf + fileName, crlfLines(lines));
}

QStringList ListFixture::journal() const
{
    QStringList records = fileLines(dbf + QStringLiteral("History.dat"));
    if (!records.isEmpty())
        records.removeFirst();
    for (QString &r : records)
        r = piped(r);
    return records;
}

QStringList ListFixture::shown() const
{
    QStringList out;
    for (const QString &line : p.prompts.log)
        out.append(line.startsWith(QLatin1String("ask: ")) ? line.section(QStringLiteral(" | "), 0, 0) : line);
    return out;
}
