#pragma once

#include "Error.h"
#include "Progress.h"

#include <QString>

class StringGrid;
struct Session;
namespace Xlsx {
class Book;
}

// Tables of the register as Excel workbooks: every cell of the grid as text, header row and
// empty last row included, rows fitted to their wrapped text, printed on A4 landscape one page
// wide with the header row on every page, saved as FileName +
// ".xlsx" and opened for the user.
namespace ExcelExport {

// "A1" address of the cell in row ARow and column ACol (both from 1); columns up to ZZ.
QString ExcelCellRef(int ARow, int ACol);

enum class Layout {
    List,     // metrology lists and organisations
    Objects,  // the print copy of an object, and the whole-base list
    Schedule, // the verification schedule (27 columns)
    None,     // data and lines only
};
// Layout of the whole-base grid by its mode: 14 columns list, 27 schedule, else none.
Layout baseLayout(const StringGrid &grid);

// How a grid is cut: at most 256 columns a worksheet and 65536 rows a workbook.
struct Shape
{
    int sheetsPerBook, books, cols, rows;
};
Shape shapeOf(int colCount, int rowCount);

// The workbook of a grid. Where the grid needs more than one workbook, each further block of
// rows becomes a further worksheet ("name (2)" ...) of the same workbook, so nothing is lost.
// Progress counts the grid's rows.
Error buildBook(const StringGrid &grid, const QString &sheetName, Layout layout, Xlsx::Book *book,
                const Progress &progress = {});

// Builds the workbook, saves it as fileName + ".xlsx" and opens it. An existing file is
// replaced only when the user agrees; otherwise the workbook is shown unsaved. Failures are
// reported to the user.
void exportGrid(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName,
                Layout layout, const Progress &progress = {});
void ExportGridToExcel(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName);
void ExportObjectsToExcel(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName);
void ExportBaseToExcel(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName);

// A menu command: the folder dialog with prompt, the table name checked as a file name, then
// the export into folder/tableName. Progress is first called once the folder is chosen.
void exportToChosenFolder(const Session &session, const StringGrid &grid, const QString &prompt,
                          const QString &tableName, const QString &sheetName, Layout layout,
                          const Progress &progress = {});

} // namespace ExcelExport
