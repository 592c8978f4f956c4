#include "TableEditController.h"

#include "Controls.h"
#include "DateEdit.h"
#include "Form1.h"
#include "GridView.h"
#include "Hourglass.h"
#include "InstrumentRow.h"
#include "Places.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"
#include "Sorting.h"
#include "StringGrid.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The instrument grids, their tabs and whether they end with an empty last row.
struct TableGrid
{
    const char *grid;
    const char *tab;
    const char *sortPrefix; // "S1_" ...; none for the object table
    const char *popup;
};
constexpr TableGrid Tables[] = {
    {"SG1", "TS1", "S1_", "PopupSort1Exp"}, {"SG2", "TS2", "S2_", "PopupSort2Exp"},
    {"SG3", "TS3", "S3_", "PopupSort3Exp"}, {"SG4", "TS4", "S4_", "PopupSort4Exp"},
    {"SG5", "TS5", nullptr, nullptr},       {"SG8", "TS8", "S8_", "PopupSort8Exp"},
};

const TableGrid *tableOf(const QString &gridName)
{
    for (const TableGrid &t : Tables) {
        if (gridName == QLatin1String(t.grid))
            return &t;
    }
    return nullptr;
}

// Only the object table serves its last row: an object has positions, not an empty last row.
bool endsWithEmptyRow(const QString &gridName)
{
    return gridName != QLatin1String("SG5");
}

QString noneOpenCaption(const char *tab)
{
    if (QByteArrayView(tab) == "TS5")
        return ::noneOpenCaption(Place::Object);
    if (QByteArrayView(tab) == "TS8")
        return ::noneOpenCaption(Place::Organisation);
    return {};
}

} // namespace

TableEditController::TableEditController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_numbers(form.session())
    , m_edit(form.session(), m_numbers)
    , m_remarks(form.session())
    , m_check(form.session())
{
    setObjectName(QStringLiteral("TableEditController"));
    for (const TableGrid &t : Tables) {
        const QString name = QString::fromLatin1(t.grid);
        StringGrid *g = form.grid(name);
        GridView *v = form.view(name);
        if (!g || !v)
            continue;
        // These run for every cell a load fills: they stay cheap unless a click or an edit is on.
        CellMove *move = &m_moves[name];
        g->OnSelectCell = [this, name, g, move](int col, int row) {
            move->target = QPoint(col, row);
            if (g->hasOption(StringGrid::goEditing))
                gridSelectCell(name);
        };
        g->OnClick = [this, name, g, move] {
            // Only a move of the current cell to the announced cell is a click into a row. A
            // table being loaded fires the same events for every cell it fills; none of them is
            // a click, and no remark of the table goes into the box: the box holds only what the
            // user typed or copied from a row by a click, whatever an add or a remark change
            // then stores.
            if (g->loadWalking())
                return;
            const bool clicked = move->moved && move->target == QPoint(g->Col(), g->Row());
            move->moved = false;
            if (clicked)
                gridClick(name);
        };
        connect(g, &StringGrid::currentCellChanged, this, [move, g] {
            if (!g->loadWalking())
                move->moved = true;
        });
        connect(v, &GridView::mouseDown, this,
                [this, name](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { gridMouseDown(name, b, pos); });
        if (!t.sortPrefix)
            continue;
        for (const Sorting::Item &item : Sorting::items()) {
            const QString suffix = QString::fromLatin1(item.suffix);
            if (auto *a = form.findChild<QAction *>(QString::fromLatin1(t.sortPrefix) + suffix))
                connect(a, &QAction::triggered, this, [this, name, suffix] { sortClick(name, suffix); });
        }
        if (auto *popup = form.findChild<QMenu *>(QString::fromLatin1(t.popup)))
            connect(popup, &QMenu::aboutToShow, this, &TableEditController::updateSortItems);
    }
    // Loading the hidden scratch grid moves its current cell like a user would: that ends an
    // in-place edit of the object table, whose select-cell handler it shares.
    StringGrid *positions = form.grid(QStringLiteral("SG5"));
    if (StringGrid *temp = form.grid(QStringLiteral("SGTemp")); temp && positions) {
        temp->OnSelectCell = [this, positions](int, int) {
            if (positions->hasOption(StringGrid::goEditing))
                gridSelectCell(QStringLiteral("SG5"));
        };
    }

    if (StringGrid *names = form.grid(QStringLiteral("SG5C"))) {
        m_edit.watchParameterColumn(*names);
        names->OnSelectCell = [this, names](int, int) {
            if (names->hasOption(StringGrid::goEditing))
                SG5CSelectCell();
        };
        GridView *v = form.view(QStringLiteral("SG5C"));
        // Queued: the focus also leaves the column while the window is being destroyed, when
        // nothing may be written any more; the posted call then dies with this controller.
        connect(v, &GridView::exited, this, &TableEditController::SG5CExit, Qt::QueuedConnection);
        // Focus that leaves from the cell editor reaches the column only as the editor closing.
        if (QAbstractItemDelegate *d = v->itemDelegate())
            connect(d, &QAbstractItemDelegate::closeEditor, this, &TableEditController::SG5CExit, Qt::QueuedConnection);
        connect(v, &GridView::mouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) {
            gridMouseDown(QStringLiteral("SG5C"), b, pos);
        });
    }

    Controls::onClicked(form, "sButton11", this, &TableEditController::sButton11Click);
    Controls::onClicked(form, "sButton10", this, &TableEditController::sButton10Click);
    if (auto *s = form.ctl<QSpinBox>(QStringLiteral("sSpinEdit2")))
        connect(s, &QSpinBox::valueChanged, this, &TableEditController::sSpinEdit2Change);
    if (auto *d = form.ctl<DateEdit>(QStringLiteral("sDateEdit3"))) {
        connect(d, &DateEdit::closeUp, this, &TableEditController::sDateEdit3CloseUp);
        connect(d, &DateEdit::entered, this, &TableEditController::controlCheckDone);
    }
    // The tab switch reads the tables from their files: open edits go there first.
    if (QTabWidget *pages = form.PageC1())
        connect(pages, &QTabWidget::currentChanged, this, &TableEditController::commitPendingEdit);
}

QString TableEditController::tabCaption(const char *tab) const
{
    QTabWidget *pages = m_form.PageC1();
    const int i = pageIndex(tab);
    return pages && i >= 0 ? pages->tabText(i) : QString();
}

int TableEditController::pageIndex(const char *tab) const
{
    QTabWidget *pages = m_form.PageC1();
    QWidget *page = m_form.ctl(QString::fromLatin1(tab));
    return pages && page ? pages->indexOf(page) : -1;
}

bool TableEditController::onPageOf(const QString &gridName) const
{
    const TableGrid *t = tableOf(gridName);
    QTabWidget *pages = m_form.PageC1();
    return t && pages && pages->currentIndex() == pageIndex(t->tab);
}

QString TableEditController::tableFile(const QString &gridName) const
{
    const bool names = gridName == QLatin1String("SG5C");
    const TableGrid *t = tableOf(names ? QStringLiteral("SG5") : gridName);
    if (!t)
        return {};
    const QString caption = tabCaption(t->tab);
    if (caption.isEmpty() || caption == noneOpenCaption(t->tab))
        return {}; // no object or organisation open: there is no file to write
    return m_form.session().DBFDir + caption + (names ? QStringLiteral("C.dat") : QStringLiteral(".dat"));
}

void TableEditController::updateSortItems()
{
    const bool on = !m_form.session().readOnly();
    for (const TableGrid &t : Tables) {
        if (!t.sortPrefix)
            continue;
        for (const Sorting::Item &item : Sorting::items())
            m_form.setControlEnabled((QByteArray(t.sortPrefix) + item.suffix).constData(), on);
    }
}

void TableEditController::sortClick(const QString &gridName, const QString &itemName)
{
    StringGrid *g = m_form.grid(gridName);
    const Sorting::Item *item = Sorting::findItem(itemName);
    const QString file = tableFile(gridName);
    if (!g || !item || file.isEmpty() || ReadOnlyGuard::refused(m_form.session()))
        return;
    // An open edit of this table ends here; the sorted table carries its text to the file.
    gridSelectCell(gridName);
    const Error e = [&] {
        const Hourglass busy;
        return Sorting::sortTable(m_form.session(), *g, *item, file);
    }();
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG8"}) {
        if (StringGrid *list = m_form.grid(QString::fromLatin1(n)))
            list->setTopRow(1);
    }
    if (e)
        m_form.session().prompts().showError(*e);
}

void TableEditController::openEditor(const QString &gridName, int col, int row)
{
    GridView *v = m_form.view(gridName);
    StringGrid *g = m_form.grid(gridName);
    if (!v || !g)
        return;
    const QModelIndex index = g->indexOf(col, row);
    m_editorAt[gridName] = index;
    if (v->currentIndex() != index)
        v->setCurrentIndex(index);
    v->edit(index);
}

void TableEditController::closeEditor(const QString &gridName)
{
    GridView *v = m_form.view(gridName);
    if (!v)
        return;
    // The editor may stand on the edited cell or, after a click elsewhere, on the new current
    // cell where the view opened it before the edit ended.
    for (const QModelIndex &i : {QModelIndex(m_editorAt.take(gridName)), v->currentIndex()}) {
        if (i.isValid())
            v->closePersistentEditor(i); // closes the plain editor of that cell too
    }
}

void TableEditController::gridMouseDown(const QString &gridName, Qt::MouseButton button, const QPoint &pos)
{
    GridView *v = m_form.view(gridName);
    StringGrid *g = m_form.grid(gridName);
    if (!v || !g)
        return;
    const QPoint cell = v->MouseToCell(pos);
    // A click on the row that is already current moves nothing, yet it is a click into that
    // row all the same: its remark goes into the box again (the box may have been emptied).
    if (button == Qt::LeftButton && cell.y() >= g->FixedRows() && cell.y() == g->Row())
        gridClick(gridName);
    const bool middle = button == Qt::MiddleButton;
    // An edit still open elsewhere is saved before the next one opens.
    if (middle)
        commitPendingEdit();
    if (gridName == QLatin1String("SG5C")) {
        if (m_edit.pressParameter(*g, middle, cell.x(), cell.y()))
            openEditor(gridName, cell.x(), cell.y());
        return;
    }
    if (middle && tableFile(gridName).isEmpty())
        return; // no object or organisation open
    if (m_edit.press(*g, middle, cell.x(), cell.y()))
        openEditor(gridName, cell.x(), cell.y());
}

void TableEditController::gridSelectCell(const QString &gridName)
{
    StringGrid *g = m_form.grid(gridName);
    if (g && m_edit.end(*g, tableFile(gridName)))
        closeEditor(gridName);
}

void TableEditController::gridClick(const QString &gridName)
{
    StringGrid *g = m_form.grid(gridName);
    if (!g || !onPageOf(gridName))
        return;
    if (const auto remark = RemarkEditor::clickedRemark(*g, endsWithEmptyRow(gridName)))
        Controls::setEditText(m_form, QStringLiteral("sEdit1"), *remark);
}

void TableEditController::SG5CSelectCell()
{
    const QString name = QStringLiteral("SG5C");
    StringGrid *g = m_form.grid(name);
    if (g && m_edit.endParameter(*g, tableFile(name)))
        closeEditor(name);
}

void TableEditController::SG5CExit()
{
    GridView *v = m_form.view(QStringLiteral("SG5C"));
    StringGrid *g = m_form.grid(QStringLiteral("SG5C"));
    // Focus going to the column's own editor does not leave the column.
    QWidget *focus = QApplication::focusWidget();
    if (!v || !g || focus == v || v->isAncestorOf(focus))
        return;
    m_edit.leaveParameter(*g, tableFile(QStringLiteral("SG5C")));
}

void TableEditController::commitPendingEdit()
{
    for (const TableGrid &t : Tables) {
        const QString name = QString::fromLatin1(t.grid);
        StringGrid *g = m_form.grid(name);
        if (g && g->hasOption(StringGrid::goEditing))
            gridSelectCell(name);
    }
    if (StringGrid *names = m_form.grid(QStringLiteral("SG5C")))
        m_edit.saveParameter(*names, tableFile(QStringLiteral("SG5C")));
}

void TableEditController::sButton11Click()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    QTabWidget *pages = m_form.PageC1();
    auto *box = m_form.ctl<QLineEdit>(QStringLiteral("sEdit1"));
    if (!pages || !box)
        return;
    QString gridName;
    for (const TableGrid &t : Tables) {
        if (pages->currentIndex() == pageIndex(t.tab))
            gridName = QString::fromLatin1(t.grid);
    }
    const QString file = gridName.isEmpty() ? QString() : tableFile(gridName);
    // A page without an open table has no row to change.
    StringGrid *g = file.isEmpty() ? nullptr : m_form.grid(gridName);
    switch (m_remarks.changeRemark(g, endsWithEmptyRow(gridName), file, box->text())) {
    case RemarkEditor::Outcome::Declined:
        box->clear();
        if (auto *interval = m_form.ctl<QSpinBox>(QStringLiteral("sSpinEdit1")))
            interval->setValue(12);
        break;
    case RemarkEditor::Outcome::NotServed:
        break;
    case RemarkEditor::Outcome::Done:
        box->clear();
        break;
    }
}

void TableEditController::sButton10Click()
{
    QTabWidget *pages = m_form.PageC1();
    auto *dateBox = m_form.ctl<DateEdit>(QStringLiteral("sDateEdit2"));
    auto *interval = m_form.ctl<QSpinBox>(QStringLiteral("sSpinEdit2"));
    if (!pages || !dateBox || !interval || ReadOnlyGuard::refused(m_form.session()))
        return;
    QString gridName;
    if (pages->currentIndex() == pageIndex("TS5"))
        gridName = QStringLiteral("SG5");
    else if (pages->currentIndex() == pageIndex("TS8"))
        gridName = QStringLiteral("SG8");
    const QString file = gridName.isEmpty() ? QString() : tableFile(gridName);
    if (file.isEmpty())
        return;
    StringGrid *g = m_form.grid(gridName);
    const QDate date = dateBox->date();
    const int months = interval->value();
    dateBox->setDate(QDate());
    interval->setValue(12);
    const QString caption = tabCaption(gridName == QLatin1String("SG5") ? "TS5" : "TS8");
    if (g && m_remarks.changeVerificationDate(*g, endsWithEmptyRow(gridName), date, months, caption, file)) {
        m_form.autoSizeCols(gridName);
        m_form.countStates(gridName);
    }
}

void TableEditController::sSpinEdit2Change()
{
    auto *interval = m_form.ctl<QSpinBox>(QStringLiteral("sSpinEdit2"));
    if (interval && interval->value() == 0) {
        if (auto *dateBox = m_form.ctl<DateEdit>(QStringLiteral("sDateEdit2")))
            dateBox->setDate(QDate());
    }
}

void TableEditController::sDateEdit3CloseUp()
{
    // A calendar closed without a pick records no check.
    if (auto *dateBox = m_form.ctl<DateEdit>(QStringLiteral("sDateEdit3")); dateBox && dateBox->picked())
        controlCheckDone();
}

void TableEditController::controlCheckDone()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    auto *dateBox = m_form.ctl<DateEdit>(QStringLiteral("sDateEdit3"));
    auto *box = m_form.ctl<QLineEdit>(QStringLiteral("sEdit1"));
    StringGrid *object = m_form.grid(QStringLiteral("SG5"));
    StringGrid *list = m_form.grid(QStringLiteral("SG5TKM"));
    QTabWidget *pages = m_form.PageC1();
    if (!dateBox || !box || !object || !list || !pages)
        return;
    QString remark = box->text();
    m_check.checkDone(*object, tabCaption("TS5"), pages->currentIndex() == pageIndex("TS5"), *list, remark,
                      dateBox->text());
    box->setText(remark);
}
