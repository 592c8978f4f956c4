/*
 * Writes a register grid into an .xlsx workbook and then saves or shows it. buildBook cuts the
 * grid into sheets of at most 256 columns and 65536 rows, all in one Xlsx::Book. It checks every
 * sheet name before adding anything, registers each cell format once, then fills the sheets while
 * reporting rows to the progress callback. exportGrid adds one more progress step for building the
 * package bytes and asks before replacing an existing file. The export functions only choose the
 * Layout, whose widths, fonts and wrapping reach column N, or AA for the schedule.
 */
#include "ExcelExport.h"

#include "Documents.h"
#include "ExportFiles.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "XlsxBook.h"

#include <QDir>
#include <QFileInfo>

namespace ExcelExport {
namespace {

constexpr int MaxSheetCols = 256;
constexpr int MaxBookRows = 65536;

// Column widths of a layout: first column, last column (from 0), width.
struct Width
{
    int first, last;
    double width;
};

// Ranges are 0-based columns. The list layout gives A 7 and B–D 36, objects give A 30 and B–D 36,
// and the schedule gives A–D 36. All three then share E to N, and the schedule adds O 17 and P to
// AA 8. None gets no widths.
std::vector<Width> widthsOf(Layout layout)
{
    std::vector<Width> w;
    switch (layout) {
    case Layout::List:
        w = {{0, 0, 7}, {1, 3, 36}};
        break;
    case Layout::Objects:
        w = {{0, 0, 30}, {1, 3, 36}};
        break;
    case Layout::Schedule:
        w = {{0, 3, 36}};
        break;
    case Layout::None:
        return {};
    }
    const Width common[] = {{4, 4, 20}, {5, 5, 18}, {6, 6, 30}, {7, 7, 14}, {8, 8, 10},
                            {9, 9, 14}, {10, 10, 10}, {11, 11, 18}, {12, 12, 18}, {13, 13, 30}};
    w.insert(w.end(), std::begin(common), std::end(common));
    if (layout == Layout::Schedule) {
        w.push_back({14, 14, 17});
        w.push_back({15, 26, 8});
    }
    return w;
}

// Last column the layout's formats reach: N, or AA for the schedule.
int layoutLastCol(Layout layout)
{
    return layout == Layout::Schedule ? 26 : 13;
}

// First column that wraps its text: B in the list layout, A in the others.
int wrapFirstCol(Layout layout)
{
    return layout == Layout::List ? 1 : 0;
}

// The format of a cell: the layout's font, alignment and wrapping for its column, bold and
// centred in the header row; the data block adds the text format and the lines.
Xlsx::Style styleOf(Layout layout, int row, int col, bool inBlock)
{
    // Only columns up to the layout's last one get the layout font. Among them, data cells of
    // column A keep the default horizontal alignment, while the other columns and the header row
    // are centred. Cells in the data block are also text-formatted and bordered, whatever the
    // layout.
    Xlsx::Style s;
    if (layout != Layout::None && col <= layoutLastCol(layout)) {
        s.fontName = QStringLiteral("Times New Roman");
        s.fontSize = 18;
        s.vAlign = Xlsx::VAlign::Center;
        s.wrap = col >= wrapFirstCol(layout);
        if (col >= 1 || row == 0)
            s.hAlign = Xlsx::HAlign::Center;
        if (row == 0)
            s.bold = true;
    }
    if (inBlock) {
        s.textFormat = true;
        s.border = true;
    }
    return s;
}

QString sheetNameOf(const QString &sheetName, int index)
{
    // The first sheet takes the name as given, and index 2 becomes "name (3)".
    return index == 0 ? sheetName : sheetName + QStringLiteral(" (%1)").arg(index + 1);
}

} // namespace

QString ExcelCellRef(int ARow, int ACol)
{
    // Columns are 1-based, and '@' + n gives the nth capital letter. A remainder of 0 is taken as
    // Z of the previous group: 26 gives q 0 and m 26, "Z"; 27 gives "AA"; 52 gives "AZ"; 53 gives
    // "BA". Two letters are the most it builds.
    int q = ACol / 26;
    int m = ACol % 26;
    if (m == 0) {
        q -= 1;
        m = 26;
    }
    QString letters;
    if (q == 0)
        letters = QChar(u'@' + ACol);
    else if (q == 1)
        letters = QStringLiteral("A") + QChar(u'@' + m);
    else
        letters = QString(QChar(u'@' + q)) + QChar(u'@' + m);
    return letters + QString::number(ARow);
}

Layout baseLayout(const StringGrid &grid)
{
    // Only the column count picks the layout: 14 for objects and 27 for the schedule. A grid of
    // any other width is exported without layout formats.
    if (grid.ColCount() == 14)
        return Layout::Objects;
    if (grid.ColCount() == 27)
        return Layout::Schedule;
    return Layout::None;
}

Shape shapeOf(int colCount, int rowCount)
{
    // Both counts are split into chunks, rounded up, and the sizes are capped. For example, 300
    // columns and 70000 rows give 2 and 2 chunks, with sizes 256 and 65536.
    const auto ceilDiv = [](int a, int b) { return a / b + (a % b ? 1 : 0); };
    return {ceilDiv(colCount, MaxSheetCols), ceilDiv(rowCount, MaxBookRows), std::min(colCount, MaxSheetCols),
            std::min(rowCount, MaxBookRows)};
}

Error buildBook(const StringGrid &grid, const QString &sheetName, Layout layout, Xlsx::Book *book,
                const Progress &progress)
{
    const Shape shape = shapeOf(grid.ColCount(), grid.RowCount());
    // An empty grid still yields one sheet, since its chunk counts are 0.
    const int books = std::max(1, shape.books);
    const int sheets = std::max(1, shape.sheetsPerBook);
    // A name that fails refuses the export before the book gets any sheet or style.
    for (int i = 0; i < books * sheets; ++i) {
        if (Error e = Xlsx::Book::checkSheetName(sheetNameOf(sheetName, i)))
            return e;
    }

    const int lastStyledCol = layout == Layout::None ? -1 : layoutLastCol(layout);
    // Formats by (header row or not, column, in the data block or not); computed once.
    std::vector<int> blockStyles[2], freeStyles[2];
    // Style ids are registered for every sheet column and every styled layout column, in header
    // and data variants, inside and outside the data block. setCell and setColumns then only pick
    // an id.
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < std::max(shape.cols, lastStyledCol + 1); ++c) {
            blockStyles[h].push_back(book->addStyle(styleOf(layout, h == 0 ? 0 : 1, c, true)));
            freeStyles[h].push_back(book->addStyle(styleOf(layout, h == 0 ? 0 : 1, c, false)));
        }
    }

    int index = 0;
    // The outer loop walks row chunks and the inner one column chunks, with index running across
    // both. So 2 row chunks of 2 column chunks become sheets named name, name (2), name (3) and
    // name (4). Row 0 of every sheet takes the header formats.
    for (int b = 0; b < books; ++b) {
        const int firstRow = b * MaxBookRows;
        const int rows = std::min(MaxBookRows, grid.RowCount() - firstRow);
        for (int s = 0; s < sheets; ++s, ++index) {
            const int firstCol = s * MaxSheetCols;
            const int cols = std::min(MaxSheetCols, grid.ColCount() - firstCol);
            Xlsx::Sheet &sheet = book->addSheet(sheetNameOf(sheetName, index));
            // Printed on A4 across, one page wide, the header row on top of every page.
            sheet.setLandscape(true);
            sheet.setPaperA4(true);
            sheet.setFitToPages(1, 0);
            sheet.setRepeatedRows(0, 0);
            // The layout's rows fit their wrapped text.
            if (layout != Layout::None)
                sheet.autoFitRows(0, rows - 1);
            for (const Width &w : widthsOf(layout)) {
                for (int c = w.first; c <= w.last; ++c)
                    sheet.setColumns(c, c, w.width, freeStyles[1][size_t(c)]);
            }
            // Row 1 of the sheet is a header row: bold and centred beyond the data as well.
            for (int c = cols; c <= lastStyledCol; ++c)
                sheet.setCell(0, c, QString(), freeStyles[0][size_t(c)]);
            // Cells past the end of a short row are written empty, so every cell of the block
            // carries its format.
            for (int r = 0; r < rows; ++r) {
                const int h = r == 0 ? 0 : 1;
                const QStringList cells = grid.rowCells(firstRow + r);
                for (int c = 0; c < cols; ++c) {
                    const int gc = firstCol + c;
                    sheet.setCell(r, c, gc < cells.size() ? cells[gc] : QString(), blockStyles[h][size_t(c)]);
                }
                // Only the last column chunk reports, so each grid row advances the progress once,
                // counted out of RowCount.
                if (s == sheets - 1)
                    report(progress, firstRow + r + 1, grid.RowCount());
            }
        }
    }
    return std::nullopt;
}

void exportGrid(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName,
                Layout layout, const Progress &progress)
{
    Prompts &prompts = session.prompts();
    Xlsx::Book book;
    QByteArray bytes;
    // The rows, then the writing of the package as one more step.
    const int steps = grid.RowCount() + 1;
    report(progress, 0, steps);
    // buildBook's callback is rebased onto steps, so its rows and the package build share one
    // progress scale.
    Error e = buildBook(grid, sheetName, layout, &book, [&](int done, int) { return report(progress, done, steps); });
    if (!e)
        e = whileReporting(progress, steps, [&book, &bytes] { return book.build(&bytes); });
    // The progress is completed before any error is shown, so a failed export does not leave it
    // part-way.
    report(progress, steps, steps);
    if (e) {
        prompts.showError(*e);
        return;
    }
    const QString path = fileName + QStringLiteral(".xlsx");
    // An existing file is replaced only on an explicit Yes. Any other answer shows the workbook
    // under the file's base name without writing it.
    if (QFileInfo::exists(path)) {
        const auto answer = prompts.ask(QStringLiteral("Вопрос программы?"),
                                        QStringLiteral("Файл ") + QDir::toNativeSeparators(path)
                                            + QStringLiteral(" уже существует.\r\nЗаменить его?"),
                                        Prompts::Yes | Prompts::No, Prompts::Icon::Question);
        if (answer != Prompts::Yes) {
            // The workbook stays open without being saved, as when replacing was declined.
            ExportFiles::showDocument(session, bytes, QFileInfo(path).completeBaseName(), QStringLiteral(".xlsx"));
            return;
        }
    }
    ExportFiles::saveAndOpen(session, bytes, path);
}

void ExportGridToExcel(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName)
{
    exportGrid(session, grid, sheetName, fileName, Layout::List);
}

void ExportObjectsToExcel(const Session &session, const StringGrid &grid, const QString &sheetName,
                          const QString &fileName)
{
    exportGrid(session, grid, sheetName, fileName, Layout::Objects);
}

void ExportBaseToExcel(const Session &session, const StringGrid &grid, const QString &sheetName, const QString &fileName)
{
    exportGrid(session, grid, sheetName, fileName, baseLayout(grid));
}

void exportToChosenFolder(const Session &session, const StringGrid &grid, const QString &prompt,
                          const QString &tableName, const QString &sheetName, Layout layout,
                          const Progress &progress)
{
    const QString folder = ExportFiles::chooseFolder(session, prompt);
    // An empty folder from the chooser ends the export with nothing said. A table name that
    // ExportFiles refuses is shown as a message.
    if (folder.isEmpty())
        return;
    if (Error e = ExportFiles::checkTableFileName(tableName)) {
        session.prompts().showMessage(*e);
        return;
    }
    // A folder without a trailing slash gets one, so "/out" and "/out/" both lead to
    // /out/<table>.xlsx.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    exportGrid(session, grid, sheetName, base + tableName, layout, progress);
}

} // namespace ExcelExport
