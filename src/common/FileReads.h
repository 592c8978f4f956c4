#pragma once

#include "Error.h"
#include "Folder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <unordered_map>
#include <vector>

// The files one command reads, each read once. A tab switch recounts every table of the base and
// may then gather the same tables into the whole-base view: the second look takes the bytes of
// the first instead of reading 1 000 files again.
//
// The bytes live in a few large blocks kept from command to command: on some machines a fresh
// page of memory costs more than the bytes read into it. What read() hands out stays valid until
// clear(); anything kept longer must be copied.
//
// Others write the base, so neither what one command holds nor what is kept for the next may grow
// with what they plant: the files of one command together have a bound (a file past it is refused
// by name, as an oversized one is), and clear() keeps no more than a few blocks.
class FileReads
{
public:
    // The most bytes the files of one command hold together: some 15 times a large base (a
    // thousand tables of a hundred rows).
    static constexpr qint64 DefaultTotal = qint64(512) << 20;
    // The most memory clear() keeps for the next command.
    static constexpr qint64 DefaultKept = qint64(32) << 20;

    explicit FileReads(qint64 totalLimit = DefaultTotal, qint64 keptLimit = DefaultKept);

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
    // The memory of the blocks, in use or kept.
    qint64 blockBytes() const;

private:
    struct Block
    {
        QByteArray bytes;
        qsizetype used = 0;
    };
    File readFile(const QString &path);
    char *room(qsizetype got, qsizetype want);

    qint64 m_totalLimit;
    qint64 m_keptLimit;
    qint64 m_held = 0; // bytes of the files read since clear()
    QHash<QString, File> m_files;
    struct OpenFolder
    {
        Folder folder;
        Folder::Failure stopped; // why it could not be opened
    };
    std::unordered_map<QByteArray, OpenFolder> m_folders; // the folders of the files read, by path
    std::vector<Block> m_blocks;
    size_t m_current = 0; // the block being filled
    qint64 m_systemCalls = 0;
};
