#pragma once

#include "ColumnFit.h"

class QFont;

// Text width from a 256-entry advance table of the font: fitting a column of 100 000 rows must
// not shape every text.
ColumnFit::TextWidth fontTextWidth(const QFont &font);
