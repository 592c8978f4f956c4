// The date box that may hold no date.
#include "DateEdit.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(DateEdit, HoldsADateOrNothing)
{
    DateEdit d;
    QSignalSpy changed(&d, &DateEdit::dateChanged);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.date().isNull());
    EXPECT_EQ(d.text(), QStringLiteral("  .  .    "));

    const struct {
        QDate set;
        QString text;
        int emitted;
    } cases[] = {
        {QDate(2024, 3, 5), QStringLiteral("05.03.2024"), 1},
        {QDate(2024, 3, 5), QStringLiteral("05.03.2024"), 0}, // same date: no signal
        {QDate(2025, 12, 31), QStringLiteral("31.12.2025"), 1},
        {QDate(), QStringLiteral("  .  .    "), 1},
        {QDate(2024, 2, 30), QStringLiteral("  .  .    "), 0}, // not a date: stays empty
    };
    for (const auto &c : cases) {
        changed.clear();
        d.setDate(c.set);
        EXPECT_EQ(d.text(), c.text);
        EXPECT_EQ(changed.size(), c.emitted) << c.text.toStdString();
        EXPECT_EQ(d.findChild<QLineEdit *>()->displayText(), c.text);
    }
}

TEST(DateEdit, TypedDateAndDeleteKey)
{
    DateEdit d;
    QSignalSpy changed(&d, &DateEdit::dateChanged);
    auto *edit = d.findChild<QLineEdit *>();
    edit->setFocus();
    edit->home(false);
    QTest::keyClicks(edit, QStringLiteral("07042024"));
    EXPECT_EQ(d.date(), QDate(2024, 4, 7));
    EXPECT_EQ(d.text(), QStringLiteral("07.04.2024"));
    EXPECT_EQ(changed.size(), 1);

    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(edit->displayText(), QStringLiteral("  .  .    "));
    EXPECT_EQ(changed.size(), 2);

    // A half-typed date is dropped when typing ends.
    d.setDate(QDate(2024, 1, 1));
    edit->home(false);
    edit->setSelection(0, 10);
    QTest::keyClicks(edit, QStringLiteral("12"));
    emit edit->editingFinished();
    EXPECT_EQ(d.text(), QStringLiteral("01.01.2024"));
}

TEST(DateEdit, CalendarCloseUpWithOrWithoutPick)
{
    DateEdit d;
    d.show();
    QSignalSpy closed(&d, &DateEdit::closeUp);
    d.showCalendar();
    EXPECT_TRUE(d.calendarShown());
    d.closeCalendar();
    EXPECT_FALSE(d.calendarShown());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(d.isEmpty());

    // Picking a day sets the date first, then closes.
    QDate atClose;
    QObject::connect(&d, &DateEdit::closeUp, [&] { atClose = d.date(); });
    d.showCalendar();
    auto *calendar = d.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    emit calendar->clicked(QDate(2024, 5, 20));
    EXPECT_FALSE(d.calendarShown());
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(atClose, QDate(2024, 5, 20));
}
