#include "DateEdit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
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
    // As wide as a date and its two buttons, wherever the box stands.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    m_clearButton->setToolTip(QStringLiteral("Очистить дату"));
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    h->addWidget(m_clearButton);

    connect(m_calendarButton, &QToolButton::clicked, this, &DateEdit::showCalendar);
    connect(m_clearButton, &QToolButton::clicked, this, [this] { setDate(QDate()); });
    connect(m_edit, &QLineEdit::textEdited, this, &DateEdit::typed);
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
    m_typed = false;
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
    // Below the box, or above it where the screen ends below; never past an edge of the screen.
    const QSize size = m_popup->size();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect free = s->availableGeometry();
        if (at.y() + size.height() > free.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(qBound(free.left(), at.x(), free.right() + 1 - size.width()));
        at.setY(qBound(free.top(), at.y(), free.bottom() + 1 - size.height()));
    }
    m_popup->move(at);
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
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The mask puts the cursor where the box was clicked, often past the places a date
        // needs: in an empty box the first digit goes to the first place.
        if (key->text().size() == 1 && key->text().at(0).isDigit() && m_edit->displayText() == emptyText()) {
            m_edit->deselect();
            m_edit->setCursorPosition(0);
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            settle();
    } else if (event->type() == QEvent::FocusOut) {
        // A calendar or a message taking the focus for a moment does not end the typing.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason)
            settle();
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::showText()
{
    const QString shown = text();
    if (m_edit->displayText() != shown)
        m_edit->setText(shown);
}

void DateEdit::settle()
{
    const bool typedDate = m_typed;
    const QString shown = m_edit->displayText();
    if (shown != text()) {
        if (shown == emptyText()) {
            setDate(QDate());
            return;
        }
        const QDate d = QDate::fromString(shown, Format);
        if (!d.isValid()) {
            m_typed = false;
            showText();
            emit refused(shown);
            return;
        }
        setDate(d);
    }
    if (typedDate && !m_date.isNull()) {
        m_typed = false;
        emit entered(m_date);
    }
}

void DateEdit::typed(const QString &)
{
    m_typed = true;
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
