#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

// A date box that holds a date or nothing: typed as "dd.mm.yyyy" or picked from a calendar
// popup, emptied with its clear button or by erasing its digits. Empty, it reads "  .  .    ".
// The digits typed into an empty box fill it from its first place, wherever it was clicked; a
// text that is no date when the box is left is refused (refused()) and the box shows its date
// again; a typed date is told (entered()) when Enter or leaving the box finishes it.
class DateEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DateEdit(QWidget *parent = nullptr);

    static QString emptyText();

    QDate date() const { return m_date; } // null when empty
    void setDate(const QDate &date);     // a null date empties the box
    QString text() const;
    bool isEmpty() const { return m_date.isNull(); }

    bool calendarShown() const;
    // Whether the calendar last closed on a picked day (the same date as before included).
    bool picked() const { return m_picked; }
    void showCalendar();
    void closeCalendar();

signals:
    void dateChanged(const QDate &date);
    // The calendar popup closed, whether or not a date was picked.
    void closeUp();
    // The box was left with a text that is no date; the box holds its former date.
    void refused(const QString &text);
    // A date typed into the box was finished with Enter or by leaving the box; a picked or set
    // date does not count, so each typed date is told once.
    void entered(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeCalendar();
    void showText();
    void typed(const QString &text);
    // The box is left: the typed text becomes the date, or is refused.
    void settle();

    QDate m_date;
    bool m_picked = false;
    bool m_typed = false; // typed since the last date told or set
    QLineEdit *m_edit;
    QToolButton *m_calendarButton;
    QToolButton *m_clearButton;
    QFrame *m_popup = nullptr; // with the calendar, made when first shown
    QCalendarWidget *m_calendar = nullptr;
};
