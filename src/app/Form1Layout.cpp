// Construction of the main window's controls, by area. Names are the ones the handlers use.
#include "CellPainter.h"
#include "Form1.h"
#include "GridView.h"
#include "StringGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int List = int(CellPainter::Mode::List);
constexpr int WholeBase = int(CellPainter::Mode::WholeBase);
constexpr int ParamColumn = int(CellPainter::Mode::ParamColumn);
constexpr int Print = int(CellPainter::Mode::Print);

QWidget *named(QWidget *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QFrame *panel(const char *name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

QLineEdit *counter(const char *name, const QColor &bg, const QColor &fg, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setMaximumWidth(70);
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
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    h->addWidget(new QLabel(QString::fromUtf8(goodLabel), row));
    h->addWidget(counter(good, {}, {}, row));
    h->addWidget(new QLabel(QStringLiteral("Истекает"), row));
    h->addWidget(counter(expiring, QColor(255, 255, 0), {}, row));
    h->addWidget(new QLabel(QStringLiteral("Завершена"), row));
    h->addWidget(counter(finished, QColor(255, 0, 0), {}, row));
    h->addWidget(new QLabel(QStringLiteral("Без поверки"), row));
    h->addWidget(counter(without, {}, row->palette().color(QPalette::Disabled, QPalette::Text), row));
    h->addStretch();
    return row;
}

QMenu *submenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QAction *item(QMenu *parent, const char *name, const QString &caption)
{
    QAction *a = parent->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

void Form1::buildWindow()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(central);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageC1"));
    v->addWidget(m_pages, 1);

    // The four metrology lists.
    struct ListTab {
        const char *tab, *caption, *grid, *goodLabel, *good, *expiring, *finished, *without;
    };
    const ListTab lists[] = {
        {"TS1", "Приборы КИП и А СКЛАД", "SG1", "Годных", "Edit34", "Edit1", "Edit4", "Edit24"},
        {"TS2", "Приборы КИП и А в ПОВЕРКУ", "SG2", "Годен", "Edit35", "Edit5", "Edit6", "Edit25"},
        {"TS3", "Приборы КИП и А в РЕМОНТ", "SG3", "Годен", "Edit36", "Edit7", "Edit8", "Edit26"},
        {"TS4", "Приборы КИП и А на СПИСАНИЕ", "SG4", "Годен", "Edit37", "Edit9", "Edit10", "Edit27"},
    };
    for (const ListTab &l : lists) {
        QWidget *tab = named(new QWidget(m_pages), l.tab);
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        GridView *g = makeGrid(QString::fromLatin1(l.grid), 14, 2, 180, 40, List, tab);
        g->hide();
        tv->addWidget(g, 1);
        tv->addWidget(counterRow(l.goodLabel, l.good, l.expiring, l.finished, l.without, tab));
        m_pages->addTab(tab, QString::fromUtf8(l.caption));
    }

    // Objects: positions beside their parameter names.
    {
        QWidget *tab = named(new QWidget(m_pages), "TS5");
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        GridView *param = makeGrid(QStringLiteral("SG5C"), 1, 101, 200, 40, ParamColumn, tab);
        param->grid()->setFixedRows(0);
        param->setFixedWidth(204);
        param->hide();
        GridView *positions = makeGrid(QStringLiteral("SG5"), 14, 101, 180, 40, List, tab);
        positions->hide();
        row->addWidget(param);
        row->addWidget(positions, 1);
        tv->addLayout(row, 1);
        GridView *print = makeGrid(QStringLiteral("SGPrint"), 14, 101, 180, 40, Print, tab);
        print->grid()->setFixedRows(0);
        print->hide();
        GridView *tkm = makeGrid(QStringLiteral("SG5TKM"), 14, 101, 100, 17, List, tab);
        tkm->hide();
        tv->addWidget(counterRow("Годен", "Edit38", "Edit11", "Edit12", "Edit28", tab));
        m_pages->addTab(tab, QStringLiteral("ОБЪЕКТЫ"));
    }
    // Outside organisations.
    {
        QWidget *tab = named(new QWidget(m_pages), "TS8");
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        GridView *g = makeGrid(QStringLiteral("SG8"), 14, 2, 180, 40, List, tab);
        g->hide();
        tv->addWidget(g, 1);
        tv->addWidget(counterRow("Годен", "Edit39", "Edit19", "Edit20", "Edit29", tab));
        m_pages->addTab(tab, QStringLiteral("ВНЕШНИЕ СВЯЗИ"));
    }
    // Whole base with passports and photos.
    {
        QWidget *tab = named(new QWidget(m_pages), "TS7");
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->addWidget(makeGrid(QStringLiteral("SG7"), 14, 2, 180, 40, WholeBase, tab), 1);
        m_pages->addTab(tab, QStringLiteral("Паспорта и фото"));
    }
    // Reports and journal.
    {
        QWidget *tab = named(new QWidget(m_pages), "TS6");
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        for (const char *n : {"SG10", "SG10H"}) {
            GridView *g = makeGrid(QString::fromLatin1(n), 15, 2, 130, 40, List, tab);
            g->hide();
            tv->addWidget(g, 1);
        }
        GridView *temp = makeGrid(QStringLiteral("SGTemp"), 14, 44, 120, 17, List, tab);
        temp->hide();
        m_pages->addTab(tab, QStringLiteral("ОТЧЁТЫ"));
    }
    // Base and schedules.
    {
        QWidget *tab = named(new QWidget(m_pages), "TS9");
        auto *tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->addWidget(makeGrid(QStringLiteral("SG9"), 27, 2, 190, 42, List, tab), 1);
        m_pages->addTab(tab, QStringLiteral("База и Графики"));
    }

    // Panels below the tabs.
    QFrame *editor = panel("sPanel6", central);
    editor->hide();
    v->addWidget(editor);
    QFrame *dates = panel("sPanel2", central);
    v->addWidget(dates);

    // Status line.
    QFrame *status = panel("sPanel1", central);
    status->setFixedHeight(26);
    auto *sh = new QHBoxLayout(status);
    sh->setContentsMargins(4, 0, 4, 0);
    sh->addWidget(named(new QLabel(QStringLiteral("Примечание:"), status), "sLabel2"));
    sh->addWidget(named(new QLineEdit(status), "sEdit1"), 1);
    sh->addWidget(named(new QLabel(QStringLiteral("Приборов в базе:"), status), "sLabel13"));
    auto *memSumm = new QLineEdit(status);
    memSumm->setObjectName(QStringLiteral("MemSumm"));
    memSumm->setReadOnly(true);
    memSumm->setMaximumWidth(80);
    sh->addWidget(memSumm);
    sh->addWidget(named(new QLabel(QStringLiteral("Объектов:"), status), "sLabel18"));
    auto *countObj = new QLineEdit(status);
    countObj->setObjectName(QStringLiteral("CountObj"));
    countObj->setReadOnly(true);
    countObj->setMaximumWidth(60);
    sh->addWidget(countObj);
    sh->addWidget(named(new QLabel(QStringLiteral("Связей:"), status), "sLabel42"));
    auto *countVS = new QLineEdit(status);
    countVS->setObjectName(QStringLiteral("CountVS"));
    countVS->setReadOnly(true);
    countVS->setMaximumWidth(60);
    sh->addWidget(countVS);
    v->addWidget(status);

    // Main menu.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto *top = new QMenu(QStringLiteral("Базы и настройки"), bar);
    top->setObjectName(QStringLiteral("Menu_BaseMenager"));
    top->menuAction()->setObjectName(QStringLiteral("Menu_BaseMenager"));
    bar->addMenu(top);
    submenu(top, "MenuLDS", QStringLiteral("Локально  - Войти/Создать базу"));
    submenu(top, "MenuMDS", QStringLiteral("Диск-О:\\    - Войти/Создать базу"));
    submenu(top, "MenuGDS", QStringLiteral("Гугл диск   - Войти/Создать базу"));
    item(top, "MenuOutGroup", QStringLiteral("Выйти из текущей базы"));
    item(top, "N20", QStringLiteral("Переименовать  базу"));
    item(top, "MenuDelBase", QStringLiteral("Удалить любую базу навсегда"));
    item(top, "N4", QStringLiteral("Отключить редактор базы"));
    item(top, "N6", QStringLiteral("Включить редактор базы"))->setEnabled(false);
    item(top, "G7", QStringLiteral("Настройки"));
    auto *archives = new QMenu(QStringLiteral("Работа с архивами"), bar);
    archives->setObjectName(QStringLiteral("N7"));
    archives->menuAction()->setObjectName(QStringLiteral("N7"));
    bar->addMenu(archives);
    item(archives, "N18", QStringLiteral("Создать оперативный архив текущей базы"));
    item(archives, "MenuDelReserve", QStringLiteral("Удалить любой резервный архив базы с любого диска"));
    QAction *n1 = bar->addAction(QStringLiteral("ОБЪЕКТЫ"));
    n1->setObjectName(QStringLiteral("N1"));
    QAction *d1 = bar->addAction(QStringLiteral("ВНЕШНИЕ СВЯЗИ"));
    d1->setObjectName(QStringLiteral("D1"));
    QAction *out = bar->addAction(QStringLiteral("Выход"));
    out->setObjectName(QStringLiteral("MenuOut"));
    connect(out, &QAction::triggered, this, &Form1::MenuOutClick);
}
