#pragma once

#include "ControlCheck.h"
#include "InPlaceEdit.h"
#include "RemarkEditor.h"

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

#include <map>

class Form1;
class StringGrid;

// The window side of the changes made directly in the tables: the sort items of the tables'
// popup menus, the in-place editor opened with the middle button, the remark box of the status
// line, the verification date editor and the control-check date. It owns the select-cell and
// click events of the instrument grids and of the parameter column.
class TableEditController : public QObject
{
    Q_OBJECT

public:
    explicit TableEditController(Form1 &form);

    // Ends any in-place edit still open and writes its table now. Whoever is about to read the
    // tables from their files (the tab switch, the shut-down) calls this first.
    void commitPendingEdit();
    // The parameter names were changed since their file was loaded or last written.
    bool parameterNamesChanged() const { return m_edit.parameterChanged(); }

    // Handlers, named after the controls they serve.
    void sortClick(const QString &gridName, const QString &item); // S1_NameClick ... S8_RemarkClick
    void gridMouseDown(const QString &gridName, Qt::MouseButton button, const QPoint &pos);
    void gridSelectCell(const QString &gridName); // SG1SelectCell ... SG8SelectCell
    void gridClick(const QString &gridName);      // SG1Click ... SG8Click
    void SG5CSelectCell();
    void SG5CExit();
    void sButton11Click();
    void sButton10Click();
    void sSpinEdit2Change();
    void sDateEdit3CloseUp();
    // The control-check date picked in the calendar or typed and finished: the check is recorded.
    void controlCheckDone();
    // The sort items are off in read-only mode.
    void updateSortItems();

private:
    // Table file of an instrument grid or of the parameter column ("SG5C"); empty while its
    // object or organisation is not open.
    QString tableFile(const QString &gridName) const;
    QString tabCaption(const char *tab) const;
    int pageIndex(const char *tab) const;
    bool onPageOf(const QString &gridName) const;
    void closeEditor(const QString &gridName);
    void openEditor(const QString &gridName, int col, int row);

    Form1 &m_form;
    RegistryFiles m_numbers;
    InPlaceEdit m_edit;
    RemarkEditor m_remarks;
    ControlCheck m_check;
    QHash<QString, QPersistentModelIndex> m_editorAt;
    // The last move announced by a grid's select-cell event and whether its current cell moved.
    struct CellMove
    {
        QPoint target{-1, -1};
        bool moved = false;
    };
    std::map<QString, CellMove> m_moves; // filled once; the grids' handlers keep pointers into it
};
