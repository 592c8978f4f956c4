#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text that comes from a base (a line of a lock file, a name from a list, the names of files of
// a folder) and goes into a message. Others write the base, so such text can be megabytes long or
// come by the thousand; a message box lays out all it is given, and a long one freezes the window
// or puts its OK button off the screen. Every such text passes through here first.
namespace MessageText {

// The most characters of one text from a base in a message.
constexpr qsizetype PieceChars = 200;
// The most names of one list in a message; the rest are counted.
constexpr qsizetype ListedNames = 10;
// The most lines and characters of a whole message, whatever it is made of.
constexpr qsizetype MessageLines = 40;
constexpr qsizetype MessageChars = 6000;

// The text with control characters shown as \xNN (so a name made to look like another on screen
// does not) and cut to at most maxChars characters, a cut marked with "…".
QString piece(QStringView text, qsizetype maxChars = PieceChars);
// piece() in quotes.
QString quoted(QStringView text, qsizetype maxChars = PieceChars);

// The first maxNames names, each quoted(), joined with ", "; " и ещё N" counts the rest.
QString names(const QStringList &names, qsizetype maxNames = ListedNames);
// The first maxItems items (file names, failures naming a file), each piece() cut to maxChars,
// joined with separator; "и ещё N" counts the rest, on a line of its own when the separator
// breaks lines.
QString joined(const QStringList &items, const QString &separator, qsizetype maxItems = ListedNames,
               qsizetype maxChars = 2 * PieceChars);

// A whole message cut to MessageLines lines (CR, LF and CR LF end one) and MessageChars
// characters: the last guard before a message box, for texts made without the above.
QString fitted(const QString &message);

} // namespace MessageText
