#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A new workbook made from a template workbook: the template's package is copied and texts are
// written into cells of its first worksheet, each cell keeping the format the template gives it.
namespace Xlsx {

struct CellText
{
    int row; // from 1, as spreadsheet programs count
    int col; // from 1
    QString text;
};

// "A1" style address of a cell (row and column from 1).
QString cellAddress(int row, int col);

Error fillFromTemplate(const QByteArray &templateBook, const std::vector<CellText> &cells, QByteArray *book);

} // namespace Xlsx
