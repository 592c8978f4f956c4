#pragma once

#include "Error.h"
#include "Folder.h"

#include <QByteArray>
#include <QString>

// Reading a file that other people can write (everything in a base): only a regular file is
// read, never through a symbolic link, never with an open that can wait (a named pipe or a
// device stands where a file should), and never past a size bound (a link to an endless device,
// a planted huge file). What is refused is an error naming the file and the reason.
//
// The opens and reads go through SaveFile's file layer, so tests can make them fail.
namespace RegularFile {

// The most one file is read to. The largest tables of a base are a few megabytes.
constexpr qint64 DefaultLimit = qint64(256) << 20;

// Opens the file for reading. Answers the descriptor (O_RDONLY | O_CLOEXEC, a regular file,
// `size` its size at the open), or -1: `failure` empty when nothing stands at the path (the
// file, or a folder on its way, is missing), otherwise why it was refused, naming the file.
// A link standing for a folder on the way is refused as well.
int openForReading(const QString &path, Error &failure, qint64 *size = nullptr);
int openForReading(const Folder &folder, const QByteArray &name, Error &failure, qint64 *size = nullptr);
// Why the file at path cannot be opened when the walk to its folder stopped: nothing for a missing
// folder (the file is missing), otherwise the refusal naming the file and the reason.
Error refusedWay(const QString &path, const Folder::Failure &stopped);

// Reads an open descriptor to its end, appending to out; answers 0, the errno of the read that
// failed, or EFBIG when the file holds more than limit bytes (out then holds no more than that).
int readAll(int fd, QByteArray &out, qint64 limit = DefaultLimit);

struct [[nodiscard]] Contents
{
    bool found = false; // the file exists and was read whole
    QByteArray bytes;   // its bytes when found
    Error failure;      // something stands at the path but was refused or not read: why
};
// The whole file, opened and read as above.
Contents read(const QString &path, qint64 limit = DefaultLimit);

// The error for a file that failed at `step` ("открыть" or "прочитать") with errno `error`.
QString failure(const QString &path, const char *step, int error);

// True when the path (no link followed, on the way or at the end) is a regular file.
bool isRegular(const QString &path);

} // namespace RegularFile
