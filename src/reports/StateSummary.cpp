/*
 * Counts verification states table by table for the object and organisation lists. countList reads
 * a list file of table names and turns each usable name into dataDir + name + ".dat". It gets that
 * file's bytes through the shared FileReads and splits them with TableFile::tableLines into one
 * reused vector. countTable then counts those lines. Each place's counts are added to the group
 * total with operator+, and each failure is stored on its place and also in the group's failures.
 */
#include "StateSummary.h"

#include "Dates.h"
#include "FileNameCheck.h"
#include "FileReads.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>

namespace StateSummary {

Counts operator+(const Counts &a, const Counts &b)
{
    return {a.good + b.good, a.expiring + b.expiring, a.finished + b.finished, a.without + b.without};
}

Counts countTable(const std::vector<QByteArrayView> &lines, const QDate &today, int warnDays)
{
    // The list counters' rules apply to every line first; the last row is then taken back out of
    // good only if it was counted there.
    Counts n = VerificationState::CountVerificationStates(lines, today, warnDays);
    // The last row of a table never counts as good, whatever its end date.
    if (lines.size() >= 2) {
        // An end date that does not parse leaves the counts unchanged: only a row that classify
        // calls good is subtracted.
        if (const auto d = Dates::parse(cellOfLine(lines.back(), ColD2)))
            n.good -= VerificationState::classify(*d, today, warnDays).good ? 1 : 0;
    }
    return n;
}

Group countList(const QString &listFile, const QString &dataDir, FileReads &reads, const QDate &today,
                int warnDays)
{
    Group group;
    // Views of the current table's lines; tableLines refills it for each table, so no view
    // outlives the table it was taken from.
    std::vector<QByteArrayView> lines; // of every table in turn
    const TextLines::Read list = TextLines::read(listFile);
    if (list.isFailed()) {
        group.failures.append(*list.failure());
        return group;
    }
    for (const QString &name : list.lines()) {
        if (name.isEmpty())
            continue;
        PlaceCount place;
        place.name = name;
        if (FileNameCheck::checkForm(name)) {
            // A name that is no file name of the data folder is never read outside it.
            place.failure = QStringLiteral("%1: имя не может быть именем файла таблицы").arg(MessageText::piece(name));
        } else {
            const QString file = dataDir + name + QStringLiteral(".dat");
            const FileReads::File &table = reads.read(file);
            if (table.failure) {
                place.failure = table.failure;
            } else if (table.found) {
                if (Error e = TableFile::tableLines(table.bytes, lines)) {
                    place.failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), *e);
                } else {
                    place.found = true;
                    group.lastLoaded = file;
                    place.counts = countTable(lines, today, warnDays);
                    group.total = group.total + place.counts;
                }
            }
        }
        if (place.failure)
            group.failures.append(*place.failure);
        group.places.append(place);
    }
    return group;
}

} // namespace StateSummary
