#pragma once

#include "Error.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct zip_source;

// Office documents are zip packages of XML parts; these build and read them in memory, so the
// finished document reaches the disk only through the one save helper.
namespace ZipPackage {

struct Entry
{
    QString name; // path inside the package, "/" separated
    QByteArray data;
};

// A package of the entries in their order (the content types part goes first by convention).
// The parts are deflated at a fast level: a document of tens of megabytes of XML is ready in a
// fraction of the time for a slightly larger file. Progress counts thousandths of the packing.
Error build(const std::vector<Entry> &entries, QByteArray *package, const Progress &progress = {});
// Every file entry of a package, in the package's order.
Error read(const QByteArray &package, std::vector<Entry> *entries);

// The bytes of an in-memory archive once zip_close has written it; frees the source either way.
std::optional<QByteArray> takeMemoryArchive(zip_source *memory);

} // namespace ZipPackage
