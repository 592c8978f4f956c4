#pragma once

#include "Error.h"

#include <QByteArray>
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
// or device, an oversized file) is a failed read naming the file and the reason.
Read read(const QString &path);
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
