#pragma once

#include "Error.h"
#include "FileTransaction.h"
#include "Places.h"

#include <QStringList>

struct Session;

// Moving an instrument from one place to another: when a drag may start, which grid accepts the
// row, the drop itself with its renumbering, fitting, saving, recounting and journal record,
// and the drop view that receiving grids take while a row is dragged. Mouse and widgets are the
// window's business; this class sees the grids through PlaceHost.
class MoveController
{
public:
    MoveController(Session &session, PlaceHost &host);

    // Whether the current row of the source may be dragged: an instrument row of an open place,
    // outside read-only mode (a reader writes nothing into the base, so nothing is dragged).
    bool canStart(Place source) const;
    // The receivers of the source show one wide column with a blank heading.
    void enterDropView(Place source);
    // Whether target takes the dragged row of source at the cell (col, row) under the mouse
    // ((-1, -1) outside the cells).
    bool accepts(Place source, Place target, int col, int row) const;

    struct DropResult
    {
        bool moved = false;
        bool onObject = false; // the control-check date appears after any drop on an object
    };
    // Drops the current row of source on target; row is the grid row under the mouse (the
    // position chosen on an object). Failed writes are reported to the user.
    DropResult drop(Place source, Place target, int row);

    // The mouse was released over the grid of p: it leaves its drop view.
    void release(Place p);
    // While a row is dragged over the tabs, the lists and the organisation show their empty
    // last row right below the header.
    void scrollListsToEnd();

private:
    void dropOnList(Place source, Place target, DropResult &result);
    void dropOnObject(Place source, int position, DropResult &result);
    bool isInstrumentRow(Place p, int row) const;
    void renumber(Place p);
    void save(Place p);
    // Saves the two tables of a move together with its journal record; false (reported) when
    // nothing changed on disk.
    bool saveTogether(Place target, Place source, const std::optional<FileTransaction::Change> &journal);
    // The journal record of a move, made from row of the grid of recordPlace.
    std::optional<FileTransaction::Change> journalChange(Place source, Place target, Place recordPlace, int row) const;
    void report();

    Session &m_session;
    PlaceHost &m_host;
    QStringList m_errors;
};
