// The date box that may hold no date.
#include "DateEdit.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <variant>
#include <vector>

#include <gtest/gtest.h>

// Each setDate call is checked three ways: the box's text, the number of dateChanged signals, and
// what the inner QLineEdit shows, which must match the text.
TEST(DateEdit, HoldsADateOrNothing)
{
    DateEdit d;
    QSignalSpy changed(&d, &DateEdit::dateChanged);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.date().isNull());
    // An empty box shows the mask's separators with spaces in place of every digit.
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
    // The cases run in order on one box, so each depends on the one before: the repeated date
    // emits nothing, and the invalid 30 February arrives while the box is already empty.
    for (const auto &c : cases) {
        // Clearing the spy makes the expected count refer to this one setDate call only.
        changed.clear();
        d.setDate(c.set);
        EXPECT_EQ(d.text(), c.text);
        EXPECT_EQ(changed.size(), c.emitted) << c.text.toStdString();
        EXPECT_EQ(d.findChild<QLineEdit *>()->displayText(), c.text);
    }
}

// The box beside another field the focus can go to, shown and active.
struct DateBoxWindow
{
    // The window is shown and activated so that real clicks and key presses reach the box, and so
    // that Tab has a second field to move focus to.
    DateBoxWindow()
    {
        auto *v = new QVBoxLayout(&window);
        v->addWidget(box);
        v->addWidget(next);
        window.show();
        window.activateWindow();
        // Stays false if the window never became active; each test asserts it before typing.
        active = QTest::qWaitForWindowActive(&window);
        edit = box->findChild<QLineEdit *>();
    }
    QWidget window;
    // Declared after window, so window already exists when box and next are created with it as
    // their parent.
    DateEdit *box = new DateEdit(&window);
    QLineEdit *next = new QLineEdit(&window);
    QLineEdit *edit = nullptr;
    bool active = false;
};

TEST(DateEdit, TypingAnywhereBackspaceDeleteAndLeavingTheBox)
{
    enum Start { Empty, Filled };
    enum Place { Middle, LeftEdge, End, Home, All };
    const struct
    {
        const char *what;
        Start start;
        Place place;
        // Each entry is either one key press or a string whose characters are typed one by one.
        std::vector<std::variant<Qt::Key, const char *>> keys;
        QDate date;     // what the box holds once left
        // True when exactly one refused signal is expected after leaving the box.
        bool refused;
    } cases[] = {
        {"digits clicked into the middle", Empty, Middle, {"07042024"}, QDate(2024, 4, 7), false},
        {"digits clicked in at the left edge", Empty, LeftEdge, {"01102024"}, QDate(2024, 10, 1), false},
        {"backspace edits the year", Filled, End, {Qt::Key_Backspace, Qt::Key_Backspace, "25"}, QDate(2025, 4, 7), false},
        {"delete edits the day", Filled, Home, {Qt::Key_Delete, Qt::Key_Delete, "09"}, QDate(2024, 4, 9), false},
        {"everything erased", Filled, All, {Qt::Key_Delete}, QDate(), false},
        {"half a date", Empty, Middle, {"3105"}, QDate(), true},
        {"no such day", Filled, All, {"31022024"}, QDate(2024, 4, 7), true},
        {"digits erased, not all", Filled, End, {Qt::Key_Backspace}, QDate(2024, 4, 7), true},
    };
    // A fresh window per case keeps focus, selection and spy counts from leaking between cases.
    for (const auto &c : cases) {
        DateBoxWindow t;
        ASSERT_TRUE(t.active);
        QSignalSpy refused(t.box, &DateEdit::refused);
        if (c.start == Filled)
            t.box->setDate(QDate(2024, 4, 7));
        const int y = t.edit->height() / 2;
        // Clicks 3 pixels from the left for LeftEdge and at mid-width otherwise. End, Home and All
        // then move the cursor or select text after the click.
        QTest::mouseClick(t.edit, Qt::LeftButton, {}, QPoint(c.place == LeftEdge ? 3 : t.edit->width() / 2, y));
        if (c.place == End)
            t.edit->end(false);
        else if (c.place == Home)
            t.edit->home(false);
        else if (c.place == All)
            t.edit->selectAll();
        for (const auto &k : c.keys) {
            if (const auto *key = std::get_if<Qt::Key>(&k))
                QTest::keyClick(t.edit, *key);
            else
                QTest::keyClicks(t.edit, QString::fromLatin1(std::get<const char *>(k)));
        }
        // Leaving the box is when the typed text is taken as a date or refused. "no such day" and
        // a partly erased date keep 7 April 2024.
        QTest::keyClick(t.edit, Qt::Key_Tab);
        ASSERT_TRUE(t.next->hasFocus()) << c.what;
        EXPECT_EQ(t.box->date(), c.date) << c.what;
        EXPECT_EQ(t.edit->displayText(), t.box->text()) << c.what;
        EXPECT_EQ(refused.size(), c.refused ? 1 : 0) << c.what;
    }
}

// Whatever the place of the box, its calendar opens whole on the screen.
TEST(DateEdit, CalendarStaysOnTheScreen)
{
    DateEdit d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QRect free = d.screen()->availableGeometry();
    // The four positions put the box in the top-left, bottom-right, bottom-left and top-right
    // corners of the screen's available area.
    for (const QPoint corner : {free.topLeft(), free.bottomRight() - QPoint(d.width(), d.height()),
                                QPoint(free.left(), free.bottom() - d.height()), QPoint(free.right() - d.width(), free.top())}) {
        d.move(corner);
        // Lets the move settle before the popup places itself against the box.
        QCoreApplication::processEvents();
        d.showCalendar();
        // Checks the popup's whole window frame, not just the calendar inside it.
        QWidget *popup = d.findChild<QCalendarWidget *>()->window();
        EXPECT_TRUE(free.contains(popup->frameGeometry())) << corner.x() << "," << corner.y();
        d.closeCalendar();
    }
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
    // Records the date as closeUp fires, which shows the pick was applied before the close.
    QObject::connect(&d, &DateEdit::closeUp, [&] { atClose = d.date(); });
    d.showCalendar();
    auto *calendar = d.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    emit calendar->clicked(QDate(2024, 5, 20));
    EXPECT_FALSE(d.calendarShown());
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(atClose, QDate(2024, 5, 20));
}
