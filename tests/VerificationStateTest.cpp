/*
 * Tests the verification-state rules: how an end date is classed against a fixed today and a
 * number of warning days, how a list grid is counted, which colour an end-date cell gets, and how
 * Dates parses written dates and adds months. Every case measures from the same date T, so results
 * never depend on the real calendar.
 */
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "VerificationState.h"

#include "Dates.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace VerificationState;

namespace {

// Every expected class and colour below is measured from this day; "15.03.2024" is T itself and
// "16.03.2024" is one day after it.
const QDate T(2024, 3, 15);

struct StateCase
{
    int warnDays;
    int daysAhead;
    bool good, expiring, finished;
};

// GoogleTest finds this overload through argument-dependent lookup and uses it to print a failing
// parameter in place of raw bytes.
void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << "warn " << c.warnDays << " days, end " << c.daysAhead << " days ahead";
}

} // namespace

class StateTable : public ::testing::TestWithParam<StateCase>
{
};

TEST_P(StateTable, Classify)
{
    const StateCase c = GetParam();
    const Classes got = classify(T.addDays(c.daysAhead), T, c.warnDays);
    EXPECT_EQ(got.good, c.good);
    EXPECT_EQ(got.expiring, c.expiring);
    EXPECT_EQ(got.finished, c.finished);
}

// The table shows finished as today or earlier and expiring as 1 to warnDays days ahead. Good does
// not follow warnDays: 45 days is good with 60 warning days, but 31 days with 30 warning days is
// in no class.
INSTANTIATE_TEST_SUITE_P(WarnDays, StateTable,
                         ::testing::Values(StateCase{30, -1, false, false, true}, StateCase{30, 0, false, false, true},
                                           StateCase{30, 1, false, true, false}, StateCase{30, 30, false, true, false},
                                           StateCase{30, 31, false, false, false}, // counts nowhere
                                           StateCase{30, 32, true, false, false}, StateCase{60, 45, true, true, false},
                                           StateCase{60, 61, true, false, false}, StateCase{1, 1, false, true, false}),
                         [](const auto &info) {
                             const StateCase &c = info.param;
                             std::string name = "W";
                             name += std::to_string(c.warnDays);
                             name += "_ahead";
                             // Test names may hold only letters, digits and underscores, so a
                             // negative offset is spelled out; {30, -1} becomes "W30_aheadminus1".
                             if (c.daysAhead < 0)
                                 name += "minus";
                             name += std::to_string(std::abs(c.daysAhead));
                             return name;
                         });

TEST(CountVerificationStates, CountsIndependentClassesAndSkipsLastRowForWithout)
{
    // The grid is 14 columns by 7 rows; rows 1 to 6 hold the cases below, and row 6 is the grid's
    // last row.
    StringGrid g(14, 7);
    auto row = [&](int r, const QString &model, const QString &end) {
        g.setCells(ColName, r, QStringLiteral("Прибор"));
        g.setCells(ColModel, r, model);
        g.setCells(ColD2, r, end);
    };
    row(1, QStringLiteral("М1"), Dates::format(T.addDays(45)));  // good and expiring with W = 60
    row(2, QStringLiteral("М2"), Dates::format(T));              // finished
    row(3, QStringLiteral("М3"), QString());                     // without verification
    row(4, QStringLiteral("М4"), QStringLiteral("31.02.2024")); // not a date: nowhere
    row(5, QString(), Dates::format(T.addDays(100)));            // a date without type still counts
    row(6, QStringLiteral("М6"), QString());                     // last row: not counted as without
    // With 60 warning days, rows 1 and 5 are good, row 1 is expiring, row 2 is finished and row 3
    // is without. Lowering to 30 drops only the second count, because row 1's 45 days is then past
    // the warning window.
    EXPECT_EQ(CountVerificationStates(g, T, 60), (Counts{2, 1, 1, 1}));
    EXPECT_EQ(CountVerificationStates(g, T, 30), (Counts{2, 0, 1, 1}));
}

TEST(CountVerificationStates, EmptyListCountsNothing)
{
    // The single data row is also the last row, so even as an empty row it is not counted as
    // without.
    StringGrid g(14, 2);
    EXPECT_EQ(CountVerificationStates(g, T, 30), Counts{});
}

TEST(EndDatePaint, ColoursOfTheEndDateCell)
{
    EXPECT_EQ(endDatePaint(QByteArrayView("15.03.2024"), true, T, 30), Paint::Red);
    EXPECT_EQ(endDatePaint(QByteArrayView("16.03.2024"), true, T, 1), Paint::Yellow);
    EXPECT_EQ(endDatePaint(QByteArrayView("16.05.2024"), true, T, 30), Paint::None);
    // The boolean decides whether an empty end cell is painted grey; text that is not a date stays
    // unpainted either way.
    EXPECT_EQ(endDatePaint(QByteArrayView(""), true, T, 30), Paint::Grey);
    EXPECT_EQ(endDatePaint(QByteArrayView(""), false, T, 30), Paint::None);
    EXPECT_EQ(endDatePaint(QByteArrayView("завтра"), true, T, 30), Paint::None);
}

TEST(Dates, ParseAndMonths)
{
    // 2024 is a leap year, so 29 February parses, while 30 February is refused even though each
    // field is in range.
    EXPECT_EQ(Dates::parse(QStringLiteral("29.02.2024")), QDate(2024, 2, 29));
    // Day and month may be written with one digit.
    EXPECT_EQ(Dates::parse(QStringLiteral("1.2.2024")), QDate(2024, 2, 1));
    EXPECT_FALSE(Dates::parse(QStringLiteral("30.02.2024")));
    EXPECT_FALSE(Dates::parse(QStringLiteral("  .  .    ")));
    EXPECT_FALSE(Dates::parse(QStringLiteral("2024-02-01")));
    // A day that does not exist in the target month is clamped to that month's last day, here 31
    // August plus six months giving 29 February.
    EXPECT_EQ(Dates::addMonths(QDate(2023, 8, 31), 6), QDate(2024, 2, 29));
    EXPECT_EQ(Dates::addMonths(QDate(2024, 1, 31), 1), QDate(2024, 2, 29));
}

// The ten bytes of a written date are checked a word at a time: near misses of every byte kind
// (other separators, letters of either half of Windows-1251, bytes just past '9') are no dates.
TEST(Dates, WrittenFormRefusesNearMissesAndKeepsTheCalendarsEnds)
{
    // Each literal is read with an explicit length of 10, so the one holding a NUL byte keeps all
    // ten bytes. Literals are split after a hex escape so the escape does not swallow the digits
    // that follow.
    for (const char *bad : {"01/01/2024", "01,01,2024", "01.01.2\xCE" "24", "\xB0" "1.01.2024", "0:.01.2024", "01.01.202?",
                            "01.0\x01.2024", "01.01\x00" "2024", "31.12.20\xB9" "24"})
        EXPECT_FALSE(Dates::parse(QByteArrayView(bad, 10))) << bad;
    // Years 1 and 9999 are the ends of the range that must still parse.
    EXPECT_EQ(Dates::parse(QByteArrayView("01.01.0001")), QDate(1, 1, 1));
    EXPECT_EQ(Dates::parse(QByteArrayView("31.12.9999")), QDate(9999, 12, 31));
}
