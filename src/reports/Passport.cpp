/*
 * Builds the passport workbook of one instrument row from the template file, then shows it or
 * prints it. cells maps columns of the row, together with the organisation, the laboratory and
 * today's date, to fixed sheet positions. build reads the template and lets Xlsx::fillFromTemplate
 * place those cells. view and print differ only in where the result is written and what happens
 * next. Both do nothing unless isInstrument accepts the row, and both show any failure to the
 * user.
 */
#include "Passport.h"

#include "Documents.h"
#include "ExportFiles.h"
#include "InstrumentRow.h"
#include "Prompts.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace Passport {

QString templatePath(const Session &session)
{
    return session.ProgDir + QStringLiteral("DBF/ExportPas.lst");
}

QString printCopyPath(const Session &session)
{
    return session.ProgDir + QStringLiteral("PassPrint.xlsx");
}

bool isInstrument(const StringGrid &grid, int row)
{
    // Negative rows and rows past the end are not instruments.
    if (row < 0 || row >= grid.RowCount())
        return false;
    const QString model = grid.Cells(ColModel, row);
    // The literal is the column title, so a row that repeats it is a copied header and not an
    // instrument.
    return !model.isEmpty() && model != QStringLiteral("Тип и марка");
}

std::vector<Xlsx::CellText> cells(const QStringList &row, const QString &number, const QString &orgName,
                                  const QString &labName, const QDate &today)
{
    // Missing columns read as empty text instead of indexing past the end; a row without the
    // interval column still writes " мес." at row 4, column 20.
    const auto col = [&](int c) { return c < row.size() ? row[c] : QString(); };
    std::vector<Xlsx::CellText> out = {
        {3, 1, QStringLiteral("Номер по государственному реестру СИ:    ") + col(ColGRSI)},
        {4, 1, orgName},
    };
    // Without a typed number, no cell for the number is written.
    if (!number.isEmpty())
        out.push_back({3, 6, QStringLiteral("ПАСПОРТ № ") + number});
    const std::vector<Xlsx::CellText> rest = {
        {4, 6, col(ColName)},
        {3, 20, col(ColYear)},
        {4, 20, col(ColInter) + QStringLiteral(" мес.")},
        {6, 4, col(ColFaqN)},
        {6, 7, col(ColInvN)},
        {6, 10, col(ColModel)},
        {6, 13, col(ColTechAttr)},
        {6, 16, col(ColDelen)},
        {6, 19, QStringLiteral("Класс ") + col(ColKlass)},
        {20, 7, today.toString(QStringLiteral("dd . MM . yyyy")) + QStringLiteral(" года")},
        {18, 4, QStringLiteral("  ") + labName},
    };
    // The number's cell, when present, comes third, ahead of the fixed cells.
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Error build(const Session &session, const QStringList &row, const QString &number, QByteArray *book)
{
    const QString path = templatePath(session);
    const RegularFile::Contents f = RegularFile::read(path);
    if (!f.found) {
        // A template that is absent without a failure of its own gets the standard not-found
        // reason.
        return QStringLiteral("Не удалось открыть шаблон паспорта ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")
            + (f.failure ? *f.failure : SaveFile::reasonOf(ENOENT));
    }
    const QByteArray &templ = f.bytes;
    // The date comes from the session's clock, not read here directly; any fill error is prefixed
    // with the template's path.
    if (Error e = Xlsx::fillFromTemplate(templ, cells(row, number, session.OrgName, session.LabName,
                                                     session.clock().today()),
                                         book))
        return QStringLiteral("Шаблон паспорта ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + *e;
    return std::nullopt;
}

void view(const Session &session, const StringGrid &grid, int row, const QString &number)
{
    if (!isInstrument(grid, row))
        return;
    const QStringList cellsOfRow = grid.rowCells(row);
    QByteArray book;
    if (Error e = build(session, cellsOfRow, number, &book)) {
        session.prompts().showError(*e);
        return;
    }
    // The name is built from the instrument's name column; showDocument passes it through safeStem
    // and picks a fresh path, so earlier views stay.
    ExportFiles::showDocument(session, book, QStringLiteral("Паспорт СИ ") + cellsOfRow.value(ColName),
                             QStringLiteral(".xlsx"));
}

void print(const Session &session, const StringGrid &grid, int row, const QString &number)
{
    if (!isInstrument(grid, row))
        return;
    QByteArray book;
    // A failed build skips the write, and a failed write reaches the same error report below.
    Error e = build(session, grid.rowCells(row), number, &book);
    const QString path = printCopyPath(session);
    if (!e)
        e = SaveFile::write(path, book);
    if (e) {
        session.prompts().showError(*e);
        return;
    }
    // Only a passport that was saved goes to the printer: an older copy must not print instead.
    Documents::print(*session.platform.launcher, *session.platform.printers, session.prompts(), path);
}

} // namespace Passport
