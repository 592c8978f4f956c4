#pragma once

#include "InstrumentRow.h"

#include <QString>

class StringGrid;
struct Session;

// The control check ("КП") of a working manometer installed on an object: when the user picks
// the check's date, the matching control manometer is looked up in the base's list of control
// manometers (the object "Контрольные манометры") and the check is appended to the manometer's
// remark: "КП вып: <date> (<type>, №<factory number>, Шкала <range>, Кл. <class>) ".
class ControlCheck
{
public:
    explicit ControlCheck(const Session &session);

    // The control manometers are kept for measuring ranges: a working manometer is checked
    // against the control manometer whose row holds its technical characteristic (the range).
    static constexpr int KeyCol = ColTechAttr;   // of the working manometer
    static constexpr int ScaleCol = ColTechAttr; // of the control manometer
    static constexpr int ClassCol = ColKlass;    // of the control manometer

    // The list's table in the data folder, "контрольные манометры.dat" in any letter case;
    // empty when there is none.
    QString listFile() const;

    // The calendar of the check date closed with a date picked (dateText as the box shows it).
    // objectGrid: the open object's table, whose current row is the manometer; objectName: the
    // caption of the objects tab; listGrid: the hidden grid that receives the list; remarkBox:
    // the status line's remark box, which supplies the start of the new remark.
    void checkDone(StringGrid &objectGrid, const QString &objectName, bool objectsTabActive, StringGrid &listGrid,
                   QString &remarkBox, const QString &dateText);

private:
    const Session &m_session;
};
