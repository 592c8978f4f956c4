// The main window's controls, menus, popups and timers as the handlers find them by name.
#include "WindowFixture.h"

#include "DateEdit.h"
#include "Form1.h"
#include "GridView.h"
#include "StringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What a control shows: caption of a label or button, text of a box, value of a spin box.
QString shownText(const QWidget *w)
{
    // The casts are tried in this order and the first match wins, so any QPushButton or
    // QRadioButton is read through QAbstractButton. A widget of none of these classes gives an
    // empty string, so a row expecting "" passes for it whatever it shows.
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    // A spin box is compared as its decimal value, so sSpinEdit1 set to 12 reads "12" and
    // sDecSpinEdit reads "2024".
    if (auto *s = qobject_cast<const QSpinBox *>(w))
        return QString::number(s->value());
    if (auto *d = qobject_cast<const DateEdit *>(w))
        return d->text();
    return QString();
}

// Items of a menu as "name caption", separators as "name -".
QStringList menuItems(const QList<QAction *> &actions)
{
    // Each entry is built as objectName, one space, then the caption, so a separator named N11
    // becomes "N11 -" and lists compare in menu order.
    QStringList items;
    for (const QAction *a : actions)
        items.append(a->objectName() + QLatin1Char(' ') + (a->isSeparator() ? QStringLiteral("-") : shownCaption(a)));
    return items;
}

// Looks the menu up among all of the window's descendants by objectName, as the handlers do,
// whether it is a popup or a submenu of the bar.
QStringList menuItems(const Form1 &w, const char *menu)
{
    auto *m = w.findChild<QMenu *>(QString::fromLatin1(menu));
    // A missing menu yields the one entry "no menu NAME" instead of a null dereference, so list
    // comparisons and size assertions fail with a readable message.
    if (!m)
        return {QStringLiteral("no menu ") + QString::fromLatin1(menu)};
    return menuItems(m->actions());
}

// Adds nothing to StartedWindow; it only gives these tests their own suite name over the started
// window.
class WindowInventory : public StartedWindow
{
};

} // namespace

// The object names are not in index order: TS8 sits at index 5, TS7 at 6 and TS6 at 7. The table
// pins both the name and the caption at each index.
TEST_F(WindowInventory, TabsInIndexOrderWithCaptions)
{
    const char *tabs[][2] = {
        {"TS1", "Приборы КИП и А СКЛАД"}, {"TS2", "Приборы КИП и А в ПОВЕРКУ"}, {"TS3", "Приборы КИП и А в РЕМОНТ"},
        {"TS4", "Приборы КИП и А на СПИСАНИЕ"}, {"TS5", "ОБЪЕКТЫ"}, {"TS8", "ВНЕШНИЕ СВЯЗИ"}, {"TS7", "Паспорта и фото"},
        {"TS6", "ОТЧЁТЫ"}, {"TS9", "База и Графики"},
    };
    QTabWidget *pages = w->PageC1();
    // Asserted rather than expected, so the loop below never calls widget(i) or tabText(i) past
    // the last tab.
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(tabs[i][0])) << i;
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(tabs[i][1])) << i;
    }
    // The window starts on the first tab, TS1.
    EXPECT_EQ(pages->currentIndex(), 0);
}

// Each row gives the control's objectName, the class it must inherit, the text it must show, and
// the name of a container it must sit inside at any depth.
TEST_F(WindowInventory, ControlsWithClassCaptionAndPlace)
{
    struct Row {
        const char *name, *cls, *text, *inside;
    };
    // text nullptr: not checked.
    const Row rows[] = {
        // Tabs and their contents.
        {"SG1", "GridView", nullptr, "TS1"},
        {"Edit34", "QLineEdit", "0", "TS1"},
        {"Edit24", "QLineEdit", nullptr, "TS1"},
        {"sPanel13", "QFrame", nullptr, "TS1"},
        {"SG2", "GridView", nullptr, "TS2"},
        {"Edit35", "QLineEdit", nullptr, "TS2"},
        {"Edit25", "QLineEdit", nullptr, "TS2"},
        {"SG3", "GridView", nullptr, "TS3"},
        {"Edit7", "QLineEdit", nullptr, "TS3"},
        {"SG4", "GridView", nullptr, "TS4"},
        {"Edit10", "QLineEdit", nullptr, "TS4"},
        {"SG5", "GridView", nullptr, "TS5"},
        {"SG5C", "GridView", nullptr, "TS5"},
        {"SGPrint", "GridView", nullptr, "TS5"},
        {"sPanel5", "QFrame", nullptr, "TS5"},
        {"CmBox0", "QComboBox", nullptr, "sPanel5"},
        {"BtnAdd0", "QPushButton", "Создать", "sPanel5"},
        {"BtnLoad", "QPushButton", "Открыть", "sPanel5"},
        {"BtnDel0", "QPushButton", "Удалить", "sPanel5"},
        {"EditRen", "QLineEdit", "", "sPanel5"},
        {"BtnRen", "QPushButton", "Переименовать объект", "sPanel5"},
        {"SG5TKM", "GridView", nullptr, "sPanel5"},
        {"Label1", "QLabel", "Объекты", "TS5"},
        {"Label11", "QLabel", nullptr, "TS5"},
        {"Edit38", "QLineEdit", nullptr, "TS5"},
        {"Edit28", "QLineEdit", nullptr, "TS5"},
        {"SG8", "GridView", nullptr, "TS8"},
        {"sPanel_VS", "QFrame", nullptr, "TS8"},
        {"CmBox_VS", "QComboBox", nullptr, "sPanel_VS"},
        {"BtnAdd_VS", "QPushButton", "Создать", "sPanel_VS"},
        {"BtnLoad_VS", "QPushButton", "Открыть", "sPanel_VS"},
        {"BtnDel_VS", "QPushButton", "Удалить", "sPanel_VS"},
        {"EditRen_VS", "QLineEdit", "", "sPanel_VS"},
        {"BtnRen_VS", "QPushButton", "Переименовать организацию", "sPanel_VS"},
        {"Label10", "QLabel", "Внешние связи", "TS8"},
        {"Label12", "QLabel", nullptr, "TS8"},
        {"Edit39", "QLineEdit", nullptr, "TS8"},
        {"Edit29", "QLineEdit", nullptr, "TS8"},
        {"SG7", "GridView", nullptr, "TS7"},
        {"sPanel7", "QLabel", "Нет фото", "TS7"},
        {"sImage1", "QLabel", nullptr, "sPanel7"},
        {"sMemo1", "QPlainTextEdit", nullptr, "TS6"},
        {"SG10", "GridView", nullptr, "TS6"},
        {"SG10H", "GridView", nullptr, "TS6"},
        {"SGTemp", "GridView", nullptr, "TS6"},
        {"SG9", "GridView", nullptr, "TS9"},
        {"sDecSpinEdit", "QSpinBox", "2024", "TS9"},
        {"BtnOK", "QPushButton", "Вся база", "TS9"},
        {"ButtonHideSellect", "QPushButton", "Скрыть выбранный", "TS9"},
        {"Button3", "QPushButton", "Без поверки", "TS9"},
        {"Button4", "QPushButton", "В поверку", "TS9"},
        {"Button5", "QPushButton", "Просрочены", "TS9"},
        {"Edit23", "QLineEdit", "Всего: 0000", "TS9"},
        {"sBtn_ShowDevice", "QPushButton", "Показать", "TS9"},
        {"CmbSearch", "QComboBox", "в Наименовании СИ", "TS9"},
        {"sEditObr", "QLineEdit", "", "TS9"},
        {"sBtn_HideWord", "QPushButton", "Скрыть по слову:", "TS9"},
        {"sEditObrWord", "QLineEdit", "", "TS9"},
        {"sBtn_Stop", "QPushButton", "стоп", "TS9"},
        {"sMemo2", "QPlainTextEdit", nullptr, "TS9"},
        // Instrument editor.
        {"sLabel4", "QLabel", "Наименование СИ*", "sPanel6"},
        {"CmbName", "QComboBox", nullptr, "sPanel6"},
        {"sButton1", "QPushButton", "+", "sPanel6"},
        {"sButton2", "QPushButton", "-", "sPanel6"},
        {"sLabel5", "QLabel", "Тип и марка*", "sPanel6"},
        {"CmbModel", "QComboBox", nullptr, "sPanel6"},
        {"sButton3", "QPushButton", "+", "sPanel6"},
        {"sButton4", "QPushButton", "-", "sPanel6"},
        {"sLabel6", "QLabel", "Заводской №", "sPanel6"},
        {"Edit2", "QLineEdit", "", "sPanel6"},
        {"sLabel7", "QLabel", "Инвентарный №", "sPanel6"},
        {"Edit3", "QLineEdit", "", "sPanel6"},
        {"sLabel63", "QLabel", "№ в Гос.реестре", "sPanel6"},
        {"sEdit4", "QLineEdit", "", "sPanel6"},
        {"sLabel8", "QLabel", "Техническая х-ка*", "sPanel6"},
        {"CmbTechAttr", "QComboBox", nullptr, "sPanel6"},
        {"sButton5", "QPushButton", "+", "sPanel6"},
        {"sButton6", "QPushButton", "-", "sPanel6"},
        {"sLabel64", "QLabel", "Цена деления", "sPanel6"},
        {"CmbDelen", "QComboBox", nullptr, "sPanel6"},
        {"sButton17", "QPushButton", "+", "sPanel6"},
        {"sButton18", "QPushButton", "-", "sPanel6"},
        {"Label13", "QLabel", "Класс*", "sPanel6"},
        {"CmbKlass", "QComboBox", nullptr, "sPanel6"},
        {"sButton12", "QPushButton", "+", "sPanel6"},
        {"sButton13", "QPushButton", "-", "sPanel6"},
        {"sLabel9", "QLabel", "Год вып.*", "sPanel6"},
        {"CmbYear", "QComboBox", nullptr, "sPanel6"},
        {"sButton7", "QPushButton", "+", "sPanel6"},
        {"sButton8", "QPushButton", "-", "sPanel6"},
        {"sLabel11", "QLabel", "Инт.(мес)", "sPanel6"},
        {"sSpinEdit1", "QSpinBox", "12", "sPanel6"},
        {"sLabel10", "QLabel", "Поверен", "sPanel6"},
        {"sDateEdit1", "DateEdit", "  .  .    ", "sPanel6"},
        {"Label20", "QLabel", "КАТАЛОГ", "sPanel6"},
        {"BtnAdd", "QPushButton", "Добавить СИ", "sPanel6"},
        {"BtnEdit", "QPushButton", "Редактировать СИ", "sPanel6"},
        {"BtnDel", "QPushButton", "Удалить СИ", "sPanel6"},
        {"sButton16", "QPushButton", "Очистить поля ввода", "sPanel6"},
        // Verification-date editor.
        {"Label21", "QLabel", "РЕДАКТОР ГП", "sPanel2"},
        {"Label2", "QLabel",
         "Выделите редактируемую строку, введите новый интервал и дату поверки. Чтобы очистить ячейки поверки "
         "прибора, оставьте поле  ввода даты поверки пустым или интервал установите в \"0\".",
         "sPanel2"},
        {"sSpinEdit2", "QSpinBox", "12", "sPanel2"},
        {"sDateEdit2", "DateEdit", "  .  .    ", "sPanel2"},
        {"sButton10", "QPushButton", "Редактировать дату ГП", "sPanel2"},
        // Word search, reports, write-off, summary.
        {"sEdit2", "QLineEdit", "", "sPanel4"},
        {"sButton9", "QPushButton", "Поиск", "sPanel4"},
        {"sRadioButton0", "QRadioButton", "Локализация СИ ", "sPanel4"},
        {"sRadioButton3", "QRadioButton", "Зав. № ", "sPanel4"},
        {"sRadioButton5", "QRadioButton", "№ ГРСИ ", "sPanel4"},
        {"sRBreport", "QRadioButton", "Отчет о поверке", "sPanel8"},
        {"sRBlog", "QRadioButton", "Лог событий", "sPanel8"},
        {"sButton14", "QPushButton", "Очистить лог", "sPanel8"},
        {"Label16", "QLabel", nullptr, "sPanel8"},
        {"sPanel9", "QFrame", nullptr, "sPanel8"},
        {"BtnDelSpis", "QPushButton", "СПИСАТЬ  СИ", "Form1Client"},
        {"sPanel3", "QFrame", nullptr, "Form1Client"},
        {"sPanelSet", "QFrame", nullptr, "Form1Client"},
        {"sPanel10", "QFrame", nullptr, "Form1Client"},
        // Status panel.
        {"sLabel2", "QLabel", "Примечание:", "sPanel1"},
        {"sEdit1", "QLineEdit", "", "sPanel1"},
        {"sButton11", "QPushButton", "Изменить примечание", "sPanel1"},
        {"sLabel13", "QLabel", "Приборов в базе:", "sPanel1"},
        {"MemSumm", "QLineEdit", "0", "sPanel1"},
        {"sLabel18", "QLabel", "Объектов:", "sPanel1"},
        {"CountObj", "QLineEdit", nullptr, "sPanel1"},
        {"sLabel42", "QLabel", "Связей:", "sPanel1"},
        {"CountVS", "QLineEdit", nullptr, "sPanel1"},
        {"Label9", "QLabel", "Дата КП", "sPanel1"},
        {"sDateEdit3", "DateEdit", "  .  .    ", "sPanel1"},
    };
    // Each row is checked on its own, and every failure message carries the row's control name.
    for (const Row &r : rows) {
        const QString name = QString::fromLatin1(r.name);
        QWidget *c = w->ctl(name);
        // A missing control ends the test here, because the lines below dereference c.
        ASSERT_NE(c, nullptr) << r.name;
        // inherits() compares meta-object class names, so a subclass of the listed class passes
        // too. On failure the actual class name is printed.
        EXPECT_TRUE(c->inherits(r.cls)) << r.name << " is " << c->metaObject()->className();
        if (r.text)
            EXPECT_EQ(shownText(c), QString::fromUtf8(r.text)) << r.name;
        // The container is found by the same name lookup, so it must be a named widget too.
        // isAncestorOf accepts any depth within the same window, which lets Form1Client cover
        // controls nested deep inside it.
        QWidget *place = w->ctl(QString::fromLatin1(r.inside));
        ASSERT_NE(place, nullptr) << r.inside;
        EXPECT_TRUE(place->isAncestorOf(c)) << r.name << " not inside " << r.inside;
        // Exactly one widget may carry each name, so a lookup by name can never pick a different
        // control with the same name.
        EXPECT_EQ(w->findChildren<QWidget *>(name).size(), 1) << r.name << " is not unique";
    }
}

// The fixture never shows the window, so visibility is judged by each widget's own hidden flag,
// not by whether it is on screen.
TEST_F(WindowInventory, DesignStateOfControls)
{
    // Read-only counters, the checked radio buttons, the disabled schedule button, hidden panels.
    for (const char *n : {"Edit34", "Edit1", "Edit4", "Edit24", "MemSumm", "CountObj", "CountVS", "Edit23"})
        EXPECT_TRUE(w->ctl<QLineEdit>(QString::fromLatin1(n))->isReadOnly()) << n;
    // These lists must be editable combo boxes, so a value not yet in the list can be typed in.
    for (const char *n : {"CmbName", "CmbModel", "CmbTechAttr", "CmbDelen", "CmbKlass", "CmbYear", "CmBox0", "CmBox_VS"})
        EXPECT_TRUE(w->ctl<QComboBox>(QString::fromLatin1(n))->isEditable()) << n;
    // sRadioButton3 and sRBreport are the radio buttons checked at start.
    EXPECT_TRUE(w->ctl<QRadioButton>(QStringLiteral("sRadioButton3"))->isChecked());
    EXPECT_TRUE(w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->isChecked());
    // ButtonHideSellect starts disabled.
    EXPECT_FALSE(w->ctl(QStringLiteral("ButtonHideSellect"))->isEnabled());
    // The search column box has exactly three entries; only the third is checked by its text.
    EXPECT_EQ(w->ctl<QComboBox>(QStringLiteral("CmbSearch"))->count(), 3);
    EXPECT_EQ(w->ctl<QComboBox>(QStringLiteral("CmbSearch"))->itemText(2), QStringLiteral("в Технической х-ке"));
    // isHidden() is true only for a widget hidden itself, so each named panel, grid or button must
    // have been hidden, not merely sit inside a hidden parent.
    for (const char *n : {"sPanel5", "sPanel_VS", "sPanel7", "sPanel13", "sPanelSet", "sPanel10", "sPanel4",
                          "sPanel3", "sPanel8", "BtnDelSpis", "sButton14", "Label16", "sMemo2", "SGPrint", "SGTemp",
                          "SG10", "SG10H", "SG5TKM"})
        EXPECT_TRUE(w->ctl(QString::fromLatin1(n))->isHidden()) << n;
    // Year digits only.
    QComboBox *year = w->ctl<QComboBox>(QStringLiteral("CmbYear"));
    // "20a4" holds a letter, and the year validator must reject it as Invalid outright, not as
    // Intermediate.
    QString typed = QStringLiteral("20a4");
    int pos = 0;
    // The cursor position is passed as 0; only the verdict on the text is checked.
    EXPECT_EQ(year->validator()->validate(typed, pos), QValidator::Invalid);
    // Grid shapes the handlers rely on.
    const struct {
        // Each row gives a grid's name, its column and row counts, and its fixed rows and columns.
        // For example, SG5TKM has 14 columns and 101 rows, with one fixed row and one fixed
        // column.
        const char *grid;
        int cols, rows, fixedRows, fixedCols;
    } grids[] = {{"SG1", 14, 2, 1, 0},    {"SG5", 14, 101, 1, 0},   {"SG5C", 1, 101, 0, 0}, {"SGPrint", 14, 101, 0, 0},
                 {"SG5TKM", 14, 101, 1, 1}, {"SGTemp", 14, 44, 1, 0}, {"SG10", 15, 2, 1, 0},  {"SG10H", 15, 2, 1, 0}};
    // The shapes are read from the StringGrid model behind each view, which holds these counts.
    for (const auto &g : grids) {
        StringGrid *sg = w->grid(QString::fromLatin1(g.grid));
        // A missing grid ends the test before it is dereferenced.
        ASSERT_NE(sg, nullptr) << g.grid;
        EXPECT_EQ(sg->ColCount(), g.cols) << g.grid;
        EXPECT_EQ(sg->RowCount(), g.rows) << g.grid;
        EXPECT_EQ(sg->FixedRows(), g.fixedRows) << g.grid;
        EXPECT_EQ(sg->FixedCols(), g.fixedCols) << g.grid;
    }
    // SG5C, the one-column parameter grid, must allow in-place editing of its cells.
    EXPECT_TRUE(w->grid(QStringLiteral("SG5C"))->hasOption(StringGrid::goEditing));
}

// Each menu is compared item by item, with names and captions in their exact order, separators
// included.
TEST_F(WindowInventory, MainMenuInOrder)
{
    // The bar's top-level entries are the actions that open its submenus, so they are listed by
    // the same helper.
    QMenuBar *bar = w->menuBar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("MainMenu1"));
    EXPECT_EQ(menuItems(bar->actions()),
              QStringList({"Menu_BaseMenager Базы и настройки", "N7 Работа с архивами", "N1 ОБЪЕКТЫ", "D1 ВНЕШНИЕ СВЯЗИ",
                           "N9 Помощь", "MenuOut Выход"}));
    // N11, N45 and N8 are the separators that split the base menu into three groups.
    EXPECT_EQ(menuItems(*w, "Menu_BaseMenager"),
              QStringList({"MenuLDS Локально  - Войти/Создать базу", "MenuMDS Диск-О:\\    - Войти/Создать базу",
                           "MenuGDS Гугл диск   - Войти/Создать базу", "MenuOutGroup Выйти из текущей базы", "N11 -",
                           "N20 Переименовать  базу", "MenuDelBase Удалить любую базу навсегда", "N45 -",
                           "N4 Отключить редактор базы", "N6 Включить редактор базы", "N8 -", "G7 Настройки"}));
    // Each row gives a storage submenu's name, then the expected names of its six items: one
    // action, a separator, three actions and a trailing separator.
    const char *storages[][7] = {{"MenuLDS", "SynchronL", "N46", "LD1", "LD2", "LD3", "N47"},
                                 {"MenuMDS", "SynchronM", "N50", "MD1", "MD2", "MD3", "N51"},
                                 {"MenuGDS", "SynchronG", "N48", "GD1", "GD2", "GD3", "N49"}};
    for (const auto &s : storages) {
        const QStringList items = menuItems(*w, s[0]);
        // Asserted so that items[0] through items[5] are valid indices below.
        ASSERT_EQ(items.size(), 6) << s[0];
        // Only the name and the space after it are checked, so captions of the storage items may
        // change freely.
        EXPECT_TRUE(items[0].startsWith(QString::fromLatin1(s[1]) + QLatin1Char(' '))) << s[0];
        EXPECT_EQ(items[1], QString::fromLatin1(s[2]) + QStringLiteral(" -"));
        // items[2], items[3] and items[4] are matched against s[3], s[4] and s[5], the three
        // entries between the separators.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(items[2 + i].startsWith(QString::fromLatin1(s[3 + i]) + QLatin1Char(' '))) << items[2 + i].toStdString();
        // items[5] must be the trailing separator named in s[6].
        EXPECT_EQ(items[5], QString::fromLatin1(s[6]) + QStringLiteral(" -"));
    }
    // N22 and N3 split the archive menu into create, roll-back and delete groups.
    EXPECT_EQ(menuItems(*w, "N7"),
              QStringList({"N18 Создать оперативный архив текущей базы",
                           "OpenCsDir Создать резервный архив текущей базы на любом диске",
                           "ZipToFTP Сохранить на FTP текущую базу в резерв ZIP файлом ", "N22 -",
                           "N19 Откатить текущую базу из оперативного архива",
                           "J2 Откатить текущую базу из резервного архива", "N3 -",
                           "N21 Удалить оперативный архив текущей базы",
                           "DelBackUp Удалить все оперативные архивы текущей базы",
                           "MenuDelReserve Удалить любой резервный архив базы с любого диска"}));
    EXPECT_EQ(menuItems(*w, "N9"),
              QStringList({"UpdMenu Поиск обновлений", "N5 -", "C1 Справка", "J1 О программе"}));
    // A submenu is found by its name both as a menu and as the item that opens it.
    auto *n7 = w->findChild<QMenu *>(QStringLiteral("N7"));
    // The first QAction named N7 must be the submenu's own menuAction. That holds only if the
    // menu's action carries the same objectName and no other action is found first.
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("N7")), n7->menuAction());
}

// Each grid names its popup in a dynamic "PopupMenu" property, and the test checks both that link
// and the popup's contents.
TEST_F(WindowInventory, PopupMenusOfTheGrids)
{
    // These are the eleven sort keys, in the order every list grid's sort submenu must follow.
    const char *sortSuffixes[] = {"Name", "Model", "FaqN", "InvN", "Attr", "Klass", "Year", "Inter", "D1", "D2", "Remark"};
    // Each row gives the grid, its popup, the sort submenu, the prefix of the sort items, and the
    // Excel and Word export items.
    const char *lists[][6] = {{"SG1", "PopupSort1Exp", "MenuItem2", "S1_", "N29", "N33"},
                              {"SG2", "PopupSort2Exp", "MenuItem1", "S2_", "N30", "N34"},
                              {"SG3", "PopupSort3Exp", "MenuItem14", "S3_", "N31", "N35"},
                              {"SG4", "PopupSort4Exp", "MenuItem25", "S4_", "N32", "N36"},
                              {"SG8", "PopupSort8Exp", "C2", "S8_", "N10", "N15"}};
    for (const auto &l : lists) {
        // The property holds the popup's objectName as a string, so the popup itself is found by
        // name.
        EXPECT_EQ(w->view(QString::fromLatin1(l[0]))->property("PopupMenu").toString(), QString::fromLatin1(l[1]));
        EXPECT_EQ(menuItems(*w, l[1]),
                  QStringList({QString::fromLatin1(l[2]) + QStringLiteral(" Сортировка таблицы"),
                               QString::fromLatin1(l[4]) + QStringLiteral(" Экспорт таблицы в Excel"),
                               QString::fromLatin1(l[5]) + QStringLiteral(" Экспорт таблицы в Word")}));
        // The sort submenu is found by the name of the popup's first item, the one that opens it.
        const QStringList sorts = menuItems(*w, l[2]);
        // Asserted so that sorts[0] through sorts[10] can be indexed below.
        ASSERT_EQ(sorts.size(), 11) << l[2];
        for (int i = 0; i < 11; ++i)
            EXPECT_TRUE(sorts[i].startsWith(QString::fromLatin1(l[3]) + QString::fromLatin1(sortSuffixes[i]) + ' '))
                << sorts[i].toStdString();
        // Only the first and last captions are spelled out in full; the rest are checked by name
        // alone.
        EXPECT_EQ(sorts[0], QString::fromLatin1(l[3]) + QStringLiteral("Name По наименованию СИ"));
        EXPECT_EQ(sorts[10], QString::fromLatin1(l[3]) + QStringLiteral("Remark По примечаниям к прибору"));
    }
    // The Model caption differs between grids: SG1's is longer than SG8's.
    EXPECT_EQ(menuItems(*w, "MenuItem2")[1], QStringLiteral("S1_Model По типу и марке прибора"));
    EXPECT_EQ(menuItems(*w, "C2")[1], QStringLiteral("S8_Model По типу и марке"));

    // SG5, SGPrint and SGTemp share a single export popup.
    for (const char *g : {"SG5", "SGPrint", "SGTemp"})
        EXPECT_EQ(w->view(QString::fromLatin1(g))->property("PopupMenu").toString(), QStringLiteral("PopUp5Exp")) << g;
    EXPECT_EQ(menuItems(*w, "PopUp5Exp"), QStringList({"N27 Экспорт таблицы в Excel", "N16 Экспорт таблицы в Word"}));
    // The memo names its popup through the same property as the grids.
    EXPECT_EQ(w->ctl(QStringLiteral("sMemo1"))->property("PopupMenu").toString(), QStringLiteral("PopUpMenuPrn6"));
    EXPECT_EQ(menuItems(*w, "PopUpMenuPrn6"), QStringList({"N28 Экспорт отчета в Word", "PopUpPrint6 Печать отчета"}));
    EXPECT_EQ(w->view(QStringLiteral("SG7"))->property("PopupMenu").toString(), QStringLiteral("PopUpMenuPrn7"));
    EXPECT_EQ(menuItems(*w, "PopUpMenuPrn7"), QStringList({"N13 Создать паспорт СИ", "G6 Фотография прибора"}));
    EXPECT_EQ(menuItems(*w, "G6"),
              QStringList({"N39 Присоединить к \"Типу и марке\"", "E1 Отсоединить и удалить",
                           "N42 Ревизия папки \"Photo\"", "N40 Удалить все фото из программы"}));
    // N42 is present in the photo submenu but starts hidden.
    EXPECT_FALSE(w->findChild<QAction *>(QStringLiteral("N42"))->isVisible());
    EXPECT_EQ(w->view(QStringLiteral("SG9"))->property("PopupMenu").toString(), QStringLiteral("PopupSort9Exp"));
    EXPECT_EQ(menuItems(*w, "PopupSort9Exp"),
              QStringList({"MenuItem3 Сортировать таблицу", "MenuItem16 Экспорт таблицы в Excel",
                           "MenuItem17 Экспорт таблицы в Word", "Menu_ExportStat Экспорт в Word анализа приборной базы"}));
    // The schedule grid sorts by four keys of its own, not by the eleven used in the lists.
    EXPECT_EQ(menuItems(*w, "MenuItem3"),
              QStringList({"MenuItem11 По Локализации СИ", "N2 По Наименованию СИ", "N41 По Типу и марке СИ",
                           "MenuItem13 По Дате окончания поверки"}));
    EXPECT_EQ(menuItems(*w, "Menu_ExportStat"),
              QStringList({"MenuStat Расширенный анализ", "ExportStat_Name По Наименованиям СИ",
                           "ExportStat_Types По Типам и марке СИ", "ExportStat_TechAttr По Техническим параметрам"}));
    // Only MenuStat of the statistics entries starts visible.
    for (const char *n : {"ExportStat_Name", "ExportStat_Types", "ExportStat_TechAttr"})
        EXPECT_FALSE(w->findChild<QAction *>(QString::fromLatin1(n))->isVisible()) << n;
}

// The signal is emitted directly, without a real mouse event, so the test reaches the window's
// handler for it. Because emit must return before the popup is inspected, the handler has to open
// the popup without blocking.
TEST_F(WindowInventory, RightClickOpensTheGridsPopup)
{
    GridView *v = w->view(QStringLiteral("SG2"));
    emit v->customContextMenuRequested(QPoint(5, 5));
    // A non-null active popup shows that a popup window is open.
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("PopupSort2Exp"));
    // Closed so that the popup does not stay open with its input grab into later tests.
    popup->close();
}

// Timer intervals are in milliseconds.
TEST_F(WindowInventory, TimersStopped)
{
    // The network watch is started by an online start-up; the scroll followers by their grids.
    const struct {
        // Each row gives the timer's name, its interval and whether it runs right after start.
        const char *name;
        int interval;
        bool active;
    } timers[] = {{"ScrolTimer1", 20, false}, {"ScrolTimer2", 20, false}, {"TimerNet", 1000, true}};
    // Structured bindings name each field of the row for the messages below.
    for (const auto &[name, interval, active] : timers) {
        // Timers are not widgets, so they are found as QTimer children rather than through ctl.
        auto *t = w->findChild<QTimer *>(QString::fromLatin1(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->interval(), interval) << name;
        EXPECT_EQ(t->isActive(), active) << name;
    }
}

// Tooltips are compared exactly, so sBtn_Stop must hold the CR LF pair between its two lines.
TEST_F(WindowInventory, Hints)
{
    const char *hints[][2] = {
        {"BtnDel0", "Удалить объект из списка и из базы данных"},
        {"BtnAdd0", "Добавить объект во все списки"},
        {"BtnAdd_VS", "Добавить объект во все списки"},
        {"BtnDel_VS", "Удалить организацию из списка и из базы данных"},
        {"BtnOK", "Все приборы базы"},
        {"ButtonHideSellect", "Скрыть прибор из графика"},
        {"Button3", "Приборы без даты поверки"},
        {"Button4", "Подлежат поверке в выбранном году"},
        {"Button5", "Не поверенные в прошлом году"},
        {"CmbSearch", "Выбор колонки для поиска текста"},
        {"sEditObr", "Искомый в выбранной колонке текст для отображения"},
        {"sBtn_Stop", "СТОП\r\nОстановить поиск"},
        {"sEdit1", "Поле, оставленное пустым не заменит текста в графе"},
        {"sButton11", "Изменить только примечание"},
        {"sLabel4", "Обязательный параметр"},
        {"sLabel5", "Обязательный параметр"},
        {"sLabel8", "Обязательный параметр"},
        {"Label13", "Обязательный параметр"},
        {"sLabel9", "Обязательный параметр"},
        {"sRBreport", "Показать отчет о поверке приборов"},
        {"sRBlog", "Показать лог событий"},
        {"sButton14", "Начать новый лог"},
    };
    // Each control is looked up by name and its tooltip compared in full.
    for (const auto &h : hints)
        EXPECT_EQ(w->ctl(QString::fromLatin1(h[0]))->toolTip(), QString::fromUtf8(h[1])) << h[0];
    // These controls must have some tooltip; its wording is not checked.
    for (const char *n : {"sBtn_ShowDevice", "sBtn_HideWord", "sEditObrWord", "Edit2"})
        EXPECT_FALSE(w->ctl(QString::fromLatin1(n))->toolTip().isEmpty()) << n;
    // Unlike the labels marked as required, sLabel6 carries no tooltip.
    EXPECT_TRUE(w->ctl(QStringLiteral("sLabel6"))->toolTip().isEmpty());
}
