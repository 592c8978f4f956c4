#pragma once

#include "Error.h"
#include "VerificationState.h"

#include <QDate>
#include <QList>
#include <QString>

#include <vector>

class FileReads;

// The verification states of the whole base: the four metrology lists, every object and every
// organisation. Nothing is kept between counts: each takes the tables' bytes as `reads` has them
// (read from their files unless this command read them already).
namespace StateSummary {

using VerificationState::Counts;

Counts operator+(const Counts &a, const Counts &b);

// Count of one object or organisation table from its lines (line 0 the header): the rules of the
// list counters, except that an instrument on the table's last row is never counted as good.
Counts countTable(const std::vector<QByteArrayView> &lines, const QDate &today, int warnDays);

// One named table of the objects' or organisations' list.
struct PlaceCount
{
    QString name;
    Counts counts;
    bool found = false; // the table file exists and was read
    Error failure;      // the table exists (or the name is unusable) but could not be read
};

struct Group
{
    QList<PlaceCount> places; // the non-empty names of the list, in list order
    Counts total;             // over the tables that were read
    QStringList failures;     // one text per table that could not be read
    QString lastLoaded;       // file of the last table read
};

// Walks a one-name-a-line list ("Object.bin", "Vneshka.bin") in dataDir. Each named table
// dataDir + name + ".dat" is read as a load into a grid would read it, and counted. Empty lines
// and names without a table add nothing; a table that exists but cannot be read is listed in
// `failures` and counted nowhere.
Group countList(const QString &listFile, const QString &dataDir, FileReads &reads, const QDate &today,
                int warnDays);

} // namespace StateSummary
