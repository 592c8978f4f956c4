#pragma once

#include "Progress.h"

#include <QDate>
#include <QString>

class StringGrid;
struct Session;
namespace Docx {
class Document;
}

// Tables, the schedule, the verification report and the statistics as word-processing
// documents. Each is written to a fresh file in the program's folder of the user's documents
// and opened for the user to print, edit or keep.
namespace WordExport {

// The heading of a table document: the tab's caption, ".  " and the date.
QString heading(const QString &caption, const QDate &today);

enum class Widths { Grid, Objects };
// Landscape page, Times New Roman 8, the heading and one table with the grid's rows and
// columns; a hidden grid column (width 0) keeps its table column with empty cells.
// Progress counts the grid's rows.
Docx::Document gridDocument(const StringGrid &grid, const QString &caption, const QDate &today, Widths widths,
                            const Progress &progress = {});
// The schedule: location, instrument columns 1 to 6 and the twelve months (19 columns).
Docx::Document scheduleDocument(const StringGrid &grid, const QString &caption, const QDate &today,
                                const Progress &progress = {});
// A report's text as a document, as typed into a new document of the word processor: its page, in
// Times New Roman 11, every line a paragraph, every TAB a tab. Each paragraph has a tab stop for each of its
// TABs where the report memo shows them (every eight characters), and the figures after the last
// TAB of neighbouring lines stand at one stop.
Docx::Document textDocument(const QString &text);

// Builds, saves and opens; failures are reported to the user. True when the document is shown.
bool show(const Session &session, const Docx::Document &document, const QString &stem);

// Progress counts the rows and the building of the document, and is over before any message.
bool ExportGridToWord(const Session &session, const StringGrid &grid, const QString &caption,
                      const Progress &progress = {});
bool ExportObjectsToWord(const Session &session, const StringGrid &grid, const QString &caption,
                         const Progress &progress = {});
bool ExportScheduleToWord(const Session &session, const StringGrid &grid, const QString &caption,
                          const Progress &progress = {});
bool ExportTextToWord(const Session &session, const QString &text, const QString &stem);

} // namespace WordExport
