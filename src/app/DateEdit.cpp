#include "DateEdit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString Format = QStringLiteral("dd.MM.yyyy");
}

DateEdit::DateEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_calendarButton(new QToolButton(this))
    , m_clearButton(new QToolButton(this))
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    // Blanks stand for the missing digits, so an empty box reads "  .  .    ".
    m_edit->setInputMask(QStringLiteral("99.99.9999; "));
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    m_edit->installEventFilter(this);
    h->addWidget(m_edit);

    m_calendarButton->setText(QStringLiteral("…"));
    m_calendarButton->setToolTip(QStringLiteral("Выбрать дату"));
    m_calendarButton->setFocusPolicy(Qt::NoFocus);
    h->addWidget(m_calendarButton);
    m_clearButton->setText(QStringLiteral("×"));
    m_clearButton->setToolTip(QStringLiteral("Очистить дату (Delete)"));
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    h->addWidget(m_clearButton);

    connect(m_calendarButton, &QToolButton::clicked, this, &DateEdit::showCalendar);
    connect(m_clearButton, &QToolButton::clicked, this, [this] { setDate(QDate()); });
    connect(m_edit, &QLineEdit::textEdited, this, &DateEdit::typed);
    // A half-typed date is dropped when the box is left.
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::showText);
    showText();
}

QString DateEdit::emptyText()
{
    return QStringLiteral("  .  .    ");
}

void DateEdit::setDate(const QDate &date)
{
    const QDate d = date.isValid() ? date : QDate();
    const bool changed = d != m_date;
    m_date = d;
    showText();
    if (changed)
        emit dateChanged(m_date);
}

QString DateEdit::text() const
{
    return m_date.isNull() ? emptyText() : m_date.toString(Format);
}

bool DateEdit::calendarShown() const
{
    return m_popup && m_popup->isVisible();
}

void DateEdit::makeCalendar()
{
    // Made when first asked for: a calendar takes longer to make than the rest of the box, and
    // the window holds several boxes that most runs never open.
    m_popup = new QFrame(this, Qt::Popup);
    m_calendar = new QCalendarWidget(m_popup);
    auto *pv = new QVBoxLayout(m_popup);
    pv->setContentsMargins(1, 1, 1, 1);
    pv->addWidget(m_calendar);
    m_popup->setFrameShape(QFrame::Box);
    m_popup->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
        m_picked = true;
        setDate(d);
        closeCalendar();
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate d) {
        m_picked = true;
        setDate(d);
        closeCalendar();
    });
}

void DateEdit::showCalendar()
{
    if (!m_popup)
        makeCalendar();
    m_picked = false;
    m_calendar->setSelectedDate(m_date.isNull() ? QDate::currentDate() : m_date);
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void DateEdit::closeCalendar()
{
    if (m_popup)
        m_popup->hide();
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Hide)
        emit closeUp();
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        setDate(QDate());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::showText()
{
    const QString shown = text();
    if (m_edit->displayText() != shown)
        m_edit->setText(shown);
}

void DateEdit::typed(const QString &)
{
    const QString shown = m_edit->displayText();
    if (shown == emptyText()) {
        setDate(QDate());
        return;
    }
    const QDate d = QDate::fromString(shown, Format);
    if (d.isValid() && d != m_date) {
        m_date = d;
        emit dateChanged(m_date);
    }
}
