#pragma once

#include "Error.h"

#include <QByteArray>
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

// What reading a list found: its lines, nothing at the path, or why it could not be read. A list
// that could not be read must never pass for an empty one (and be written back as such), so
// there is no way to its lines past a failure: asking a failed read for them stops the program.
class [[nodiscard]] Read
{
public:
    enum class State { Found, Missing, Failed };

    static Read found(const QString &path, QByteArray bytes);
    static Read missing(const QString &path);
    static Read failed(const QString &path, QString why);

    State state() const { return m_state; }
    bool isFound() const { return m_state == State::Found; }
    bool isMissing() const { return m_state == State::Missing; }
    bool isFailed() const { return m_state == State::Failed; }
    const QString &path() const { return m_path; }

    // Why the file could not be read, naming it and the reason; empty unless the read failed.
    const Error &failure() const { return m_failure; }
    // For a caller that needs the file: the failure, or for a missing file that it is missing,
    // naming it; empty when it was read.
    Error notFound() const;

    // The lines of a file that was read; a missing file has none. Only for a read that did not
    // fail.
    const QStringList &lines() const;
    // Line `index` (0-based), empty past the end; the same rule.
    QString line(int index) const;
    // The bytes read (none for a missing file), for a change that must find the file still
    // holding them when it is written.
    const QByteArray &bytes() const;

private:
    Read() = default;
    void requireRead() const;

    State m_state = State::Missing;
    QString m_path;
    QByteArray m_bytes;
    QStringList m_lines;
    Error m_failure;
};

// All lines of a file, by the rule above. A file that cannot be read or is refused (a link, pipe
// or device, an oversized file, more than MaxLines lines) is a failed read naming the file and the
// reason.
Read read(const QString &path);
// The lines of no more than the first SmallFileBound bytes of a file, for a file of which only
// the first line or few are used: a longer file is not refused, its lines past the bound are not
// seen and a line that runs over it is cut. Missing, refused and unreadable files as for read().
Read readSmall(const QString &path);
// The refusal, naming the file, of bytes of more than MaxLines lines; nothing for fewer. For
// whoever takes something for each line of a list read otherwise.
Error checkLineCount(QByteArrayView bytes, const QString &path);
// The first `count` lines of bytes.
QStringList firstLines(QByteArrayView bytes, int count);
// Line `index` (0-based) or empty when the list is shorter.
QString line(const QStringList &lines, int index);
// Every line followed by CR LF, written through SaveFile.
Error write(const QString &path, const QStringList &lines);
// Appends one line + CR LF; creates the file unless mustExist. A last line without its end gets
// one first, so the two never run together.
Error appendLine(const QString &path, const QString &text, bool mustExist = false);

QByteArray encodeLines(const QStringList &lines);
QStringList decodeLines(QByteArrayView bytes);

} // namespace TextLines
