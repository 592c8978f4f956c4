/*
 * Records a control check on the open object's current manometer. checkDone first handles the
 * cases where no check applies (the list object itself, another tab active, nothing open, not a
 * manometer), and in those it only writes the object's table. Otherwise it loads the file found by
 * listFile into the hidden grid and finds the row holding the manometer's range key. It then
 * appends the check text to the remark and writes the table, putting the remark cell and the box
 * back when that write fails.
 */
#include "ControlCheck.h"

#include "Cp1251.h"
#include "Places.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QDir>

namespace {

const QString ListName = QStringLiteral("контрольные манометры");

} // namespace

ControlCheck::ControlCheck(const Session &session)
    : m_session(session)
{
}

QString ControlCheck::listFile() const
{
    // ListName is lower case, so comparing each entry's lowered name finds the file in any letter
    // case; the first match in the listing wins.
    const QString wanted = ListName + QStringLiteral(".dat");
    const QDir dir(m_session.DBFDir);
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (name.toLower() == wanted)
            return dir.filePath(name);
    }
    return {};
}

void ControlCheck::checkDone(StringGrid &objectGrid, const QString &objectName, bool objectsTabActive,
                             StringGrid &listGrid, QString &remarkBox, const QString &dateText)
{
    Prompts &prompts = m_session.prompts();
    const bool noObjectOpen = objectName == noneOpenCaption(Place::Object);
    // Writes the object's table to its file. With nothing open, or in read-only mode, it writes
    // nothing and still returns true, so false means only that a write failed.
    auto saveObject = [&] {
        if (noObjectOpen || m_session.readOnly())
            return true;
        const QString file = m_session.DBFDir + objectName + QStringLiteral(".dat");
        if (Error e = TableFile::SaveGridToFile(file, objectGrid)) {
            prompts.showError(*e);
            return false;
        }
        return true;
    };
    if (objectName.toLower() == ListName || !objectsTabActive || noObjectOpen) {
        saveObject();
        return;
    }

    const int row = objectGrid.Row();
    // The hidden grid is emptied before any of the outcomes below, so a check that stops early
    // never leaves an earlier list in it.
    for (int c = 0; c < listGrid.ColCount(); ++c)
        listGrid.clearCol(c);
    if (objectGrid.Cells(ColName, row).toLower() != QStringLiteral("манометр")) {
        prompts.showMessage(QStringLiteral("Не манометр!"));
        saveObject();
        return;
    }
    const QString list = listFile();
    // Unlike the other early stops, this one does not write the object's table.
    if (list.isEmpty()) {
        prompts.showMessage(QStringLiteral("Список контрольных манометров не создан.\r\n"
                                           "Создайте список контрольных манометров как ОБЪЕКТ "
                                           "\"Контрольные манометры\".\r\n"
                                           "Переместите в созданный список манометры нужных пределов измерений."));
        return;
    }
    if (Error e = TableFile::LoadGridFromFile(list, listGrid)) {
        prompts.showError(*e);
        return;
    }
    listGrid.clearCol(0);
    listGrid.setCells(ColRemark, 0, QStringLiteral("Примечание"));

    // An empty key or "-" names no range and matches nothing, not even an empty cell.
    const QString key = objectGrid.Cells(KeyCol, row).toLower();
    int found = -1;
    if (!key.isEmpty() && key != QLatin1String("-")) {
        // Row 0 is skipped, and every column of a row is compared without regard to letter case;
        // the first row with a match is taken.
        for (int r = 1; r < listGrid.RowCount() && found < 0; ++r) {
            for (int c = 0; c < listGrid.ColCount(); ++c) {
                if (listGrid.Cells(c, r).toLower() == key) {
                    found = r;
                    break;
                }
            }
        }
    }
    if (found < 0) {
        prompts.showMessage(QStringLiteral("Не найден контрольный манометр"));
        saveObject();
        return;
    }
    const QString remark = objectGrid.Cells(ColRemark, row);
    // A non-empty remark cell wins over the box. For example, remark "ok " with model M and number
    // 7 gives "ok КП вып: <date> (M, №7, Шкала …".
    const QString start = remark.isEmpty() ? remarkBox : remark;
    const QString checked = start + QStringLiteral("КП вып: ") + dateText + QStringLiteral(" (")
        + listGrid.Cells(ColModel, found) + QStringLiteral(", №") + listGrid.Cells(ColFaqN, found)
        + QStringLiteral(", Шкала ") + listGrid.Cells(ScaleCol, found) + QStringLiteral(", Кл. ")
        + listGrid.Cells(ClassCol, found) + QStringLiteral(") ");
    // The box keeps a text the table cannot hold, for the user to correct.
    if (Error e = Cp1251::checkStorable(checked)) {
        prompts.showError(*e);
        return;
    }
    const QString boxBefore = remarkBox;
    remarkBox = start;
    objectGrid.setCells(ColRemark, row, checked);
    // A check the table could not take is not shown as done.
    if (!saveObject()) {
        objectGrid.setCells(ColRemark, row, remark);
        remarkBox = boxBefore;
    }
}
