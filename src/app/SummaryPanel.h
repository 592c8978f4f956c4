#pragma once

class QFrame;
class QWidget;

// The panel "СОСТОЯНИЕ ГП" (sPanel3): the state totals of the lists, objects, organisations and
// the whole base in sixteen read-only boxes, and the photo-mode check box. Hidden until a tab
// that shows it is entered.
QFrame *buildSummaryPanel(QWidget *parent);

// Names of the sixteen boxes: rows good, expiring, finished, without verification; columns
// metrology, objects, organisations, total.
extern const char *const SummaryBoxes[4][4];
