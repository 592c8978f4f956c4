#include "MoveController.h"

#include "FileTransaction.h"
#include "InstrumentRow.h"
#include "ListRows.h"
#include "Journal.h"
#include "MoveTable.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

namespace {

const QString MoveWord = QStringLiteral("Перемещение СИ");

void copyInstrument(const StringGrid &from, int fromRow, StringGrid &to, int toRow)
{
    for (int c = 0; c < InstrumentColumns; ++c)
        to.setCells(c, toRow, from.Cells(c, fromRow));
}

} // namespace

MoveController::MoveController(Session &session, PlaceHost &host)
    : m_session(session)
    , m_host(host)
{
}

bool MoveController::isInstrumentRow(Place p, int row) const
{
    const StringGrid &g = m_host.grid(p);
    if (row < 1 || row >= g.RowCount())
        return false;
    if (p == Place::Object)
        return !g.cellEmpty(ColName, row); // a position that holds an instrument
    return row < g.RowCount() - 1;         // anything but the empty last row
}

bool MoveController::canStart(Place source) const
{
    if (m_session.readOnly() || !m_host.isOpen(source))
        return false;
    return isInstrumentRow(source, m_host.grid(source).Row());
}

void MoveController::enterDropView(Place source)
{
    for (Place r : MoveTable::receivers(source)) {
        StringGrid &g = m_host.grid(r);
        g.setColWidths(ColNo, m_host.viewWidth(r));
        g.setCells(ColNo, 0, QString());
    }
}

bool MoveController::accepts(Place source, Place target, int col, int row) const
{
    if (m_session.readOnly() || !MoveTable::accepts(source, target))
        return false;
    if (!m_host.isOpen(source) || !m_host.isOpen(target))
        return false;
    const StringGrid &g = m_host.grid(target);
    return col >= g.FixedCols() && row >= g.FixedRows() && col < g.ColCount() && row < g.RowCount();
}

MoveController::DropResult MoveController::drop(Place source, Place target, int row)
{
    DropResult result;
    // No drag starts in a run that only reads; a drop that comes all the same changes nothing.
    if (ReadOnlyGuard::refused(m_session))
        return result;
    m_errors.clear();
    // A table that could not be read takes no instrument and gives none.
    for (Place p : {source, target}) {
        if (Error e = TableFile::refuseUnread(m_host.grid(p))) {
            m_session.prompts().showError(*e);
            return result;
        }
    }
    if (target == Place::Object)
        dropOnObject(source, row, result);
    else
        dropOnList(source, target, result);
    report();
    return result;
}

void MoveController::dropOnList(Place source, Place target, DropResult &result)
{
    StringGrid &t = m_host.grid(target);
    StringGrid &s = m_host.grid(source);
    const int dragged = s.Row();
    if (isInstrumentRow(source, dragged) && MoveTable::partners(target).contains(source)) {
        const ListRows::Snapshot targetBefore(t);
        const ListRows::Snapshot sourceBefore(s);
        // The row lands after the last instrument, wherever it was dropped; a new empty last
        // row follows it.
        t.setRowCount(t.RowCount() + 1);
        copyInstrument(s, dragged, t, t.RowCount() - 2);
        if (source == Place::Object) {
            // A position is never removed: it keeps a remark of where its instrument went.
            const QString factoryNumber = s.Cells(ColFaqN, dragged);
            s.clearRow(dragged);
            s.setCells(ColRemark, dragged,
                       MoveTable::movedOutRemark(m_session.StartDateText, factoryNumber, target));
        } else {
            s.deleteRow(dragged);
            // The source leaves its drop view whole: a blank heading would go into its file.
            s.setCells(ColNo, 0, QStringLiteral("№"));
            renumber(source);
        }
        t.setCells(ColNo, 0, QStringLiteral("№"));
        renumber(target);
        if (!saveTogether(target, source, journalChange(source, target, target, t.RowCount() - 2))) {
            targetBefore.restore(t);
            sourceBefore.restore(s);
            return;
        }
        result.moved = true;
        if (source == Place::Object)
            m_host.fitColumns(Place::Object);
    }
    // Every partner is renumbered, fitted, saved and recounted after a drop, not only the two
    // tables of the move (which are saved already when it moved).
    bool targetSaved = result.moved;
    for (Place partner : MoveTable::partners(target)) {
        t.setCells(ColNo, 0, QStringLiteral("№"));
        renumber(target);
        m_host.fitColumns(target);
        if (partner != Place::Object) {
            m_host.grid(partner).setCells(ColNo, 0, QStringLiteral("№"));
            renumber(partner);
            m_host.fitColumns(partner);
        }
        t.setTopRow(t.RowCount() - 2);
        if (!targetSaved) {
            save(target);
            targetSaved = true;
        }
        if (!(result.moved && partner == source))
            save(partner);
        m_host.countStates(target);
        m_host.countStates(partner);
    }
}

void MoveController::dropOnObject(Place source, int position, DropResult &result)
{
    result.onObject = true;
    StringGrid &o = m_host.grid(Place::Object);
    const bool fromPartner = MoveTable::accepts(source, Place::Object);
    // A position holding an instrument, or what looks like one, is never overwritten.
    const bool occupied = !o.cellEmpty(ColName, position) || !o.cellEmpty(ColModel, position);
    if (fromPartner && occupied) {
        m_session.prompts().beep();
        m_session.prompts().showMessage(QStringLiteral("Здесь уже установлен прибор.\r\n"
                                                       "Выберите    другой технологический параметр.\r\n"
                                                       "Для замены прибора именно на этом параметре,\r\n"
                                                       "предварительно  переместите  установленный ранее прибор\r\n"
                                                       "в другую таблицу базы приборов КИП и А"));
        o.clearCol(ColNo);
        m_host.fitColumns(Place::Object);
    }
    if (fromPartner && !occupied && isInstrumentRow(source, m_host.grid(source).Row())) {
        StringGrid &p = m_host.grid(source);
        const int dragged = p.Row();
        const ListRows::Snapshot objectBefore(o);
        const ListRows::Snapshot sourceBefore(p);
        copyInstrument(p, dragged, o, position);
        p.deleteRow(dragged);
        p.setCells(ColNo, 0, QStringLiteral("№"));
        renumber(source);
        o.clearCol(ColNo);
        if (!saveTogether(Place::Object, source, journalChange(source, Place::Object, Place::Object, position))) {
            objectBefore.restore(o);
            sourceBefore.restore(p);
            m_host.fitColumns(Place::Object);
            return;
        }
        result.moved = true;
        m_host.fitColumns(source);
        m_host.fitColumns(Place::Object);
    }
    bool objectSaved = result.moved;
    for (Place partner : MoveTable::partners(Place::Object)) {
        StringGrid &p = m_host.grid(partner);
        p.setCells(ColNo, 0, QStringLiteral("№"));
        renumber(partner);
        o.clearCol(ColNo);
        if (!(result.moved && partner == source))
            save(partner);
        if (!objectSaved) {
            save(Place::Object);
            objectSaved = true;
        }
        m_host.countStates(partner);
        m_host.countStates(Place::Object);
    }
    m_host.fitColumns(Place::Object);
}

bool MoveController::saveTogether(Place target, Place source, const std::optional<FileTransaction::Change> &journal)
{
    // Both tables and the journal record change in one step: a crash between the writes must
    // neither leave the instrument in both tables nor lose it nor leave the move unrecorded, and a
    // table that cannot be written leaves everything as it was.
    QList<FileTransaction::Change> changes{
        {m_host.tableFile(m_session, target), TableFile::encode(m_host.grid(target))},
        {m_host.tableFile(m_session, source), TableFile::encode(m_host.grid(source))}};
    if (journal)
        changes.append(*journal);
    // Messages wait for the end of the drag; a lost record is reported as the journal reports it.
    return Journal(m_session).commit(changes, QStringLiteral("Прибор не перемещён.\r\n"),
                                     [this](const QString &text) { m_errors.append(text); });
}

void MoveController::renumber(Place p)
{
    StringGrid &g = m_host.grid(p);
    for (int r = 1; r <= g.RowCount() - 2; ++r)
        g.setCells(ColNo, r, QString::number(r));
}

void MoveController::save(Place p)
{
    // With no object or organisation open their tab captions name no table: the hidden grid
    // keeps whatever it last showed and is not written anywhere.
    if (!m_host.isOpen(p))
        return;
    if (Error e = TableFile::SaveGridToFile(m_host.tableFile(m_session, p), m_host.grid(p)))
        m_errors.append(*e);
}

std::optional<FileTransaction::Change> MoveController::journalChange(Place source, Place target, Place recordPlace,
                                                                     int row) const
{
    const QString text = MoveTable::description(source, target, m_host.caption(source), m_host.caption(target));
    return Journal(m_session).descriptionChange(MoveWord, m_host.grid(recordPlace), row, text);
}

void MoveController::report()
{
    m_errors.removeDuplicates();
    for (const QString &e : std::as_const(m_errors))
        m_session.prompts().showError(e);
    m_errors.clear();
}

void MoveController::release(Place p)
{
    StringGrid &g = m_host.grid(p);
    if (p == Place::Object) {
        g.clearCol(ColNo);
    } else {
        g.setCells(ColNo, 0, QStringLiteral("№"));
    }
    m_host.fitColumns(p);
}

void MoveController::scrollListsToEnd()
{
    for (Place p : {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff, Place::Organisation}) {
        StringGrid &g = m_host.grid(p);
        g.setTopRow(g.RowCount() - 1);
    }
}
