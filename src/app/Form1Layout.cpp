// Construction of the main window's controls, by area. Names are the ones the handlers use; the
// controls do nothing here, each feature connects its own.
#include "CellPainter.h"
#include "Controls.h"
#include "DateEdit.h"
#include "Form1.h"
#include "GridView.h"
#include "Places.h"
#include "Session.h"
#include "StringGrid.h"
#include "SummaryPanel.h"
#include "System.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// makeGrid takes the painter mode as a plain int, so each CellPainter::Mode used by the build
// tables below is converted once here and the tables stay short.
constexpr int List = int(CellPainter::Mode::List);
constexpr int WholeBase = int(CellPainter::Mode::WholeBase);
constexpr int Planning = int(CellPainter::Mode::Planning);
constexpr int ParamColumn = int(CellPainter::Mode::ParamColumn);
constexpr int Print = int(CellPainter::Mode::Print);
constexpr int Journal = int(CellPainter::Mode::Journal);

using MakeGrid = std::function<GridView *(const QString &name, int cols, int rows, int colWidth, int rowHeight,
                                          int mode, QWidget *parent)>;

using Controls::named;

// A row of controls that scrolls sideways instead of holding its window wide: as tall as the row
// (and its scroll bar), as narrow as the window needs.
class SidewaysScroll : public QScrollArea
{
public:
    // Ownership of the row passes to the scroll area through setWidget. The widget is resizable,
    // so on a window wider than the row the row is stretched to fill the viewport. Only the
    // horizontal bar can appear, because the vertical bar is switched off.
    SidewaysScroll(QWidget *row, QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(row);
    }
    // Height is the row's own height plus the height of the horizontal scroll bar. When the window
    // grows too narrow and the bar appears, it then sits below the fields instead of covering
    // them. Width is the row's full width, so on a wide enough window nothing scrolls.
    QSize sizeHint() const override
    {
        const QSize row = widget()->sizeHint();
        return {row.width(), row.height() + horizontalScrollBar()->sizeHint().height()};
    }
    // The minimum width of 120 is what lets the layout shrink this area far below the row's width,
    // so the row no longer holds the window wide. The minimum height equals the hint, so the row
    // is never squeezed vertically.
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }
};

// A named frame with the styled panel shape. Every panel below starts from this, and
// buildFloatingPanels later swaps the shape for a plain panel.
QFrame *panel(const char *name, QWidget *parent)
{
    auto *f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// A null name leaves the label without an object name. chooserPanel relies on this for the
// organisations panel, whose heading and rename labels are never looked up. Names are plain ASCII,
// so Latin-1 conversion is enough.
QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    return named(new QPushButton(text, parent), name);
}

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    return named(new QLineEdit(parent), name);
}

// A read-only box whose width is capped. Its callers pass 70 for the state counters, 80 for
// MemSumm, 60 for the object and organisation counts, and 110 for the schedule total.
QLineEdit *readOnlyBox(const char *name, int width, QWidget *parent)
{
    QLineEdit *e = lineEdit(name, parent);
    e->setReadOnly(true);
    e->setMaximumWidth(width);
    return e;
}

QComboBox *comboBox(const char *name, QWidget *parent)
{
    auto *c = named(new QComboBox(parent), name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert); // the catalogues decide what joins a list
    // Keeps room for at least eight characters, so a box whose list is still empty does not
    // collapse to a sliver in the editor row.
    c->setMinimumContentsLength(8);
    // The box offers the entries that begin with the typed text in a list under it and fills in
    // nothing itself: an inline completion would be taken by the next Tab. Letter case counts, so
    // Enter on a typed text that differs from an entry only in case keeps the typed text.
    QCompleter *offer = c->completer();
    offer->setCompletionMode(QCompleter::PopupCompletion);
    offer->setCaseSensitivity(Qt::CaseSensitive);
    return c;
}

// The interval is in months, from 0 to 999, and defaults to 12. The date editor's own help text
// tells the user that an interval of 0 clears the verification cells.
QSpinBox *intervalBox(const char *name, QWidget *parent)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(0, 999);
    s->setValue(12);
    return s;
}

// A default-constructed colour is invalid and leaves that palette role as the skin has it. The
// "good" counter passes {} for both colours and keeps the ordinary box look. The other three
// counters get a coloured base and black text.
QLineEdit *counter(const char *name, const QColor &bg, const QColor &fg, QWidget *parent)
{
    QLineEdit *e = readOnlyBox(name, 70, parent);
    QPalette p = e->palette();
    if (bg.isValid())
        p.setColor(QPalette::Base, bg);
    if (fg.isValid())
        p.setColor(QPalette::Text, fg);
    e->setPalette(p);
    return e;
}

// The four state counters along the lower edge of a list tab.
QWidget *counterRow(const char *goodLabel, const char *good, const char *expiring, const char *finished,
                    const char *without, QWidget *parent)
{
    // Only the four counter boxes are named; the labels between them stay anonymous. countStates
    // fills the boxes by the names given here, so each tab's row must carry that tab's own four
    // names.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    h->addWidget(new QLabel(QString::fromUtf8(goodLabel), row));
    h->addWidget(counter(good, {}, {}, row));
    h->addWidget(new QLabel(QStringLiteral("Истекает"), row));
    // The state colours behind figures in the ordinary black of text, whatever the skin: grey
    // figures would look like a box that is switched off.
    h->addWidget(counter(expiring, QColor(255, 255, 0), Qt::black, row));
    h->addWidget(new QLabel(QStringLiteral("Завершена"), row));
    h->addWidget(counter(finished, QColor(255, 0, 0), Qt::black, row));
    h->addWidget(new QLabel(QStringLiteral("Без поверки"), row));
    h->addWidget(counter(without, Qt::white, Qt::black, row));
    h->addStretch();
    return row;
}

// The tab's layout has no margins and a spacing of 2, so the grid runs to the tab's edges and the
// counter row sits right under it.
QVBoxLayout *tabLayout(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    return v;
}

// The name goes on both the menu and its menu action. A lookup by name, such as setControlEnabled
// or setControlVisible, then finds the action that shows or hides the whole submenu, not only the
// menu object.
QMenu *submenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

// Same naming as submenu, for a menu placed directly on the bar. The menu is parented to the bar,
// so findChild from the window reaches it.
QMenu *topMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    auto *m = new QMenu(caption, bar);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    bar->addMenu(m);
    return m;
}

// Items are found later only through the object name set here. The caption is free text and may be
// empty, as it is for the base slots of the storage menus.
QAction *item(QMenu *parent, const char *name, const QString &caption)
{
    QAction *a = parent->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Separators are named too, so a handler can hide a separator together with the items around it.
QAction *separator(QMenu *parent, const char *name)
{
    QAction *a = parent->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A grid or memo opens its popup menu on a right click; the menu's name stays on the control as
// its "PopupMenu" property, as the handlers that switch items look it up.
void attachPopup(QAbstractScrollArea *control, QMenu *menu)
{
    // With CustomContextMenu, Qt emits customContextMenuRequested instead of sending the control a
    // default context-menu event. The lambda below turns that signal into this menu's popup.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    control->setProperty("PopupMenu", menu->objectName());
    // The menu is the connection's context, so the connection goes away when the menu is
    // destroyed. For a scroll area the position arrives in viewport coordinates, which is why it
    // is mapped through viewport() rather than the control itself.
    QObject::connect(control, &QWidget::customContextMenuRequested, menu, [control, menu](const QPoint &pos) {
        menu->popup(control->viewport()->mapToGlobal(pos));
    });
}

// ---- Tabs ----

void buildListTabs(QTabWidget *pages, const MakeGrid &makeGrid)
{
    // One row per list tab: the tab and grid names, the caption, the label before the good
    // counter, and the names of its four counter boxes.
    struct ListTab {
        const char *tab, *caption, *grid, *goodLabel, *good, *expiring, *finished, *without;
    };
    // The order of this table is the index order of the first four tabs. Each tab has its own set
    // of counter names, for example SG2 fills Edit35, Edit5, Edit6 and Edit25.
    const ListTab lists[] = {
        {"TS1", "Приборы КИП и А СКЛАД", "SG1", "Годных", "Edit34", "Edit1", "Edit4", "Edit24"},
        {"TS2", "Приборы КИП и А в ПОВЕРКУ", "SG2", "Годен", "Edit35", "Edit5", "Edit6", "Edit25"},
        {"TS3", "Приборы КИП и А в РЕМОНТ", "SG3", "Годен", "Edit36", "Edit7", "Edit8", "Edit26"},
        {"TS4", "Приборы КИП и А на СПИСАНИЕ", "SG4", "Годен", "Edit37", "Edit9", "Edit10", "Edit27"},
    };
    for (const ListTab &l : lists) {
        QWidget *tab = named(new QWidget(pages), l.tab);
        QVBoxLayout *tv = tabLayout(tab);
        // Each grid has 14 columns, 2 rows, 180-pixel columns, 40-pixel rows and the List painter
        // mode. It is built hidden and takes all the tab's spare height through stretch 1.
        GridView *g = makeGrid(QString::fromLatin1(l.grid), 14, 2, 180, 40, List, tab);
        g->hide();
        tv->addWidget(g, 1);
        // Only the warehouse tab gets the FTP panel. QByteArrayView compares the C string's
        // contents, not its pointer.
        if (QByteArrayView(l.tab) == "TS1") {
            // The FTP panel of the warehouse tab; its controls come with the FTP reserve.
            QFrame *ftp = panel("sPanel13", tab);
            ftp->hide();
            tv->addWidget(ftp);
        }
        tv->addWidget(counterRow(l.goodLabel, l.good, l.expiring, l.finished, l.without, tab));
        pages->addTab(tab, QString::fromUtf8(l.caption));
    }
}

// The chooser of the objects or the organisations: pick one in the box, create, open, delete or
// rename it. The two differ only in names and texts; a null name leaves a label unnamed.
struct ChooserPanel
{
    // The names of the chooser's controls and the texts of its labels. headingName and
    // renameLabelName may be null; every other name must be given.
    const char *panel;
    const char *headingName;
    QString heading;
    const char *box, *add, *load, *del;
    QString delTip;
    const char *renameLabelName;
    QString renameLabel;
    const char *renameEdit, *rename;
    QString renameCaption;
};

// The panel is built hidden. The layout is the heading, then the box, then a row of create, open
// and delete buttons, then the rename label, edit and button, then a stretch that pushes
// everything up.
QFrame *chooserPanel(const ChooserPanel &c, QWidget *tab)
{
    QFrame *f = panel(c.panel, tab);
    f->hide();
    auto *v = new QVBoxLayout(f);
    v->addWidget(label(c.headingName, c.heading, f));
    QComboBox *box = comboBox(c.box, f);
    // Shows up to 20 entries before the dropdown scrolls; the default shows fewer.
    box->setMaxVisibleItems(20);
    v->addWidget(box);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = button(c.add, QStringLiteral("Создать"), f);
    add->setToolTip(QStringLiteral("Добавить объект во все списки"));
    buttons->addWidget(add);
    buttons->addWidget(button(c.load, QStringLiteral("Открыть"), f));
    QPushButton *del = button(c.del, QStringLiteral("Удалить"), f);
    del->setToolTip(c.delTip);
    buttons->addWidget(del);
    v->addLayout(buttons);
    v->addWidget(label(c.renameLabelName, c.renameLabel, f));
    v->addWidget(lineEdit(c.renameEdit, f));
    v->addWidget(button(c.rename, c.renameCaption, f));
    v->addStretch();
    return f;
}

// The right-hand column of the objects and organisations tabs: a title, how the tab is used, and
// the chooser below them.
QVBoxLayout *helpColumn(const char *titleName, const QString &title, const char *howToName, const QString &howTo,
                        QWidget *chooser, QWidget *tab)
{
    // The returned layout has no parent yet. The caller's addLayout installs it, and the title,
    // help text and chooser then sit in the tab's layout. The trailing stretch keeps them at the
    // top.
    auto *help = new QVBoxLayout;
    help->addWidget(label(titleName, title, tab));
    QLabel *text = label(howToName, howTo, tab);
    text->setWordWrap(true);
    help->addWidget(text);
    help->addWidget(chooser);
    help->addStretch();
    return help;
}

void buildObjectTab(QTabWidget *pages, const MakeGrid &makeGrid)
{
    QWidget *tab = named(new QWidget(pages), "TS5");
    QVBoxLayout *tv = tabLayout(tab);
    auto *row = new QHBoxLayout;
    // The parameter column is one column by 101 rows, one row per position. It is 200 wide, and
    // the fixed width of 204 gives the 200-pixel column a little slack in the view.
    GridView *param = makeGrid(QStringLiteral("SG5C"), 1, 101, 200, 40, ParamColumn, tab);
    // No fixed header row, so every one of the 101 rows is an editable parameter name. goEditing
    // lets the user type straight into the cells.
    param->grid()->setFixedRows(0);
    param->grid()->setOption(StringGrid::goEditing, true);
    param->setFixedWidth(204);
    param->hide();
    // The positions grid is 101 rows deep, matching the parameter column row for row, and takes
    // the rest of the row's width.
    GridView *positions = makeGrid(QStringLiteral("SG5"), 14, 101, 180, 40, List, tab);
    positions->hide();
    row->addWidget(param);
    row->addWidget(positions, 1);

    QFrame *objects = chooserPanel({.panel = "sPanel5",
                                    .headingName = "sLabel3",
                                    .heading = QStringLiteral("Создать, выбрать или переименовать объект"),
                                    .box = "CmBox0",
                                    .add = "BtnAdd0",
                                    .load = "BtnLoad",
                                    .del = "BtnDel0",
                                    .delTip = QStringLiteral("Удалить объект из списка и из базы данных"),
                                    .renameLabelName = "sLabel17",
                                    .renameLabel = QStringLiteral("Новое имя объекта"),
                                    .renameEdit = "EditRen",
                                    .rename = "BtnRen",
                                    .renameCaption = QStringLiteral("Переименовать объект")},
                                   tab);
    // SG5TKM is parented to the chooser panel but added to no layout, so it stays an invisible,
    // hidden grid. Its first column is fixed.
    GridView *tkm = makeGrid(QStringLiteral("SG5TKM"), 14, 101, 100, 17, List, objects);
    tkm->grid()->setFixedCols(1);
    tkm->hide();
    row->addLayout(helpColumn("Label1", QStringLiteral("Объекты"), "Label11",
                              QStringLiteral("Откройте объект и впишите в левую колонку названия контролируемых "
                                             "параметров: каждая строка - одна позиция объекта. Чтобы установить "
                                             "прибор на позицию, перетащите его строку мышью из списка склада на "
                                             "строку позиции."),
                              objects, tab));
    tv->addLayout(row, 1);

    // SGPrint is parented to the tab but not added to its layout, and it is hidden. With no fixed
    // rows, every row is data.
    GridView *print = makeGrid(QStringLiteral("SGPrint"), 14, 101, 180, 40, Print, tab);
    print->grid()->setFixedRows(0);
    print->hide();
    tv->addWidget(counterRow("Годен", "Edit38", "Edit11", "Edit12", "Edit28", tab));
    // The tab's first caption comes from noneOpenCaption for Place::Object, the caption shown
    // while no object is open.
    pages->addTab(tab, noneOpenCaption(Place::Object));
}

void buildOrganisationTab(QTabWidget *pages, const MakeGrid &makeGrid)
{
    QWidget *tab = named(new QWidget(pages), "TS8");
    QVBoxLayout *tv = tabLayout(tab);
    auto *row = new QHBoxLayout;
    GridView *g = makeGrid(QStringLiteral("SG8"), 14, 2, 180, 40, List, tab);
    g->hide();
    row->addWidget(g, 1);

    // Both label names are null, so the organisations panel's heading and rename labels stay
    // unnamed, unlike sLabel3 and sLabel17 on the objects panel.
    QFrame *orgs = chooserPanel({.panel = "sPanel_VS",
                                 .headingName = nullptr,
                                 .heading = QStringLiteral("Создать, выбрать или переименовать организацию"),
                                 .box = "CmBox_VS",
                                 .add = "BtnAdd_VS",
                                 .load = "BtnLoad_VS",
                                 .del = "BtnDel_VS",
                                 .delTip = QStringLiteral("Удалить организацию из списка и из базы данных"),
                                 .renameLabelName = nullptr,
                                 .renameLabel = QStringLiteral("Новое имя организации"),
                                 .renameEdit = "EditRen_VS",
                                 .rename = "BtnRen_VS",
                                 .renameCaption = QStringLiteral("Переименовать организацию")},
                                tab);
    row->addLayout(helpColumn("Label10", QStringLiteral("Внешние связи"), "Label12",
                              QStringLiteral("Создайте таблицу с именем сторонней организации. Перетащите в неё из "
                                             "списка поверки или ремонта только те приборы, которые эта организация "
                                             "принимает, и распечатайте список для отправки. После возврата "
                                             "приборов отредактируйте даты их поверки и перетащите их обратно на "
                                             "склад."),
                              orgs, tab));
    tv->addLayout(row, 1);
    tv->addWidget(counterRow("Годен", "Edit39", "Edit19", "Edit20", "Edit29", tab));
    pages->addTab(tab, noneOpenCaption(Place::Organisation));
}

void buildWholeBaseTab(QTabWidget *pages, const MakeGrid &makeGrid)
{
    QWidget *tab = named(new QWidget(pages), "TS7");
    auto *h = new QHBoxLayout(tab);
    h->setContentsMargins(0, 0, 0, 0);
    // The whole-base grid takes all width the photo panel leaves, through stretch 1.
    h->addWidget(makeGrid(QStringLiteral("SG7"), 14, 2, 180, 40, WholeBase, tab), 1);
    // The photo panel reads "Нет фото" until a picture covers it.
    QLabel *photo = label("sPanel7", QStringLiteral("Нет фото"), tab);
    photo->setFrameShape(QFrame::StyledPanel);
    photo->setAlignment(Qt::AlignCenter);
    // At 240 by 240 the panel keeps room for a picture even while the image label inside it is
    // empty.
    photo->setMinimumSize(240, 240);
    auto *pv = new QVBoxLayout(photo);
    pv->setContentsMargins(2, 2, 2, 2);
    // sImage1 fills the panel through its layout, so a picture set on it covers the panel's own
    // text.
    QLabel *image = label("sImage1", QString(), photo);
    image->setAlignment(Qt::AlignCenter);
    pv->addWidget(image);
    photo->hide();
    h->addWidget(photo);
    pages->addTab(tab, QStringLiteral("Паспорта и фото"));
}

void buildReportTab(QTabWidget *pages, const MakeGrid &makeGrid)
{
    QWidget *tab = named(new QWidget(pages), "TS6");
    QVBoxLayout *tv = tabLayout(tab);
    auto *memo = named(new QPlainTextEdit(tab), "sMemo1");
    QFont f = memo->font();
    f.setBold(true);
    memo->setFont(f);
    // Report lines are not wrapped; a long line scrolls sideways instead.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    tv->addWidget(memo, 1);
    for (const char *n : {"SG10", "SG10H"}) {
        // Two journal grids with 15 columns of 130 pixels each. Both are hidden and share the
        // tab's height with the memo through stretch 1.
        GridView *g = makeGrid(QString::fromLatin1(n), 15, 2, 130, 40, Journal, tab);
        g->hide();
        tv->addWidget(g, 1);
    }
    // SGTemp is 14 columns by 44 rows of 17 pixels. It is hidden and in no layout; its only other
    // use here is as a target of the objects popup.
    GridView *temp = makeGrid(QStringLiteral("SGTemp"), 14, 44, 120, 17, List, tab);
    temp->hide();
    pages->addTab(tab, QStringLiteral("ОТЧЁТЫ"));
}

void buildScheduleTab(QTabWidget *pages, const MakeGrid &makeGrid, int currentYear)
{
    QWidget *tab = named(new QWidget(pages), "TS9");
    QVBoxLayout *tv = tabLayout(tab);
    // The schedule grid is 27 columns by 2 rows, with 190-pixel columns and 42-pixel rows in the
    // Planning mode, and takes the tab's spare height.
    tv->addWidget(makeGrid(QStringLiteral("SG9"), 27, 2, 190, 42, Planning, tab), 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 2);
    bar->addWidget(new QLabel(QStringLiteral("График на "), tab));
    auto *year = named(new QSpinBox(tab), "sDecSpinEdit");
    // The range is 1 to 9999. The start value is the year handed in by buildWindow from the
    // session clock.
    year->setRange(1, 9999);
    year->setValue(currentYear);
    bar->addWidget(year);
    bar->addWidget(new QLabel(QStringLiteral("год:"), tab));
    struct Btn {
        const char *name, *caption, *hint;
    };
    const Btn buttons[] = {
        {"BtnOK", "Вся база", "Все приборы базы"},
        {"ButtonHideSellect", "Скрыть выбранный", "Скрыть прибор из графика"},
        {"Button3", "Без поверки", "Приборы без даты поверки"},
        {"Button4", "В поверку", "Подлежат поверке в выбранном году"},
        {"Button5", "Просрочены", "Не поверенные в прошлом году"},
    };
    for (const Btn &b : buttons) {
        QPushButton *p = button(b.name, QString::fromUtf8(b.caption), tab);
        p->setToolTip(QString::fromUtf8(b.hint));
        bar->addWidget(p);
    }
    // Starts disabled. The buttons are children of the tab, so findChild on the tab reaches it; it
    // would return null for a name missing from the table.
    tab->findChild<QPushButton *>(QStringLiteral("ButtonHideSellect"))->setEnabled(false);
    QLineEdit *total = readOnlyBox("Edit23", 110, tab);
    // A placeholder text that shows the total's form before any count is written into the box.
    total->setText(QStringLiteral("Всего: 0000"));
    bar->addWidget(total);

    // Filters of the whole-base list.
    QPushButton *show = button("sBtn_ShowDevice", QStringLiteral("Показать"), tab);
    show->setToolTip(QStringLiteral("Оставить в списке только приборы, у которых в выбранной колонке "
                                    "есть введённый текст"));
    bar->addWidget(show);
    QComboBox *column = comboBox("CmbSearch", tab);
    // The item order is the order of the three columns a search can target: name, type and model,
    // technical attribute.
    column->addItems({QStringLiteral("в Наименовании СИ"), QStringLiteral("в Типе и марке"),
                      QStringLiteral("в Технической х-ке")});
    column->setToolTip(QStringLiteral("Выбор колонки для поиска текста"));
    bar->addWidget(column);
    QLineEdit *text = lineEdit("sEditObr", tab);
    text->setToolTip(QStringLiteral("Искомый в выбранной колонке текст для отображения"));
    bar->addWidget(text);
    QPushButton *hide = button("sBtn_HideWord", QStringLiteral("Скрыть по слову:"), tab);
    hide->setToolTip(QStringLiteral("Убрать из списка приборы, в строке которых встречается это слово"));
    bar->addWidget(hide);
    QLineEdit *word = lineEdit("sEditObrWord", tab);
    word->setToolTip(QStringLiteral("Одно слово без пробелов; строки с ним будут скрыты"));
    bar->addWidget(word);
    QPushButton *stop = button("sBtn_Stop", QStringLiteral("стоп"), tab);
    // The \r\n splits the tooltip over two lines.
    stop->setToolTip(QStringLiteral("СТОП\r\nОстановить поиск"));
    bar->addWidget(stop);
    bar->addStretch();
    tv->addLayout(bar);

    // A hidden plain-text edit outside the layout. Its only role here is to exist under its name.
    auto *staging = named(new QPlainTextEdit(tab), "sMemo2");
    staging->hide();
    pages->addTab(tab, QStringLiteral("База и Графики"));
}

// ---- Panels below the tabs ----

QFrame *buildEditorPanel(QWidget *parent)
{
    QFrame *editor = panel("sPanel6", parent);
    editor->hide();
    auto *h = new QHBoxLayout(editor);
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    // Every field marked required gets this tooltip. Their captions end in an asterisk as well.
    const QString required = QStringLiteral("Обязательный параметр");
    struct Field {
        const char *label, *caption, *control, *plus, *minus;
        bool required;
    };
    // Each field is one grid column: label in row 0, control in row 1, and the plus and minus
    // buttons in row 3 when plus is given. Five fields have no catalogue buttons.
    const Field fields[] = {
        {"sLabel4", "Наименование СИ*", "CmbName", "sButton1", "sButton2", true},
        {"sLabel5", "Тип и марка*", "CmbModel", "sButton3", "sButton4", true},
        {"sLabel6", "Заводской №", "Edit2", nullptr, nullptr, false},
        {"sLabel7", "Инвентарный №", "Edit3", nullptr, nullptr, false},
        {"sLabel63", "№ в Гос.реестре", "sEdit4", nullptr, nullptr, false},
        {"sLabel8", "Техническая х-ка*", "CmbTechAttr", "sButton5", "sButton6", true},
        {"sLabel64", "Цена деления", "CmbDelen", "sButton17", "sButton18", false},
        {"Label13", "Класс*", "CmbKlass", "sButton12", "sButton13", true},
        {"sLabel9", "Год вып.*", "CmbYear", "sButton7", "sButton8", true},
        {"sLabel11", "Инт.(мес)", "sSpinEdit1", nullptr, nullptr, false},
        {"sLabel10", "Поверен", "sDateEdit1", nullptr, nullptr, false},
    };
    // The catalogue heading sits in row 2, between the controls and the plus and minus rows, and
    // spans the first two columns.
    g->addWidget(label("Label20", QStringLiteral("КАТАЛОГ"), editor), 2, 0, 1, 2);
    int col = 0;
    for (const Field &f : fields) {
        QLabel *l = label(f.label, QString::fromUtf8(f.caption), editor);
        if (f.required)
            l->setToolTip(required);
        g->addWidget(l, 0, col);
        const QByteArrayView control(f.control);
        QWidget *w = nullptr;
        // The control's kind follows its name. Any "Cmb" name becomes an editable catalogue box,
        // and sSpinEdit1 and sDateEdit1 get their own types. Every other name, namely Edit2, Edit3
        // and sEdit4, becomes a line edit.
        if (control.startsWith("Cmb")) {
            QComboBox *box = comboBox(f.control, editor);
            if (control == "CmbYear")
                box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), box));
            w = box;
        } else if (control == "sSpinEdit1") {
            w = intervalBox(f.control, editor);
        } else if (control == "sDateEdit1") {
            w = named(new DateEdit(editor), f.control);
        } else {
            w = lineEdit(f.control, editor);
        }
        g->addWidget(w, 1, col);
        if (f.plus) {
            auto *pm = new QHBoxLayout;
            // Builds the plus button and then the minus button of one field; the captions are "+"
            // and "-".
            for (const auto &[name, caption] : {std::pair{f.plus, "+"}, std::pair{f.minus, "-"}}) {
                QPushButton *b = button(name, QString::fromLatin1(caption), editor);
                b->setMaximumWidth(28);
                // Catalogue entries are added and removed by mouse only: Tab walks the fields, and a
                // space typed after it must never ask to delete an entry.
                b->setFocusPolicy(Qt::NoFocus);
                pm->addWidget(b);
            }
            pm->addStretch();
            g->addLayout(pm, 3, col);
        }
        ++col;
    }
    // Looked up by name after the loop, since the loop does not keep its line edits.
    editor->findChild<QLineEdit *>(QStringLiteral("Edit2"))
        ->setToolTip(QStringLiteral("Заводской номер прибора или слова Без номера"));
    // The eleven fields would hold the window over 1200 pixels wide; on a narrower window they scroll.
    auto *row = new QWidget;
    g->setContentsMargins(0, 0, 0, 0);
    row->setLayout(g);
    h->addWidget(new SidewaysScroll(row, editor), 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(button("BtnAdd", QStringLiteral("Добавить СИ"), editor));
    buttons->addWidget(button("BtnEdit", QStringLiteral("Редактировать СИ"), editor));
    buttons->addWidget(button("BtnDel", QStringLiteral("Удалить СИ"), editor));
    buttons->addWidget(button("sButton16", QStringLiteral("Очистить поля ввода"), editor));
    h->addLayout(buttons);
    return editor;
}

QFrame *buildDateEditorPanel(QWidget *parent)
{
    // Unlike the other lower panels, the date editor is not hidden here.
    QFrame *dates = panel("sPanel2", parent);
    auto *h = new QHBoxLayout(dates);
    auto *left = new QVBoxLayout;
    left->addWidget(label("Label21", QStringLiteral("РЕДАКТОР ГП"), dates));
    QLabel *how = label("Label2",
                        QStringLiteral("Выделите редактируемую строку, введите новый интервал и дату поверки. "
                                       "Чтобы очистить ячейки поверки прибора, оставьте поле  ввода даты поверки "
                                       "пустым или интервал установите в \"0\"."),
                        dates);
    how->setWordWrap(true);
    left->addWidget(how);
    h->addLayout(left, 1);
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Инт.(мес)"), dates), 0, 0);
    // The interval box starts at 12 months, the same as the catalogue's interval field.
    g->addWidget(intervalBox("sSpinEdit2", dates), 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Поверен"), dates), 0, 1);
    g->addWidget(named(new DateEdit(dates), "sDateEdit2"), 1, 1);
    g->addWidget(button("sButton10", QStringLiteral("Редактировать дату ГП"), dates), 1, 2);
    h->addLayout(g);
    return dates;
}

QFrame *buildSearchPanel(QWidget *parent)
{
    QFrame *search = panel("sPanel4", parent);
    search->hide();
    auto *h = new QHBoxLayout(search);
    h->addWidget(new QLabel(QStringLiteral("ПОИСК слова"), search));
    h->addWidget(lineEdit("sEdit2", search));
    h->addWidget(button("sButton9", QStringLiteral("Поиск"), search));
    // Each row pairs a radio button's name with its caption. The buttons share one parent and so
    // are mutually exclusive by Qt's default.
    const char *columns[][2] = {{"sRadioButton0", "Локализация СИ "}, {"sRadioButton1", "Наименование СИ "},
                                {"sRadioButton2", "Тип и марка "},    {"sRadioButton3", "Зав. № "},
                                {"sRadioButton4", "Инв. № "},         {"sRadioButton5", "№ ГРСИ "}};
    for (const auto &c : columns)
        h->addWidget(named(new QRadioButton(QString::fromUtf8(c[1]), search), c[0]));
    // The serial-number column is the search target until the user picks another.
    search->findChild<QRadioButton *>(QStringLiteral("sRadioButton3"))->setChecked(true);
    return search;
}

QFrame *buildReportPanel(QWidget *parent)
{
    QFrame *reports = panel("sPanel8", parent);
    reports->hide();
    auto *h = new QHBoxLayout(reports);
    auto *report = named(new QRadioButton(QStringLiteral("Отчет о поверке"), reports), "sRBreport");
    // The verification report is the selected view at start; the log is the other choice.
    report->setChecked(true);
    report->setToolTip(QStringLiteral("Показать отчет о поверке приборов"));
    h->addWidget(report);
    auto *log = named(new QRadioButton(QStringLiteral("Лог событий"), reports), "sRBlog");
    log->setToolTip(QStringLiteral("Показать лог событий"));
    h->addWidget(log);
    QPushButton *clear = button("sButton14", QStringLiteral("Очистить лог"), reports);
    clear->setToolTip(QStringLiteral("Начать новый лог"));
    clear->hide();
    h->addWidget(clear);
    // The label is created hidden without keeping the pointer, then recovered by name to add it to
    // the layout.
    label("Label16", QString(), reports)->hide();
    h->addWidget(reports->findChild<QLabel *>(QStringLiteral("Label16")));
    // The one-instrument history panel; its controls come with the journal viewer.
    h->addWidget(panel("sPanel9", reports), 1);
    return reports;
}

QFrame *buildStatusPanel(QWidget *parent)
{
    QFrame *status = panel("sPanel1", parent);
    // The fixed height of 26 keeps the status line one row tall on every page.
    status->setFixedHeight(26);
    auto *sh = new QHBoxLayout(status);
    sh->setContentsMargins(4, 0, 4, 0);
    sh->addWidget(label("sLabel2", QStringLiteral("Примечание:"), status));
    QLineEdit *remark = lineEdit("sEdit1", status);
    remark->setToolTip(QStringLiteral("Поле, оставленное пустым не заменит текста в графе"));
    sh->addWidget(remark, 1);
    QPushButton *change = button("sButton11", QStringLiteral("Изменить примечание"), status);
    change->setToolTip(QStringLiteral("Изменить только примечание"));
    sh->addWidget(change);
    sh->addWidget(label("sLabel13", QStringLiteral("Приборов в базе:"), status));
    // memSumm and setMemSumm on the window read and write this box, the count of instruments in
    // the base.
    sh->addWidget(readOnlyBox("MemSumm", 80, status));
    sh->addWidget(label("sLabel18", QStringLiteral("Объектов:"), status));
    sh->addWidget(readOnlyBox("CountObj", 60, status));
    sh->addWidget(label("sLabel42", QStringLiteral("Связей:"), status));
    sh->addWidget(readOnlyBox("CountVS", 60, status));
    QLabel *checkLabel = label("Label9", QStringLiteral("Дата КП"), status);
    // The check date label and its date edit start hidden.
    checkLabel->hide();
    sh->addWidget(checkLabel);
    auto *checkDate = named(new DateEdit(status), "sDateEdit3");
    checkDate->hide();
    sh->addWidget(checkDate);
    // On pages without the remark box the room left over stays at the end of the line.
    sh->addStretch();
    return status;
}

// Panels that float over the upper left corner of the tabs; their contents come with their features.
void buildFloatingPanels(QWidget *central)
{
    for (const char *n : {"sPanelSet", "sPanel10"}) {
        QFrame *f = panel(n, central);
        // A plain raised panel with a filled background, so the tab contents do not show through
        // while it floats.
        f->setFrameShape(QFrame::Panel);
        f->setAutoFillBackground(true);
        // Placed by absolute position at (8, 28) of the central widget and left out of every
        // layout, so it lies over the tabs instead of taking room among them.
        f->move(8, 28);
        f->hide();
    }
}

// ---- Menus and timers ----

void buildMainMenu(QMenuBar *bar)
{
    // The menu bar's own name, for lookups of the bar itself.
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *bases = topMenu(bar, "Menu_BaseMenager", QStringLiteral("&Базы и настройки"));
    // One row per storage: the submenu, its refresh item, the separators before and after the base
    // slots, and the three base slots.
    struct Storage {
        const char *menu, *caption, *sync, *sepBefore, *base1, *base2, *base3, *sepAfter;
    };
    const Storage storages[] = {
        {"MenuLDS", "&Локально  - Войти/Создать базу", "SynchronL", "N46", "LD1", "LD2", "LD3", "N47"},
        {"MenuMDS", "&Диск-О:\\    - Войти/Создать базу", "SynchronM", "N50", "MD1", "MD2", "MD3", "N51"},
        {"MenuGDS", "&Гугл диск   - Войти/Создать базу", "SynchronG", "N48", "GD1", "GD2", "GD3", "N49"},
    };
    for (const Storage &s : storages) {
        QMenu *m = submenu(bases, s.menu, QString::fromUtf8(s.caption));
        item(m, s.sync, QStringLiteral("Сменить диск\\Обновить список баз"));
        separator(m, s.sepBefore);
        // Three slots per storage with empty captions, named LD1 to GD3, each reached later by its
        // name.
        for (const char *b : {s.base1, s.base2, s.base3})
            item(m, b, QString());
        separator(m, s.sepAfter);
    }
    item(bases, "MenuOutGroup", QStringLiteral("&Выйти из текущей базы"));
    separator(bases, "N11");
    item(bases, "N20", QStringLiteral("П&ереименовать  базу"));
    item(bases, "MenuDelBase", QStringLiteral("&Удалить любую базу навсегда"));
    separator(bases, "N45");
    item(bases, "N4", QStringLiteral("&Отключить редактор базы"));
    // Starts disabled, the counterpart of N4 above it.
    item(bases, "N6", QStringLiteral("В&ключить редактор базы"))->setEnabled(false);
    separator(bases, "N8");
    item(bases, "G7", QStringLiteral("&Настройки"));

    QMenu *archives = topMenu(bar, "N7", QStringLiteral("&Работа с архивами"));
    item(archives, "N18", QStringLiteral("&Создать оперативный архив текущей базы"));
    item(archives, "OpenCsDir", QStringLiteral("Создать &резервный архив текущей базы на любом диске"));
    item(archives, "ZipToFTP", QStringLiteral("Сохранить на &FTP текущую базу в резерв ZIP файлом "));
    separator(archives, "N22");
    item(archives, "N19", QStringLiteral("&Откатить текущую базу из оперативного архива"));
    item(archives, "J2", QStringLiteral("О&ткатить текущую базу из резервного архива"));
    separator(archives, "N3");
    item(archives, "N21", QStringLiteral("&Удалить оперативный архив текущей базы"));
    item(archives, "DelBackUp", QStringLiteral("Удалить &все оперативные архивы текущей базы"));
    item(archives, "MenuDelReserve", QStringLiteral("Удалить &любой резервный архив базы с любого диска"));

    // Actions placed straight on the bar, without a menu. They are named so they can be found like
    // the menu items.
    bar->addAction(QStringLiteral("&ОБЪЕКТЫ"))->setObjectName(QStringLiteral("N1"));
    bar->addAction(QStringLiteral("&ВНЕШНИЕ СВЯЗИ"))->setObjectName(QStringLiteral("D1"));

    QMenu *help = topMenu(bar, "N9", QStringLiteral("&Помощь"));
    item(help, "UpdMenu", QStringLiteral("Поиск &обновлений"));
    separator(help, "N5");
    item(help, "C1", QStringLiteral("&Справка"));
    item(help, "J1", QStringLiteral("О &программе"));

    // The exit action; buildWindow connects it to MenuOutClick by this name.
    bar->addAction(QStringLiteral("Вы&ход"))->setObjectName(QStringLiteral("MenuOut"));
}

// The sort-and-export popup of a list grid; prefix names its items ("S1_Name" ...).
QMenu *listPopup(QWidget *owner, const char *name, const char *sortMenu, const QString &prefix, const char *excel,
                 const char *word, bool shortModel)
{
    // A popup of its own per list grid, owned by the window. The sort items get the prefix plus a
    // key, for example "S1_Name" or "S8_D2".
    auto *popup = named(new QMenu(owner), name);
    QMenu *sort = submenu(popup, sortMenu, QStringLiteral("Сортировка таблицы"));
    const char *sorts[][2] = {
        {"Name", "По наименованию СИ"},
        {"Model", shortModel ? "По типу и марке" : "По типу и марке прибора"},
        {"FaqN", "По заводскому номеру"},
        {"InvN", "По инвентарному номеру"},
        {"Attr", "По технической характеристике"},
        {"Klass", "По классу прибора"},
        {"Year", "По году выпуска прибора"},
        {"Inter", "По интервалу поверки прибора"},
        {"D1", "По дате поверки прибора"},
        {"D2", "По дате окончания поверки"},
        {"Remark", "По примечаниям к прибору"},
    };
    // Eleven sort items, one per key in the table above, in that order.
    for (const auto &s : sorts)
        sort->addAction(QString::fromUtf8(s[1]))->setObjectName(prefix + QString::fromLatin1(s[0]));
    item(popup, excel, QStringLiteral("Экспорт таблицы в Excel"));
    item(popup, word, QStringLiteral("Экспорт таблицы в Word"));
    return popup;
}

// Each grid named here must already be registered under its name for view(), and sMemo1 must
// exist. That is why buildWindow calls this only after all the tabs are built.
void buildPopupMenus(Form1 &w)
{
    struct ListPopup {
        const char *grid, *popup, *sortMenu, *prefix, *excel, *word;
    };
    const ListPopup lists[] = {
        {"SG1", "PopupSort1Exp", "MenuItem2", "S1_", "N29", "N33"},
        {"SG2", "PopupSort2Exp", "MenuItem1", "S2_", "N30", "N34"},
        {"SG3", "PopupSort3Exp", "MenuItem14", "S3_", "N31", "N35"},
        {"SG4", "PopupSort4Exp", "MenuItem25", "S4_", "N32", "N36"},
        {"SG8", "PopupSort8Exp", "C2", "S8_", "N10", "N15"},
    };
    for (const ListPopup &l : lists) {
        // Only the organisations grid gets the shorter caption for the type-and-model sort.
        const bool organisations = QByteArrayView(l.grid) == "SG8";
        attachPopup(w.view(QString::fromLatin1(l.grid)),
                    listPopup(&w, l.popup, l.sortMenu, QString::fromLatin1(l.prefix), l.excel, l.word, organisations));
    }

    // One menu shared by three grids. Each of them carries its name as the PopupMenu property.
    auto *objects = named(new QMenu(&w), "PopUp5Exp");
    item(objects, "N27", QStringLiteral("Экспорт таблицы в Excel"));
    item(objects, "N16", QStringLiteral("Экспорт таблицы в Word"));
    for (const char *g : {"SG5", "SGPrint", "SGTemp"})
        attachPopup(w.view(QString::fromLatin1(g)), objects);

    auto *report = named(new QMenu(&w), "PopUpMenuPrn6");
    item(report, "N28", QStringLiteral("Экспорт отчета в Word"));
    item(report, "PopUpPrint6", QStringLiteral("Печать отчета"));
    // The report memo is a QPlainTextEdit, a scroll area, so attachPopup maps its clicks through
    // its viewport like a grid's.
    attachPopup(w.ctl<QPlainTextEdit>(QStringLiteral("sMemo1")), report);

    auto *passports = named(new QMenu(&w), "PopUpMenuPrn7");
    item(passports, "N13", QStringLiteral("Создать паспорт СИ"));
    QMenu *photo = submenu(passports, "G6", QStringLiteral("Фотография прибора"));
    item(photo, "N39", QStringLiteral("Присоединить к \"Типу и марке\""));
    item(photo, "E1", QStringLiteral("Отсоединить и удалить"));
    // Run by the tab switch only.
    item(photo, "N42", QStringLiteral("Ревизия папки \"Photo\""))->setVisible(false);
    item(photo, "N40", QStringLiteral("Удалить все фото из программы"));
    attachPopup(w.view(QStringLiteral("SG7")), passports);

    auto *schedule = named(new QMenu(&w), "PopupSort9Exp");
    QMenu *sort = submenu(schedule, "MenuItem3", QStringLiteral("Сортировать таблицу"));
    item(sort, "MenuItem11", QStringLiteral("По Локализации СИ"));
    item(sort, "N2", QStringLiteral("По Наименованию СИ"));
    item(sort, "N41", QStringLiteral("По Типу и марке СИ"));
    item(sort, "MenuItem13", QStringLiteral("По Дате окончания поверки"));
    item(schedule, "MenuItem16", QStringLiteral("Экспорт таблицы в Excel"));
    item(schedule, "MenuItem17", QStringLiteral("Экспорт таблицы в Word"));
    QMenu *stats = submenu(schedule, "Menu_ExportStat", QStringLiteral("Экспорт в Word анализа приборной базы"));
    // The whole statistics submenu starts hidden. Of its four items only MenuStat is visible, and
    // only once the submenu is shown.
    stats->menuAction()->setVisible(false);
    item(stats, "MenuStat", QStringLiteral("Расширенный анализ"));
    item(stats, "ExportStat_Name", QStringLiteral("По Наименованиям СИ"))->setVisible(false);
    item(stats, "ExportStat_Types", QStringLiteral("По Типам и марке СИ"))->setVisible(false);
    item(stats, "ExportStat_TechAttr", QStringLiteral("По Техническим параметрам"))->setVisible(false);
    attachPopup(w.view(QStringLiteral("SG9")), schedule);
}

void buildTimers(QObject *owner)
{
    // Intervals are in milliseconds: 20 for the two scroll timers and 1000 for TimerNet. Only the
    // interval is set here, so none of them runs yet.
    const std::pair<const char *, int> timers[] = {{"ScrolTimer1", 20}, {"ScrolTimer2", 20}, {"TimerNet", 1000}};
    for (const auto &[name, interval] : timers) {
        auto *t = named(new QTimer(owner), name);
        t->setInterval(interval);
    }
}

} // namespace

void Form1::buildWindow()
{
    // The central widget holds, top to bottom, the first-start hint, the tabs, the editor panels,
    // the lower row and the status line. The floating panels also sit on it, outside the layout.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(central);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Shown by the start-up while no base is selected: where a new user begins.
    QLabel *firstStart = label("FirstStartHint",
                               QStringLiteral("База не выбрана. Начните с меню «Базы и настройки» → «Локально  - Войти/Создать базу»: "
                                              "выберите диск (домашнюю папку), затем создайте базу."),
                               central);
    firstStart->setContentsMargins(8, 4, 8, 4);
    // Hidden at construction; the start-up shows it while no base is selected.
    firstStart->hide();
    v->addWidget(firstStart);

    // The tabs get all the height the panels below leave, through stretch 1.
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageC1"));
    v->addWidget(m_pages, 1);

    // The free builders in the anonymous namespace cannot call the private makeGrid themselves.
    // This lambda captures the window and passes their arguments straight through.
    const MakeGrid makeGrid = [this](const QString &name, int cols, int rows, int colWidth, int rowHeight, int mode,
                                     QWidget *parent) {
        return this->makeGrid(name, cols, rows, colWidth, rowHeight, mode, parent);
    };
    // Tabs in index order: the four lists, objects, organisations, passports, reports, schedules.
    buildListTabs(m_pages, makeGrid);
    buildObjectTab(m_pages, makeGrid);
    buildOrganisationTab(m_pages, makeGrid);
    buildWholeBaseTab(m_pages, makeGrid);
    buildReportTab(m_pages, makeGrid);
    // The schedule's year box starts at the year of the session clock's current date.
    buildScheduleTab(m_pages, makeGrid, m_session.clock().today().year());

    // Panels below the tabs; the tab switch shows the set of the active tab.
    v->addWidget(buildEditorPanel(central));
    v->addWidget(buildDateEditorPanel(central));
    // The search panel, the report panel, a stretch, the hidden write-off button and the summary
    // panel from SummaryPanel.h share one row.
    auto *lower = new QHBoxLayout;
    lower->addWidget(buildSearchPanel(central));
    lower->addWidget(buildReportPanel(central));
    lower->addStretch();
    QPushButton *writeOff = button("BtnDelSpis", QStringLiteral("СПИСАТЬ  СИ"), central);
    writeOff->hide();
    lower->addWidget(writeOff);
    lower->addWidget(buildSummaryPanel(central));
    v->addLayout(lower);
    v->addWidget(buildStatusPanel(central));
    buildFloatingPanels(central);

    buildMainMenu(menuBar());
    // MenuOut must already exist when this runs, so the menu is built first. The exit item is the
    // only control this file connects itself.
    connect(findChild<QAction *>(QStringLiteral("MenuOut")), &QAction::triggered, this, &Form1::MenuOutClick);
    // Runs last among the builders that look up controls: it needs every grid and sMemo1 by name.
    buildPopupMenus(*this);
    // The timers are children of the window and die with it. Their handlers are connected
    // elsewhere.
    buildTimers(this);
}
