#pragma once

#include "StateSummary.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

// The verification report shown on the reports tab: the state counts of every metrology list,
// object and organisation with the totals of each group and of the whole base, as plain text
// lines that each start with a TAB. It lives only in the report memo; nothing is saved.
namespace VerificationReport {

struct ListSection
{
    QString caption; // the list tab's caption
    StateSummary::Counts counts;
};

struct Input
{
    QString orgName;
    std::array<ListSection, 4> lists;
    StateSummary::Group objects;
    StateSummary::Group organisations;
    QString countObj; // the status line's boxes, as shown
    QString countVS;
    QString memSumm;
    QDate today;
};

StateSummary::Counts metrologyTotal(const Input &input);
StateSummary::Counts baseTotal(const Input &input);

QStringList lines(const Input &input);

// Upper case as the Windows-1251 code page knows it: Cyrillic and Latin letters; a character
// whose capital lies outside the code page stays as it is.
QString upperCase(const QString &text);

} // namespace VerificationReport
