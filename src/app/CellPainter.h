#pragma once

#include <QDate>
#include <QStyledItemDelegate>

#include <functional>

class StringGrid;

// Paints the cells of the register's grids: the end-date cell in the colour of its verification
// state (also in a selected row), word-wrapped or centred text by column.
class CellPainter : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Mode {
        List,        // metrology lists, objects, organisations
        WholeBase,   // the whole base with its section and heading lines
        ParamColumn, // parameter names beside an object
        Print,       // hidden print copy: centred only
        Planning,    // the whole-base list and schedules: as a list, without grey end dates
        Journal,     // the journal and one instrument's history: rows coloured by their event word
    };

    CellPainter(Mode mode, StringGrid *grid, std::function<QDate()> today, std::function<int()> warnDays,
                QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Text typed into a cell that the table files cannot hold is refused where it is typed: the
    // editor goes back to its last text and this handler is told why (once the keystroke is done).
    void setRefusal(std::function<void(const QString &why)> refuse) { m_refuse = std::move(refuse); }

    // The painting of one cell into any painter, used by paint() and by tests.
    void paintCell(QPainter *painter, const QRect &rect, int col, int row, bool selected,
                   const QPalette &palette) const;

private:
    Mode m_mode;
    StringGrid *m_grid;
    std::function<QDate()> m_today;
    std::function<int()> m_warnDays;
    std::function<void(const QString &)> m_refuse;
};
