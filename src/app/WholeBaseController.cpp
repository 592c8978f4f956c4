/*
 * Drives the two whole-base tabs of the main window. It builds SG7 from the base's tables through
 * WholeBaseFile, fills SG9 from SG7 through PlanningGrid for the chosen year, and runs the word
 * search and the two row filters of SG9 through WholeBaseSearch. The constructor wires the form's
 * buttons, menu items, year box and search box to the handlers, and counts every change of SG9 in
 * m_sg9Changes. The filters call tick() every m_rowsPerTick rows: it refreshes the total, runs
 * m_dispatch so the window handles events, and tells the filter to give up or stop. Between clicks
 * the search keeps its place in m_searchRow and m_searchCol.
 */
#include "WholeBaseController.h"

#include "Controls.h"
#include "Cp1251.h"
#include "FileReads.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "Prompts.h"
#include "Session.h"
#include "Sorting.h"
#include "StringGrid.h"
#include "System.h"
#include "WholeBaseFile.h"

#include "Hourglass.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {


// Line breaks inside message texts: the word search uses CrLf, the filter messages a lone Cr.
const QString CrLf = QStringLiteral("\r\n");
const QString Cr = QStringLiteral("\r");

// The text of a failed word search. col is the search column from the radio buttons, 0 to 5, and
// any other value falls into the last case. Columns 0 to 2 quote the word, and columns 3 to 5 name
// it bare; every variant ends with the same three lines of advice.
QString missMessage(int col, const QString &text)
{
    const QString q = QLatin1Char('"') + text + QLatin1Char('"');
    QString first;
    switch (col) {
    case 0: first = q + QStringLiteral(" В локализации -  не найдено."); break;
    case 1: first = q + QStringLiteral(" В Наименовании СИ -  не найдено."); break;
    case 2: first = q + QStringLiteral(" В Типе и Марке -  не найдено."); break;
    case 3: first = QStringLiteral("Заводской № ") + text + QStringLiteral(" не найден."); break;
    case 4: first = QStringLiteral("Инвентарный № ") + text + QStringLiteral(" не найден."); break;
    default: first = QStringLiteral("Номер ГРСИ ") + text + QStringLiteral(" не найден."); break;
    }
    return first + CrLf + QStringLiteral("Поиск выполняется по одному слову без пробелов.") + CrLf
        + QStringLiteral("Поиск частичных совпадений не выполняется.") + CrLf + QStringLiteral("Попробуйте другой вариант.");
}

// The column of the show-only filter from the text of its box. Typed text that is none of the
// three items searches the names, the box's first item.
int showOnlyColumn(const QString &boxText)
{
    if (boxText == u"в Типе и марке")
        return ColModel;
    if (boxText == u"в Технической х-ке")
        return ColTechAttr;
    return ColName;
}

} // namespace

// Parented to the form, so the form owns it. The default dispatch runs pending events, which lets
// the window repaint and take clicks, sBtn_Stop among them, while a long filter runs.
WholeBaseController::WholeBaseController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_dispatch([] { QCoreApplication::processEvents(); })
{
    // of() finds the controller by this name; renaming it makes every of() call come back empty.
    setObjectName(QStringLiteral("WholeBaseController"));
    auto click = [&](const char *name, void (WholeBaseController::*handler)()) {
        Controls::onClicked(form, name, this, handler);
    };
    click("BtnOK", &WholeBaseController::BtnOKClick);
    click("Button3", &WholeBaseController::Button3Click);
    click("Button4", &WholeBaseController::Button4Click);
    click("Button5", &WholeBaseController::Button5Click);
    click("ButtonHideSellect", &WholeBaseController::ButtonHideSellectClick);
    click("sButton9", &WholeBaseController::sButton9Click);
    click("sBtn_ShowDevice", &WholeBaseController::sBtn_ShowDeviceClick);
    click("sBtn_HideWord", &WholeBaseController::sBtn_HideWordClick);
    click("sBtn_Stop", &WholeBaseController::sBtn_StopClick);
    auto item = [&](const char *name, void (WholeBaseController::*handler)()) {
        Controls::onTriggered(form, name, this, handler);
    };
    item("MenuItem11", &WholeBaseController::MenuItem11Click);
    item("N2", &WholeBaseController::N2Click);
    item("N41", &WholeBaseController::N41Click);
    item("MenuItem13", &WholeBaseController::MenuItem13Click);

    if (auto *year = form.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"))) {
        // The year is judged when typing ends, not at every digit on the way to it.
        year->setKeyboardTracking(false);
        connect(year, &QSpinBox::valueChanged, this, &WholeBaseController::sDecSpinEditChange);
    }
    if (auto *e = form.ctl<QLineEdit>(QStringLiteral("sEdit2"))) {
        connect(e, &QLineEdit::textChanged, this, &WholeBaseController::sEdit2Change);
        // Enter in the search box runs the same search as a click on sButton9.
        connect(e, &QLineEdit::returnPressed, this, &WholeBaseController::sButton9Click);
        // The event filter swallows blanks typed into sEdit2 and sEditObrWord.
        e->installEventFilter(this);
    }
    if (auto *e = form.ctl<QLineEdit>(QStringLiteral("sEditObrWord")))
        e->installEventFilter(this);

    StringGrid &g = sg9();
    // Picking a cell switches grid editing on for month columns and off elsewhere.
    g.OnSelectCell = [this](int col, int row) { SG9SelectCell(col, row); };
    const auto changed = [this] { ++m_sg9Changes; };
    // Every reset, row insertion or removal, and cell or header change of SG9 bumps the counter.
    // tick() compares it before and after dispatching events to see whether another command
    // touched the grid.
    connect(&g, &StringGrid::modelReset, this, changed);
    connect(&g, &StringGrid::rowsRemoved, this, changed);
    connect(&g, &StringGrid::rowsInserted, this, changed);
    connect(&g, &StringGrid::dataChanged, this, changed);
    connect(&g, &StringGrid::headerDataChanged, this, changed);
    if (GridView *v = form.view(QStringLiteral("SG9"))) {
        connect(v, &GridView::mouseDown, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { SG9MouseDown(b, pos); });
    }
}

// Looks among the form's children for the object name set in the constructor; null when the form
// has no controller.
WholeBaseController *WholeBaseController::of(const Form1 &form)
{
    return form.findChild<WholeBaseController *>(QStringLiteral("WholeBaseController"));
}

StringGrid &WholeBaseController::sg7() const
{
    return *m_form.grid(QStringLiteral("SG7"));
}

StringGrid &WholeBaseController::sg9() const
{
    return *m_form.grid(QStringLiteral("SG9"));
}

void WholeBaseController::message(const QString &text) const
{
    m_form.session().prompts().showMessage(text);
}

// rows below 1 become 1: for example, 0 makes a filter tick after every row.
void WholeBaseController::setDispatch(std::function<void()> dispatch, int rows)
{
    m_dispatch = std::move(dispatch);
    m_rowsPerTick = qMax(1, rows);
}

void WholeBaseController::setTotal(int count)
{
    // Edit23 shows the count as PlanningGrid::totalText formats it.
    Controls::setEditText(m_form, QStringLiteral("Edit23"), PlanningGrid::totalText(count));
}

// ---- Building SG7 ----

void WholeBaseController::rebuildWholeBase(View view)
{
    // A fresh FileReads, so every file of the base is read anew.
    FileReads reads;
    rebuildWholeBase(view, reads);
}

void WholeBaseController::rebuildWholeBase(View view, FileReads &reads)
{
    Hourglass wait;
    const Session &s = m_form.session();
    if (view == View::Passports) {
        const WholeBaseFile::Content content =
            WholeBaseFile::build(s.DBFDir, WholeBaseFile::Layout::Sectioned, reads, m_lastSize[0]);
        m_lastSize[0] = content.bytes.size();
        StringGrid &g = sg7();
        WholeBaseFile::load(content, g, true);
        // Column 0 gets width 0, which hides it, before the other columns are fitted.
        g.setColWidths(0, 0);
        m_form.AutoSizeSG7Cols();
        // The photo revision reads the text. A reader writes nothing into the base.
        if (!s.readOnly() && !content.failures.isEmpty()) {
            // A table or list left out of the text would make the photos of its instruments look
            // unused: the revision waits for a base read whole, and the user learns why now.
            s.prompts().showError(QStringLiteral("Папка фотографий не проверена, ни одна фотография не удалена: "
                                                 "не удалось прочитать файлы базы:\r\n")
                                  + MessageText::joined(content.failures, QStringLiteral("\r\n")));
        } else if (!s.readOnly()) {
            // The text holds every row of the base: the revision reads it here, in memory.
            m_revisionText = &content.bytes;
            if (auto *revision = m_form.findChild<QAction *>(QStringLiteral("N42")))
                revision->trigger();
            // Cleared at once, so revisionText() never hands out the text after content is gone.
            m_revisionText = nullptr;
        }
        return;
    }
    // The labelled whole base serves only the grids of this window; it never goes to disk.
    const WholeBaseFile::Content content =
        WholeBaseFile::build(s.DBFDir, WholeBaseFile::Layout::Labelled, reads, m_lastSize[1]);
    m_lastSize[1] = content.bytes.size();
    // SG9 loses its fixed columns before BtnOKClick rebuilds it from the new SG7.
    sg9().setFixedCols(0);
    WholeBaseFile::load(content, sg7(), false);
    BtnOKClick();
}

void WholeBaseController::resetSearchCursor()
{
    m_searchRow = 0;
    m_searchCol = 0;
}

// ---- The planning grid ----

QString WholeBaseController::yearText() const
{
    auto *year = m_form.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"));
    // cleanText drops the box's prefix and suffix; without the box the text is empty.
    return year ? year->cleanText() : QString();
}

int WholeBaseController::chosenYear() const
{
    // toInt gives 0 for empty or non-numeric text.
    return yearText().toInt();
}

QByteArray WholeBaseController::scheduleHeader()
{
    // The grid keeps only its current columns; the titles of the schedule columns are kept here
    // while the list shows 14 columns. The cells that the grid still has are the newer ones.
    const StringGrid &g = sg9();
    // Row 0 of SG9 is split into its cells, then cut or padded to the grid's column count. Columns
    // past that count come from the stored m_header. Example: a 14-column grid and 27 stored
    // titles give the grid's 14 cells plus stored titles 14 to 26, 27 in all.
    QList<QByteArray> cells = g.rawLine(0).split('\t');
    while (cells.size() > g.ColCount())
        cells.removeLast();
    while (cells.size() < g.ColCount())
        cells.append(QByteArray());
    const QList<QByteArray> kept = m_header.split('\t');
    for (qsizetype c = cells.size(); c < kept.size(); ++c)
        cells.append(kept[c]);
    m_header = cells.join('\t');
    return m_header;
}

void WholeBaseController::fillPlanningGrid(PlanningGrid::Mode mode)
{
    // Clearing sEdit2 also fires sEdit2Change when the box held text, which resets the whole
    // search cursor.
    m_form.setControlEnabled("ButtonHideSellect", false);
    m_searchRow = 0;
    if (auto *e = m_form.ctl<QLineEdit>(QStringLiteral("sEdit2")))
        e->clear();
    // Only the full list clears the two filter boxes; the schedules keep them.
    if (mode == PlanningGrid::Mode::List) {
        for (const char *n : {"sEditObrWord", "sEditObr"}) {
            if (auto *e = m_form.ctl<QLineEdit>(QString::fromLatin1(n)))
                e->clear();
        }
    }
    Hourglass wait;
    StringGrid &g = sg9();
    // The header is taken before the grid is rebuilt, so the titles of columns the current grid
    // lacks are not lost.
    const QByteArray header = scheduleHeader();
    // With an invalid year, the grid is cleared to its header and the error quotes the last day of
    // the typed year.
    if (!PlanningGrid::validYearText(yearText())) {
        PlanningGrid::clear(g, mode, header);
        m_form.session().prompts().showError(QStringLiteral("\"31.12.%1\" не является правильной датой").arg(yearText()));
        return;
    }
    const Session &s = m_form.session();
    // Rows are copied from SG7 for the mode, the year and today's date. The returned count becomes
    // the shown total.
    const int copied = PlanningGrid::build(sg7(), g, mode, header, chosenYear(), s.clock().today());
    if (mode == PlanningGrid::Mode::WithoutVerification)
        g.setRow(g.RowCount() - 1);
    m_form.AutoSizeSG9Cols();
    // Row selection comes back on, since a press on a month cell may have turned it off.
    g.setOption(StringGrid::goRowSelect, true);
    setTotal(copied);
}

void WholeBaseController::BtnOKClick()
{
    fillPlanningGrid(PlanningGrid::Mode::List);
}

void WholeBaseController::Button3Click()
{
    fillPlanningGrid(PlanningGrid::Mode::WithoutVerification);
}

void WholeBaseController::Button4Click()
{
    fillPlanningGrid(PlanningGrid::Mode::Due);
}

void WholeBaseController::Button5Click()
{
    fillPlanningGrid(PlanningGrid::Mode::Overdue);
}

void WholeBaseController::sDecSpinEditChange()
{
    auto *year = m_form.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"));
    const int current = m_form.session().clock().today().year();
    // A year below today's is refused. Setting the current year fires valueChanged again, but that
    // value passes this check, so the handler does not loop.
    if (!year || year->value() >= current)
        return;
    Prompts &p = m_form.session().prompts();
    p.beep();
    p.showMessage(QStringLiteral("Нельзя планировать прошлое"));
    year->setValue(current);
}

void WholeBaseController::SG9SelectCell(int col, int)
{
    StringGrid &g = sg9();
    // Columns from FirstMonthCol up to, but not including, ScheduleColumns are editable; the other
    // branch only turns editing off.
    if (col >= PlanningGrid::FirstMonthCol && col < PlanningGrid::ScheduleColumns) {
        // Month cells take a note typed into them; it lives in the grid only.
        g.setOption(StringGrid::goRowSelect, false);
        g.setOption(StringGrid::goEditing, true);
    } else {
        g.setOption(StringGrid::goEditing, false);
    }
}

void WholeBaseController::SG9MouseDown(Qt::MouseButton button, QPoint pos)
{
    StringGrid &g = sg9();
    GridView *v = m_form.view(QStringLiteral("SG9"));
    // Without the view the cell is (-1, -1): the current row is used, and the press counts as
    // outside the month cells.
    const QPoint cell = v ? v->MouseToCell(pos) : QPoint(-1, -1);
    // A left press makes the pressed cell current before the grid's own handling is done.
    const int row = (button == Qt::LeftButton && cell.y() >= g.FixedRows()) ? cell.y() : g.Row();
    // The last row is not an instrument: totals are RowCount() - 2, leaving out the header and
    // that row.
    if (button == Qt::LeftButton && row == g.RowCount() - 1)
        message(QStringLiteral("Невозможно с этой строкой"));
    // Any column from FirstMonthCol on counts here, with no upper bound.
    const bool monthCell = cell.x() >= PlanningGrid::FirstMonthCol;
    g.setOption(StringGrid::goRowSelect, !monthCell);
    m_form.setControlEnabled("ButtonHideSellect", !monthCell);
}

void WholeBaseController::ButtonHideSellectClick()
{
    Hourglass wait;
    StringGrid &g = sg9();
    const int row = g.Row();
    // Only rows 1 to RowCount() - 2 can go. Example: with 10 rows, rows 1 to 8 are removable, and
    // after one removal the total reads 7.
    if (row < 1 || row >= g.RowCount() - 1)
        return;
    g.deleteRow(row);
    m_form.AutoSizeSG9Cols();
    setTotal(g.RowCount() - 2);
}

void WholeBaseController::sortPlanningGrid(const std::function<void(StringGrid &)> &sort)
{
    Hourglass wait;
    StringGrid &g = sg9();
    sort(g);
    // After any sort, the view returns to the first row under the header.
    g.setTopRow(1);
}

void WholeBaseController::MenuItem11Click()
{
    sortPlanningGrid([](StringGrid &g) { Sorting::SortBaseGridByText(g, ColNo); });
}

void WholeBaseController::N2Click()
{
    sortPlanningGrid([](StringGrid &g) { Sorting::SortBaseGridByText(g, ColName); });
}

void WholeBaseController::N41Click()
{
    sortPlanningGrid([](StringGrid &g) { Sorting::SortBaseGridByText(g, ColModel); });
}

void WholeBaseController::MenuItem13Click()
{
    sortPlanningGrid([](StringGrid &g) {
        Sorting::SortBaseGridByText(g, ColInter);
        // The date sort runs last, so it sets the final order.
        Sorting::SortBaseGridByDate(g, ColD2);
    });
}

// ---- Word search ----

void WholeBaseController::sEdit2Change()
{
    // Any edit of the search word restarts the search from the top.
    resetSearchCursor();
    if (auto *b = m_form.ctl<QPushButton>(QStringLiteral("sButton9"))) {
        b->setEnabled(true);
        b->setDefault(true);
    }
}

bool WholeBaseController::eventFilter(QObject *watched, QEvent *event)
{
    // A key press whose text is a single blank is swallowed in both boxes; only sEditObrWord says
    // why. Every other event goes on as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->text() == QLatin1String(" ")) {
        // Both boxes take one word: a blank is never typed in.
        if (watched->objectName() == QLatin1String("sEditObrWord"))
            message(QStringLiteral("Только одно слово!"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WholeBaseController::sButton9Click()
{
    auto *edit = m_form.ctl<QLineEdit>(QStringLiteral("sEdit2"));
    const QString text = edit ? edit->text() : QString();
    if (text.isEmpty()) {
        message(QStringLiteral("Введите поисковый запрос:") + CrLf + QStringLiteral("Слово или Номер СИ,") + CrLf
                + QStringLiteral("Выберите направление поиска"));
        return;
    }
    // The search compares Windows-1251 bytes, lower-cased by WholeBaseSearch.
    const QByteArray word = WholeBaseSearch::lowerCase(Cp1251::encode(text));
    // The last checked button of sRadioButton0 to sRadioButton5 picks the column. With none
    // checked, m_searchCol keeps its value, 0 after a reset.
    for (int c = 0; c <= 5; ++c) {
        auto *radio = m_form.ctl<QRadioButton>(QStringLiteral("sRadioButton%1").arg(c));
        if (radio && radio->isChecked())
            m_searchCol = c;
    }
    // The search starts one row past the previous hit: after a hit on row 7 it starts at row 8,
    // and after a reset at row 1, under the header.
    ++m_searchRow;
    StringGrid &g = sg9();
    const int hit = WholeBaseSearch::findWord(g, m_searchCol, word, m_searchRow);
    if (hit >= 0) {
        g.setTopRow(hit);
        // The hit row is selected from column 0 to ColRemark, and the next click searches past it.
        g.setSelection(QRect(QPoint(0, hit), QPoint(ColRemark, hit)));
        m_searchRow = hit;
        return;
    }
    // On a miss the box is cleared. That fires sEdit2Change, which resets the cursor, so the next
    // search starts from the top.
    message(missMessage(m_searchCol, text));
    if (edit)
        edit->clear();
}

// ---- Filters ----

WholeBaseSearch::Tick WholeBaseController::tick(int rowCount)
{
    // The total leaves out the header and the last row.
    setTotal(rowCount - 2);
    const quint64 before = m_sg9Changes;
    if (m_dispatch)
        m_dispatch();
    // A command run meanwhile (the list rebuilt, a sort, the other filter) owns the grid now.
    if (m_sg9Changes != before)
        return WholeBaseSearch::Tick::Abandon;
    // The stop flag is checked after dispatching, because a click on sBtn_Stop arrives during
    // m_dispatch.
    return m_stopFlag ? WholeBaseSearch::Tick::Stop : WholeBaseSearch::Tick::Go;
}

void WholeBaseController::sBtn_ShowDeviceClick()
{
    // sBtn_HideWord stays disabled while this filter runs, so the other filter cannot start
    // alongside it.
    m_stopFlag = false;
    m_form.setControlEnabled("sBtn_HideWord", false);
    StringGrid &g = sg9();
    // The view goes to row 1 before the checks, whatever their outcome.
    g.setTopRow(1);
    g.setSelection(QRect(QPoint(0, 1), QPoint(ColRemark, 1)));
    auto *box = m_form.ctl<QComboBox>(QStringLiteral("CmbSearch"));
    const QString boxText = box ? box->currentText() : QString();
    const int col = showOnlyColumn(boxText);
    const QString text = Controls::editText(m_form, QStringLiteral("sEditObr"));
    if (text.isEmpty()) {
        message(QStringLiteral("Чтобы вывести в таблицу только приборы,") + Cr + QStringLiteral("соответствующие критерию,")
                + Cr + QStringLiteral("введите полный текст критерия для поиска"));
        return;
    }
    const QByteArray filterText = WholeBaseSearch::lowerCase(Cp1251::encode(text));
    // When no cell of the column matches, the grid is left untouched and only a message is shown.
    if (!WholeBaseSearch::anyCellEquals(g, col, filterText)) {
        message(boxText + Cr + text + Cr + QStringLiteral("Нет совпадений"));
        m_form.setControlEnabled("sBtn_HideWord", true);
        return;
    }
    const auto out = WholeBaseSearch::showOnly(g, col, filterText, [this](int rows) { return tick(rows); },
                                               m_rowsPerTick);
    // Another command changed the grid meanwhile. This one stops there: no total, no scroll, and
    // only the other filter's button comes back.
    if (out.abandoned) {
        m_form.setControlEnabled("sBtn_HideWord", true);
        return;
    }
    setTotal(g.RowCount() - 2);
    g.setTopRow(1);
    g.setSelection(QRect(QPoint(0, 1), QPoint(ColRemark, 1)));
    m_form.AutoSizeSG9Cols();
    // The export controls are shown only after the filter has run to its end.
    for (const char *n : {"ExportStat_Name", "ExportStat_Types", "ExportStat_TechAttr"})
        m_form.setControlVisible(n, true);
    m_form.setControlEnabled("sBtn_HideWord", true);
}

void WholeBaseController::sBtn_HideWordClick()
{
    m_stopFlag = false;
    m_form.setControlEnabled("sBtn_ShowDevice", false);
    const QString text = Controls::editText(m_form, QStringLiteral("sEditObrWord"));
    if (text.isEmpty()) {
        message(QStringLiteral("Чтобы скрыть приборы из отображения в таблице,") + Cr
                + QStringLiteral("введите ключевое слово из колонки \"Локализация СИ\"."));
        return;
    }
    // The hide filter always searches the localisation column; it needs no column box.
    const QByteArray word = WholeBaseSearch::lowerCase(Cp1251::encode(text));
    StringGrid &g = sg9();
    const auto out = WholeBaseSearch::hideByWord(g, word, [this](int rows) { return tick(rows); }, m_rowsPerTick);
    if (out.abandoned) {
        m_form.setControlEnabled("sBtn_ShowDevice", true);
        return;
    }
    setTotal(g.RowCount() - 2);
    // The view goes to where the last removed row was, clamped to the last row. For example,
    // lastRemoved 50 with 40 rows left shows row 39.
    if (out.lastRemoved > 0) {
        const int row = qMin(out.lastRemoved, g.RowCount() - 1);
        g.setTopRow(row);
        g.setSelection(QRect(QPoint(0, row), QPoint(ColRemark, row)));
    }
    if (out.stopped)
        return; // "стоп" has enabled both buttons
    if (out.removed == 0) {
        // The quoted word is the lower-cased one, not the text as typed.
        message(QStringLiteral("В \"Локализации СИ\"") + Cr + QLatin1Char('"') + Cp1251::decode(word) + QLatin1Char('"')
                + Cr + QStringLiteral("Нет совпадений"));
    }
    m_form.setControlEnabled("sBtn_ShowDevice", true);
}

void WholeBaseController::sBtn_StopClick()
{
    // The running filter sees the flag at its next tick and stops.
    m_stopFlag = true;
    m_form.setControlEnabled("sBtn_ShowDevice", true);
    m_form.setControlEnabled("sBtn_HideWord", true);
}
