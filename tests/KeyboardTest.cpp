// What the keyboard reaches: the editor's fields in order, the main menu's letters, copying grid cells.
#include "WindowFixture.h"

#include "EnterKey.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "StringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to StartedWindow; it only names the suite and gives the tests the started window w
// and the program p.
class Keyboard : public StartedWindow
{
};

// The letter after a single '&' of a caption: what Alt (or the letter in an open menu) presses.
QChar mnemonic(const QString &caption)
{
    // Stops one character before the end, so a trailing '&' has no letter. "&&" stands for a
    // literal ampersand and is skipped over, so "A && &B" gives 'b'. With no mnemonic the result
    // is a null QChar.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            ++i;
        }
    }
    return {};
}

// Every visible item of the bar or a menu has a letter of its own.
void expectLettersOfTheirOwn(const QList<QAction *> &actions, const QString &where)
{
    // Maps each letter to the object name of the first item that took it, so a clash message can
    // name both items.
    QMap<QChar, QString> taken;
    for (QAction *a : actions) {
        // Separators, items without text and hidden items are skipped; only items a user can reach
        // must have a letter.
        if (a->isSeparator() || a->text().isEmpty() || !a->isVisible())
            continue;
        const QChar letter = mnemonic(a->text());
        EXPECT_FALSE(letter.isNull()) << where.toStdString() << ": " << a->objectName().toStdString();
        EXPECT_FALSE(taken.contains(letter)) << where.toStdString() << ": " << a->objectName().toStdString()
                                             << " shares its letter with " << taken.value(letter).toStdString();
        taken.insert(letter, a->objectName());
        // Each submenu has its own set of letters, checked recursively, except the submenus of
        // MenuLDS, MenuMDS and MenuGDS, whose items are not checked.
        if (a->menu() && a->objectName() != QLatin1String("MenuLDS") && a->objectName() != QLatin1String("MenuMDS")
            && a->objectName() != QLatin1String("MenuGDS"))
            expectLettersOfTheirOwn(a->menu()->actions(), a->objectName());
    }
}

} // namespace

TEST_F(Keyboard, TabWalksTheEditorFieldsInOrderAndSkipsTheCatalogueButtons)
{
    w->setControlVisible("sPanel6", true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QStringList fields = {"CmbName", "CmbModel",    "Edit2",     "Edit3",   "sEdit4",     "CmbTechAttr",
                                "CmbDelen", "CmbKlass",   "CmbYear",   "sSpinEdit1", "sDateEdit1"};
    QWidget *first = w->ctl(fields.first());
    ASSERT_TRUE(first);
    first->setFocus();
    // Focus may land on the line edit inside a combo box instead of the box itself, hence the
    // check for an ancestor.
    ASSERT_TRUE(waitUntil([first] { return first->hasFocus() || first->isAncestorOf(QApplication::focusWidget()); }));
    QStringList walked;
    for (int i = 1; i < fields.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f);
        // The field itself or the editing line inside it.
        QString name = f->objectName();
        // Climbs from the focused widget until a listed name is found, so a combo's inner editor
        // is recorded as the combo.
        for (QWidget *p = f; p && !fields.contains(name); p = p->parentWidget())
            name = p->objectName();
        walked.append(name);
    }
    EXPECT_EQ(walked, fields.mid(1));
    // These buttons take no focus at all, which is why Tab goes straight from field to field past
    // them.
    for (const char *b : {"sButton1", "sButton2", "sButton3", "sButton4", "sButton5", "sButton6", "sButton7",
                          "sButton8", "sButton12", "sButton13", "sButton17", "sButton18"})
        EXPECT_EQ(w->ctl(QString::fromLatin1(b))->focusPolicy(), Qt::NoFocus) << b;
}

TEST_F(Keyboard, EnterPressesTheFocusedButtonAsSpaceDoes)
{
    EnterKey enterKey;
    // The filter is installed on the whole application for this test only and is removed at the
    // end, so other tests see plain key handling.
    qApp->installEventFilter(&enterKey);
    w->setControlVisible("sPanel6", true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto *add = w->ctl<QPushButton>(QStringLiteral("BtnAdd"));
    ASSERT_TRUE(add);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QSignalSpy clicked(add, &QAbstractButton::clicked);
        add->setFocus();
        ASSERT_TRUE(waitUntil([&] { return add->hasFocus(); }));
        // Keypad Enter carries KeypadModifier; without it the key would not be the one a keypad
        // sends.
        QTest::keyClick(add, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Waits, because the click may arrive through the event loop rather than during keyClick.
        EXPECT_TRUE(waitUntil([&] { return clicked.count() == 1; })) << key;
        // "Добавить СИ" with empty fields: the same refusal whichever key pressed it.
        EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("beep"), QStringLiteral("message: Не все данные введены...")}))
            << key;
        p.prompts.log.clear();
    }
    // Enter with Ctrl or Alt is no press of the button.
    QSignalSpy clicked(add, &QAbstractButton::clicked);
    QTest::keyClick(add, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 0);

    // Enter in the organisation name box neither lists nor creates nor opens the name: that is
    // what "Создать" and "Открыть" do.
    auto *box = w->ctl<QComboBox>(QStringLiteral("CmBox_VS"));
    ASSERT_TRUE(box && box->lineEdit());
    // The entry count is taken before Enter, so that a name added by Enter would show up as a
    // larger count.
    const int entries = box->count();
    box->setEditText(QStringLiteral("Новая"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->count(), entries);
    EXPECT_FALSE(QFileInfo::exists(p.session.DBFDir + QStringLiteral("Новая.dat")));
    EXPECT_TRUE(p.prompts.log.isEmpty());
    qApp->removeEventFilter(&enterKey);
}

TEST_F(Keyboard, MainMenuItemsHaveLettersOfTheirOwn)
{
    // "MainMenu1" only labels failure messages for the bar's own items.
    expectLettersOfTheirOwn(w->menuBar()->actions(), QStringLiteral("MainMenu1"));
}

TEST_F(Keyboard, CtrlCCopiesTheSelectedCellsAsTabSeparatedText)
{
    GridView *sg1 = w->view("SG1");
    StringGrid *g = sg1->grid();
    // Three rows: the heading and two instruments, so that row 1 is selected next to another
    // filled row.
    g->setRowCount(3);
    g->setCells(ColName, 1, QStringLiteral("Манометр"));
    g->setCells(ColModel, 1, QStringLiteral("МП-100"));
    g->setCells(ColName, 2, QStringLiteral("Термометр"));

    struct Case {
        bool rowSelect;
        int col, row;
        QString expected;
    } cases[] = {
        {false, ColModel, 1, QStringLiteral("МП-100")},
        {true, ColName, 1, QStringLiteral("1\tМанометр\tМП-100") + QString(11, QLatin1Char('\t'))},
    };
    for (const Case &c : cases) {
        // Row 1's number is written again on each pass, so each case starts from the same cell
        // values.
        g->setCells(ColNo, 1, QStringLiteral("1"));
        g->setOption(StringGrid::goRowSelect, c.rowSelect);
        g->selectCell(c.col, c.row);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(sg1, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected) << c.rowSelect;
    }
}
