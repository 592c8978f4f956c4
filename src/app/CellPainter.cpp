#include "CellPainter.h"

#include "Cp1251.h"
#include "InstrumentRow.h"
#include "JournalView.h"
#include "StringGrid.h"
#include "VerificationState.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool centredColumn(int col)
{
    switch (col) {
    case ColFaqN:
    case ColInvN:
    case ColGRSI:
    case ColDelen:
    case ColKlass:
    case ColYear:
    case ColInter:
    case ColD1:
    case ColD2:
        return true;
    default:
        return false;
    }
}

const QColor kAqua(0, 255, 255);
const QColor kLime(0, 255, 0);

// Journal columns of numbers, classes, years and dates: one centred line. Column 13 holds the
// end of verification (centred) except in the heading.
bool centredJournalColumn(int col, int row)
{
    return col == 4 || col == 5 || col == 6 || (col >= 8 && col <= 12) || (col == 13 && row != 0);
}

std::optional<QColor> journalColour(JournalView::Colour c, const QPalette &palette)
{
    using JournalView::Colour;
    switch (c) {
    case Colour::Grey:
        return QColor(0x80, 0x80, 0x80);
    case Colour::SkyBlue:
        return QColor(0xA6, 0xCA, 0xF0);
    case Colour::Red:
        return QColor(0xFF, 0x00, 0x00);
    case Colour::ToolTip:
        return palette.color(QPalette::ToolTipBase);
    case Colour::PaleGreen:
        return QColor(0xC0, 0xDC, 0xC0);
    case Colour::Yellow:
        return QColor(0xFF, 0xFF, 0x00);
    case Colour::Normal:
        break;
    }
    return std::nullopt;
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Black or white, whichever stands out more on the background: cells on a colour of their own
// (states, sections, journal words, headings) stay legible whatever the skin's text colour.
QColor readableOn(const QColor &background)
{
    // Above this luminance black contrasts more than white.
    return luminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

// The contrast that body text needs to be read with ease.
constexpr double ReadableContrast = 4.5;

} // namespace

CellPainter::CellPainter(Mode mode, StringGrid *grid, std::function<QDate()> today,
                         std::function<int()> warnDays, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_mode(mode)
    , m_grid(grid)
    , m_today(std::move(today))
    , m_warnDays(std::move(warnDays))
{
}

void CellPainter::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    paintCell(painter, option.rect, index.column(), m_grid->gridRow(index), selected, option.palette);
}

void CellPainter::paintCell(QPainter *painter, const QRect &rect, int col, int row, bool selected,
                            const QPalette &palette) const
{
    using namespace VerificationState;
    QColor brush = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    QColor pen = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QString text = m_grid->Cells(col, row);
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    switch (m_mode) {
    case Mode::List:
    case Mode::Planning:
    case Mode::WholeBase: {
        if (m_mode == Mode::WholeBase) {
            const QString name = m_grid->Cells(ColName, row);
            if (name == u"РАЗДЕЛ МЕТРОЛОГИИ" || name == u"ОБЪЕКТЫ"
                || name == u"ВНЕШНИЕ СВЯЗИ")
                brush = kLime;
            else if (name == u"Наименование СИ")
                brush = palette.color(QPalette::Midlight);
            else if (!name.isEmpty() && m_grid->cellEmpty(ColModel, row))
                brush = kAqua;
        }
        if (col == ColD2 && row > 0) {
            const int testCol = m_mode == Mode::WholeBase ? ColModel : ColName;
            // No table of the base marks an instrument without end date the way the schedule's
            // grey test expects, so the schedule never paints grey.
            const bool grey = m_mode != Mode::Planning && !m_grid->cellEmpty(testCol, row);
            const Paint p = endDatePaint(m_grid->cellBytes(ColD2, row), grey, m_today(), m_warnDays());
            if (p != Paint::None) {
                brush = paintColour(p);
                pen = Qt::black;
            }
        }
        if (centredColumn(col) && (col != ColD2 || row > 0))
            flags = Qt::AlignHCenter | Qt::AlignTop;
        if (row == 0) {
            if (m_mode != Mode::WholeBase) {
                brush = palette.color(QPalette::Window);
                flags = Qt::AlignCenter | Qt::TextSingleLine;
            } else {
                flags = Qt::AlignHCenter | Qt::AlignTop;
            }
        }
        break;
    }
    case Mode::ParamColumn:
        if (row == 0) {
            brush = palette.color(QPalette::Window);
            flags = Qt::AlignCenter | Qt::TextSingleLine;
        }
        break;
    case Mode::Journal:
        if (row == 0) {
            brush = palette.color(QPalette::Window);
            pen = palette.color(QPalette::WindowText);
            flags = Qt::AlignCenter | Qt::TextSingleLine;
        } else {
            // The word's colour wins over the selection: a record keeps its colour when picked.
            if (const auto c = journalColour(JournalView::colourOf(m_grid->Cells(1, row)), palette)) {
                brush = *c;
                pen = palette.color(QPalette::Text);
            }
            if (centredJournalColumn(col, row))
                flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
        }
        break;
    case Mode::Print:
        if ((col >= 2 && col <= 11) || (col == 12 && row > 0) || row == 0)
            flags = Qt::AlignHCenter | Qt::AlignTop;
        break;
    }

    // The skin's own pair of colours stays where it reads well (a pale selection may not).
    if ((brush != palette.color(QPalette::Base) && brush != palette.color(QPalette::Highlight))
        || contrast(pen, brush) < ReadableContrast)
        pen = readableOn(brush);

    painter->save();
    painter->fillRect(rect, brush);
    painter->setPen(pen);
    painter->drawText(rect.adjusted(2, 2, -2, -2), flags, text.left(1024));
    painter->restore();
}

QWidget *CellPainter::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Every change of the editor's text is in the cell at once.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        StringGrid *grid = m_grid;
        const QPersistentModelIndex where(index);
        const CellPainter *self = this;
        connect(line, &QLineEdit::textEdited, line, [self, grid, line, where](const QString &text) {
            if (!where.isValid())
                return;
            const int col = where.column(), row = grid->gridRow(where);
            if (Error e = Cp1251::checkStorable(text)) {
                // The cell still holds the text before this keystroke or paste.
                const QString before = grid->Cells(col, row);
                const int cursor = line->cursorPosition() - int(text.size() - before.size());
                line->setText(before);
                line->setCursorPosition(qBound(0, cursor, int(before.size())));
                if (self->m_refuse)
                    QTimer::singleShot(0, self, [self, why = *e] {
                        if (self->m_refuse)
                            self->m_refuse(why);
                    });
                return;
            }
            grid->setCells(col, row, text);
        });
    }
    return editor;
}
