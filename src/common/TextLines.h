#pragma once

#include "Error.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <type_traits>

// Windows-1251 text files of one entry a line, CR LF line ends.
namespace TextLines {

// The one rule by which every stored text file is cut into lines, whoever reads it (the window,
// the counts, the whole base, copies): CR LF, LF alone and CR alone each end a line; a last line
// without an end still counts; an empty file has no lines. Calls fn with each line, without its
// end, as a view into bytes. An fn that answers bool stops the walk by answering false.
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
        if constexpr (std::is_same_v<std::invoke_result_t<Fn &, QByteArrayView>, bool>) {
            if (!fn(QByteArrayView(p, stop - p)))
                return;
        } else {
            fn(QByteArrayView(p, stop - p));
        }
        if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n')
            ++stop;
        p = stop + 1;
    }
}

// The most lines read() takes from one file. Each line costs a string of its own, so a file of
// nothing but line ends would otherwise cost many times its size; the longest lists of a base
// (numbers, catalogues) hold some ten thousand lines.
constexpr qsizetype MaxLines = qsizetype(1) << 20;
// The most bytes read of a file of which only the first line or few are used (the lock file of a
// base, a list of three names).
constexpr qint64 SmallFileBound = qint64(64) << 10;

// All lines of a file, by the rule above. A missing file reads as no lines; so does one that
// cannot be read or is refused (a link, pipe or device, an oversized file, more than MaxLines
// lines), and then failure tells why, naming the file.
QStringList read(const QString &path, Error *failure = nullptr);
// The refusal, naming the file, of bytes of more than MaxLines lines; nothing for fewer. For
// whoever takes something for each line of a list read otherwise.
Error checkLineCount(QByteArrayView bytes, const QString &path);
// The first `count` lines of bytes.
QStringList firstLines(QByteArrayView bytes, int count);
// The first `count` lines of a file, from no more than its first SmallFileBound bytes: a longer
// file is not refused, its lines past the bound are not seen and a line that runs over it is cut.
// Missing, refused and unreadable files as for read().
QStringList readFirst(const QString &path, int count, Error *failure = nullptr);
// Line `index` (0-based) or empty when the file is shorter or missing.
QString line(const QStringList &lines, int index);
// Line `index` of a file, as readFirst() reads it.
QString readLine(const QString &path, int index);
// Every line followed by CR LF, written through SaveFile.
Error write(const QString &path, const QStringList &lines);
// Appends one line + CR LF; creates the file unless mustExist.
Error appendLine(const QString &path, const QString &text, bool mustExist = false);

QByteArray encodeLines(const QStringList &lines);

} // namespace TextLines
