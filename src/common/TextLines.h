#pragma once

#include "Error.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Windows-1251 text files of one entry a line, CR LF line ends.
namespace TextLines {

// The one rule by which every stored text file is cut into lines, whoever reads it (the window,
// the counts, the whole base, copies): CR LF, LF alone and CR alone each end a line; a last line
// without an end still counts; an empty file has no lines. Calls fn with each line, without its
// end, as a view into bytes.
template <typename Fn>
void forEachLine(QByteArrayView bytes, Fn &&fn)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *stop = p;
        // Most lines are short and end with CR LF: a plain scan beats two memchr calls.
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        fn(QByteArrayView(p, stop - p));
        if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n')
            ++stop;
        p = stop + 1;
    }
}

// All lines of a file, by the rule above. A missing file reads as no lines; so does one that
// cannot be read or is refused (a link, pipe or device, an oversized file), and then failure
// tells why, naming the file.
QStringList read(const QString &path, Error *failure = nullptr);
// Line `index` (0-based) or empty when the file is shorter or missing.
QString line(const QStringList &lines, int index);
QString readLine(const QString &path, int index);
// Every line followed by CR LF, written through SaveFile.
Error write(const QString &path, const QStringList &lines);
// Appends one line + CR LF; creates the file unless mustExist.
Error appendLine(const QString &path, const QString &text, bool mustExist = false);

QByteArray encodeLines(const QStringList &lines);

} // namespace TextLines
