#include "TestSupport.h"

#include "DragController.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TextLines.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString Manometer = QStringLiteral("1\tМанометр\tМП-100\tF11\t-\t-\t0-10\t0,1\t1,5\t2020\t12\t01.01.2023\t01.01.2026\t");
const QString Thermometer = QStringLiteral("2\tТермометр\tТТЖ\tF12\t-\t-\t0-100\t1\t1\t2021\t12\t01.03.2023\t01.03.2024\t");

QString listFile(const QString &dbf, const char *caption)
{
    return dbf + QString::fromUtf8(caption) + QStringLiteral(".dat");
}

Qt::CursorShape dragCursor()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

// A base with two instruments in the warehouse, its window started and shown.
class DragWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        writeBytes(listFile(dbf, "Приборы КИП и А СКЛАД"), crlfLines({InstrumentHeader, Manometer, Thermometer, EmptyRow}));
        if (!verificationList.isEmpty())
            writeBytes(listFile(dbf, "Приборы КИП и А в ПОВЕРКУ"), crlfLines(verificationList));
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        drag = w->findChild<DragController *>();
        ASSERT_TRUE(drag);
    }
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    // A point of another widget in the coordinates of `from`.
    static QPoint at(QWidget *from, QWidget *to, QPoint pos) { return from->mapFromGlobal(to->mapToGlobal(pos)); }

    TempProgram p;
    QString dbf;
    QStringList verificationList; // lines of the verification list, when a test wants one
    std::unique_ptr<Form1> w;
    DragController *drag = nullptr;
};

// The verification list holds `instruments` rows before the window starts.
template<int instruments>
class DragWithVerificationList : public DragWindow
{
protected:
    DragWithVerificationList()
    {
        verificationList.append(InstrumentHeader);
        for (int i = 1; i <= instruments; ++i)
            verificationList.append(QString::number(i) + Thermometer.mid(1));
        verificationList.append(EmptyRow);
    }
};
using DragToAShortList = DragWithVerificationList<2>;
using DragToALongList = DragWithVerificationList<40>;

// The first row a grid shows below its header.
int firstShownRow(GridView *v)
{
    return v->grid()->gridRow(v->indexAt(QPoint(2, 2)));
}

} // namespace

// The way a real mouse goes: every event reaches the grid that was pressed, which holds the
// mouse while the row is dragged over the tab of the verification list and onto its grid.
TEST_F(DragWindow, RowDraggedToTheVerificationList)
{
    const int instruments = w->memSumm();
    const QStringList journalBefore = fileLines(dbf + "History.dat");
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    w->setControlVisible("sPanel6", true);

    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    ASSERT_TRUE(drag->dragging());
    EXPECT_EQ(dragCursor(), Qt::ForbiddenCursor); // its own grid does not take it
    EXPECT_TRUE(w->ctl("sPanel6")->isVisible()); // the panels stay while the button is down
    EXPECT_TRUE(w->grid("SG2")->Cells(ColNo, 0).isEmpty()); // receivers in their drop view

    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(1).center()));
    EXPECT_EQ(w->PageC1()->currentIndex(), 1);

    GridView *sg2 = w->view("SG2");
    ASSERT_TRUE(waitUntil([sg2] { return sg2->isVisible(); }));
    const QPoint overSg2 = at(vp, sg2->viewport(), sg2->cellRect(ColNo, 1).center());
    QTest::mouseMove(vp, overSg2);
    EXPECT_EQ(dragCursor(), Qt::DragMoveCursor);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, overSg2);

    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А СКЛАД")),
              crlfLines({InstrumentHeader, "1" + Thermometer.mid(1), EmptyRow}));
    EXPECT_EQ(fileLines(listFile(dbf, "Приборы КИП и А в ПОВЕРКУ")).value(1), Manometer);
    const QStringList journal = fileLines(dbf + "History.dat");
    ASSERT_EQ(journal.size(), journalBefore.size() + 1);
    EXPECT_TRUE(journal.last().endsWith("\tПриборы КИП и А СКЛАД --> Приборы КИП и А в ПОВЕРКУ"));
    EXPECT_EQ(w->memSumm(), instruments);
    EXPECT_EQ(w->ctl<QLineEdit>("Edit35")->text(), "1"); // good, now in the verification list
    EXPECT_EQ(w->ctl<QLineEdit>("Edit4")->text(), "1");  // the finished one stays in the warehouse
    EXPECT_EQ(w->grid("SG2")->Cells(ColNo, 0), "№");
    EXPECT_FALSE(w->ctl("sPanel6")->isVisible()); // the verification list's own panels
}

// Any instrument row starts a drag, not only the one already selected, and nothing moves under
// the pointer while the button is down: the grid keeps its place and its rows.
TEST_F(DragWindow, PressedRowIsDraggedAndTheGridStaysPut)
{
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(vp, &move); // the pointer comes over the list: the editor shows
    ASSERT_TRUE(w->ctl("sPanel6")->isVisible());
    ASSERT_EQ(w->grid("SG1")->Row(), 3); // the load ends on the empty last row
    QCoreApplication::processEvents();

    const QRect gridOnScreen(vp->mapToGlobal(QPoint(0, 0)), vp->size());
    const QPoint pressed = sg1->cellRect(ColName, 2).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, pressed);
    ASSERT_TRUE(drag->dragging());
    QTest::mouseMove(vp, pressed + QPoint(0, 3));
    QCoreApplication::processEvents(); // layouts settle
    EXPECT_EQ(QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size()), gridOnScreen);
    EXPECT_EQ(sg1->MouseToCell(pressed), QPoint(ColName, 2));
    EXPECT_TRUE(w->ctl("sPanel6")->isVisible());

    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(1).center()));
    GridView *sg2 = w->view("SG2");
    ASSERT_TRUE(waitUntil([sg2] { return sg2->isVisible(); }));
    const QPoint overSg2 = at(vp, sg2->viewport(), sg2->cellRect(ColNo, 1).center());
    QTest::mouseMove(vp, overSg2);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, overSg2);
    EXPECT_EQ(fileLines(listFile(dbf, "Приборы КИП и А в ПОВЕРКУ")).value(1), "1" + Thermometer.mid(1));
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А СКЛАД")), crlfLines({InstrumentHeader, Manometer, EmptyRow}));
}

// Esc during a drag cancels it: the row stays where it was, whatever the release is over.
TEST_F(DragWindow, EscapeCancelsTheDrag)
{
    const QByteArray warehouse = readBytes(listFile(dbf, "Приборы КИП и А СКЛАД"));
    const QByteArray verification = readBytes(listFile(dbf, "Приборы КИП и А в ПОВЕРКУ"));
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    ASSERT_TRUE(drag->dragging());
    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(1).center()));
    GridView *sg2 = w->view("SG2");
    ASSERT_TRUE(waitUntil([sg2] { return sg2->isVisible(); }));
    const QPoint overSg2 = at(vp, sg2->viewport(), sg2->cellRect(ColNo, 1).center());
    QTest::mouseMove(vp, overSg2);

    QTest::keyClick(sg1, Qt::Key_Escape);
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, overSg2);
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А СКЛАД")), warehouse);
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А в ПОВЕРКУ")), verification);
}

// Synthetic events sent straight to the widgets under the cursor take the same road.
TEST_F(DragWindow, EventsSentToTheWidgetsUnderTheCursor)
{
    GridView *sg1 = w->view("SG1");
    QTest::mousePress(sg1->viewport(), Qt::LeftButton, {}, sg1->cellRect(ColName, 2).center());
    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(tabs, tabs->tabRect(2).center());
    EXPECT_EQ(w->PageC1()->currentIndex(), 2);
    GridView *sg3 = w->view("SG3");
    ASSERT_TRUE(waitUntil([sg3] { return sg3->isVisible(); }));
    const QPoint cell = sg3->cellRect(ColNo, 1).center();
    QTest::mouseMove(sg3->viewport(), cell);
    EXPECT_EQ(dragCursor(), Qt::DragMoveCursor);
    QTest::mouseRelease(sg3->viewport(), Qt::LeftButton, {}, cell);

    EXPECT_EQ(fileLines(listFile(dbf, "Приборы КИП и А в РЕМОНТ")).value(1), "1" + Thermometer.mid(1));
    EXPECT_EQ(w->grid("SG1")->RowCount(), 3);
}

TEST_F(DragWindow, NoDragFromTheEmptyRowOrInReadOnlyMode)
{
    GridView *sg1 = w->view("SG1");
    QTest::mousePress(sg1->viewport(), Qt::LeftButton, {}, sg1->cellRect(ColName, 3).center());
    EXPECT_FALSE(drag->dragging());
    QTest::mouseRelease(sg1->viewport(), Qt::LeftButton, {}, sg1->cellRect(ColName, 3).center());

    p.session.readOnlyRun = true;
    const QByteArray before = readBytes(listFile(dbf, "Приборы КИП и А СКЛАД"));
    QTest::mousePress(sg1->viewport(), Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w->grid("SG2")->Cells(ColNo, 0).isEmpty()); // no drop view either
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А СКЛАД")), before);
}

// An object made and opened through its panel; the parameter names and the positions keep one
// top row whichever of them was last pressed.
TEST_F(DragWindow, ObjectPanelAndScrollFollowers)
{
    w->findChild<QAction *>("N1")->trigger();
    EXPECT_EQ(w->PageC1()->currentIndex(), 4);
    EXPECT_EQ(w->PageC1()->tabText(4), "ОБЪЕКТЫ");
    EXPECT_TRUE(w->ctl("sPanel5")->isVisible());
    auto *box = w->ctl<QComboBox>("CmBox0");
    typeKeys(box->lineEdit(), "Ко/т:ёл"); // the separators are not taken
    EXPECT_EQ(box->currentText(), "Котёл");
    box->lineEdit()->insert("*?"); // nor pasted
    EXPECT_EQ(box->currentText(), "Котёл");
    QTest::mouseClick(w->ctl<QPushButton>("BtnAdd0"), Qt::LeftButton);

    EXPECT_TRUE(QFileInfo::exists(dbf + "Котёл.dat"));
    EXPECT_EQ(w->PageC1()->tabText(4), "Котёл");
    EXPECT_EQ(w->ctl<QLineEdit>("CountObj")->text(), "1");
    EXPECT_TRUE(w->view("SG5")->isVisible());
    EXPECT_TRUE(w->view("SG5C")->isVisible());
    EXPECT_FALSE(w->ctl("sPanel5")->isVisible());
    // The positions' column 0 is drawn as narrow as the grid says, and the columns after it
    // stand where the widths put them.
    QHeaderView *header = w->view("SG5")->horizontalHeader();
    EXPECT_EQ(header->sectionSize(ColNo), 4);
    int left = 0;
    for (int c = 0; c < ColRemark; ++c)
        left += w->grid("SG5")->ColWidths(c);
    EXPECT_EQ(header->sectionPosition(ColRemark), left);

    auto *follow = w->findChild<QTimer *>("ScrolTimer1");
    auto *lead = w->findChild<QTimer *>("ScrolTimer2");
    EXPECT_TRUE(follow->isActive());
    EXPECT_FALSE(lead->isActive());
    w->grid("SG5")->setTopRow(40);
    waitUntil([this] { return w->grid("SG5C")->TopRow() == 40; });
    EXPECT_EQ(w->grid("SG5C")->TopRow(), 40);

    GridView *names = w->view("SG5C");
    QTest::mousePress(names->viewport(), Qt::LeftButton, {}, names->cellRect(0, 41).center());
    QTest::mouseRelease(names->viewport(), Qt::LeftButton, {}, names->cellRect(0, 41).center());
    EXPECT_TRUE(lead->isActive());
    EXPECT_FALSE(follow->isActive());
    w->grid("SG5C")->setTopRow(7);
    waitUntil([this] { return w->grid("SG5")->TopRow() == 7; });
    EXPECT_EQ(w->grid("SG5")->TopRow(), 7);
}

// Lists whose tabs were never shown: a page that comes up during the drag shows its list fitted,
// with its heading, and a drag over the tabs brings each list's empty last row up to the header,
// however short the list.
TEST_F(DragToAShortList, ListsComingUpDuringADragAreFittedAndShowTheEmptyRowFirst)
{
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    ASSERT_TRUE(drag->dragging());

    QTabBar *tabs = w->PageC1()->tabBar();
    for (int tab : {1, 2}) {
        QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(tab).center()));
        ASSERT_EQ(w->PageC1()->currentIndex(), tab);
        GridView *list = w->view(tab == 1 ? "SG2" : "SG3");
        waitUntil([list] { return list->isVisible(); });
        EXPECT_GT(list->width(), 300) << tab;
        EXPECT_LT(list->horizontalHeader()->sectionSize(ColNo), 60) << tab;
        EXPECT_EQ(list->grid()->Cells(ColNo, 0), QStringLiteral("№")) << tab;
        EXPECT_EQ(firstShownRow(list), list->grid()->RowCount() - 1) << tab; // the empty last row
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(vp, tabs, tabs->tabRect(2).center()));
}

// A row dropped on a long list is its first visible row, with the empty last row below it.
TEST_F(DragToALongList, DroppedRowIsTheFirstShownRowOfALongList)
{
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(1).center()));
    GridView *sg2 = w->view("SG2");
    ASSERT_TRUE(waitUntil([sg2] { return sg2->isVisible(); }));
    const QPoint over = at(vp, sg2->viewport(), sg2->cellRect(ColNo, firstShownRow(sg2)).center());
    QTest::mouseMove(vp, over);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, over);

    ASSERT_EQ(sg2->grid()->RowCount(), 43);
    EXPECT_EQ(sg2->grid()->Cells(ColFaqN, 41), "F11");
    EXPECT_EQ(firstShownRow(sg2), 41);
    EXPECT_TRUE(sg2->viewport()->rect().contains(sg2->cellRect(ColName, 42))); // the empty row, whole
}

// Passing over the tabs scrolls every list to its empty last row; when the drag ends each list
// shows again the rows it showed, except the drop's target, which shows the row it took.
TEST_F(DragToALongList, ListsShowTheirRowsAgainAfterTheDrag)
{
    GridView *sg1 = w->view("SG1");
    QWidget *vp = sg1->viewport();
    QTabBar *tabs = w->PageC1()->tabBar();
    const char *lists[] = {"SG1", "SG2", "SG3", "SG4", "SG8"};
    w->grid("SG2")->setTopRow(5);
    auto topRows = [&] {
        std::map<std::string, int> tops;
        for (const char *l : lists)
            tops[l] = w->grid(l)->TopRow();
        return tops;
    };
    const auto before = topRows();

    // Dropped on the tab strip, after passing over every list's tab.
    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    for (int tab : {1, 2, 3})
        QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(tab).center()));
    ASSERT_EQ(w->grid("SG2")->TopRow(), w->grid("SG2")->RowCount() - 1);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(vp, tabs, tabs->tabRect(3).center()));
    EXPECT_EQ(topRows(), before);

    // Dropped on the write-off list.
    w->PageC1()->setCurrentIndex(0);
    QTest::mousePress(vp, Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    for (int tab : {1, 3})
        QTest::mouseMove(vp, at(vp, tabs, tabs->tabRect(tab).center()));
    GridView *sg4 = w->view("SG4");
    ASSERT_TRUE(waitUntil([sg4] { return sg4->isVisible(); }));
    const QPoint over = at(vp, sg4->viewport(), sg4->cellRect(ColNo, firstShownRow(sg4)).center());
    QTest::mouseMove(vp, over);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, over);
    ASSERT_EQ(w->grid("SG4")->Cells(ColFaqN, 1), QStringLiteral("F11"));
    auto after = topRows();
    EXPECT_EQ(after["SG4"], 1); // the dropped row, the list's only one
    after["SG4"] = before.at("SG4");
    EXPECT_EQ(after, before);
    w->PageC1()->setCurrentIndex(1);
    EXPECT_TRUE(waitUntil([this] { return firstShownRow(w->view("SG2")) == 5; }));
}

TEST_F(DragWindow, DropOnTheTabStripMovesNothing)
{
    const QByteArray before = readBytes(listFile(dbf, "Приборы КИП и А СКЛАД"));
    GridView *sg1 = w->view("SG1");
    QTest::mousePress(sg1->viewport(), Qt::LeftButton, {}, sg1->cellRect(ColName, 1).center());
    QTabBar *tabs = w->PageC1()->tabBar();
    QTest::mouseMove(tabs, tabs->tabRect(3).center());
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w->PageC1()->currentIndex(), 3);
    EXPECT_EQ(readBytes(listFile(dbf, "Приборы КИП и А СКЛАД")), before);
}

// The panels of a grid come back when the mouse moves over it again after a press.
TEST_F(DragWindow, PanelsFollowTheMouse)
{
    struct Case {
        const char *grid, *shown, *hidden;
    } cases[] = {{"SG1", "sPanel6", nullptr}, {"SG4", "BtnDelSpis", "sPanel2"}, {"SG8", "sPanel2", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid);
        w->setControlVisible(c.shown, false);
        if (c.hidden)
            w->setControlVisible(c.hidden, true);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->view(c.grid)->viewport(), &move);
        EXPECT_FALSE(w->ctl(c.shown)->isHidden());
        if (c.hidden) {
            EXPECT_TRUE(w->ctl(c.hidden)->isHidden());
        }
    }
}
