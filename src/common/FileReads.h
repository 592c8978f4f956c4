#pragma once

#include "Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <vector>

// The files one command reads, each read once. A tab switch recounts every table of the base and
// may then gather the same tables into the whole-base view: the second look takes the bytes of
// the first instead of reading 1 000 files again.
//
// The bytes live in a few large blocks kept from command to command: on some machines a fresh
// page of memory costs more than the bytes read into it. What read() hands out stays valid until
// clear(); anything kept longer must be copied.
class FileReads
{
public:
    struct File
    {
        bool found = false;   // the file exists and was read to its end
        QByteArrayView bytes; // its bytes when found
        Error failure;        // something stands at the path but was not read: why, with its name
                              // (a link, pipe, device or oversized file is refused unread)
    };

    // The file's bytes: read at the first call for this path, the same bytes at later ones.
    const File &read(const QString &path);

    // Forgets every file (the next read() reads again) and keeps the blocks for the next command.
    void clear();

    // System calls made so far (opens, reads and closes): a second look at a file makes none.
    qint64 systemCalls() const { return m_systemCalls; }

private:
    struct Block
    {
        QByteArray bytes;
        qsizetype used = 0;
    };
    File readFile(const QString &path);
    char *room(qsizetype got, qsizetype want);

    QHash<QString, File> m_files;
    std::vector<Block> m_blocks;
    size_t m_current = 0; // the block being filled
    qint64 m_systemCalls = 0;
};
