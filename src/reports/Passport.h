#pragma once

#include "Error.h"
#include "XlsxTemplate.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class StringGrid;
struct Session;

// The passport of an instrument: a one-sheet workbook made from the program's template
// "ExportPas.lst", its places filled from the instrument's row of the whole-base view.
namespace Passport {

// Template in the program's own data folder, never in a base.
QString templatePath(const Session &session);
// The printed copy beside the program, replaced by every print.
QString printCopyPath(const Session &session);

// A row of the whole-base view is an instrument when its type and make is filled and is not
// the column title of a copied table header.
bool isInstrument(const StringGrid &grid, int row);

// The cells of the passport in the order they are written; the number's cell only when a
// number was typed.
std::vector<Xlsx::CellText> cells(const QStringList &row, const QString &number, const QString &orgName,
                                  const QString &labName, const QDate &today);

// The filled workbook of a row.
Error build(const Session &session, const QStringList &row, const QString &number, QByteArray *book);

// "Просмотр": the passport opened for the user, not saved beside the program. Nothing happens
// for a row that is no instrument.
void view(const Session &session, const StringGrid &grid, int row, const QString &number);
// "Печать": the passport saved as "PassPrint.xlsx" beside the program and sent to the printer.
void print(const Session &session, const StringGrid &grid, int row, const QString &number);

} // namespace Passport
