// Every command of the main window reaches a handler, and the start decides what may be used.
#include "WindowFixture.h"

#include "Form1.h"
#include "GridView.h"
#include "StringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMetaMethod>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// isSignalConnected is protected. A derived class may name it; the member pointer it gets is
// QObject's and applies to any object (a cast to the derived class would not be one).
struct SignalProbe : QObject
{
    static bool connected(const QObject *o, const QMetaMethod &signal)
    {
        return (o->*(&SignalProbe::isSignalConnected))(signal);
    }
};

enum class Kind { Menu, Button, Toggle, Timer };

struct Command
{
    Kind kind;
    const char *names; // blank-separated objectNames of one group
};

// The commands that have a handler: main menu, popup menus of the grids and the memo, buttons
// of the panels, the check and radio boxes with a click handler, the timers.
const Command Commands[] = {
    // Bases and settings.
    {Kind::Menu, "SynchronL LD1 LD2 LD3 SynchronM MD1 MD2 MD3 SynchronG GD1 GD2 GD3"},
    {Kind::Menu, "MenuOutGroup N20 MenuDelBase N4 N6 G7"},
    // Archives.
    {Kind::Menu, "N18 OpenCsDir ZipToFTP N19 J2 N21 DelBackUp MenuDelReserve"},
    // Top-level commands and help.
    {Kind::Menu, "N1 D1 UpdMenu C1 J1 MenuOut"},
    // Sorting of the list grids and their exports.
    {Kind::Menu, "S1_Name S1_Model S1_FaqN S1_InvN S1_Attr S1_Klass S1_Year S1_Inter S1_D1 S1_D2 S1_Remark"},
    {Kind::Menu, "S2_Name S2_Model S2_FaqN S2_InvN S2_Attr S2_Klass S2_Year S2_Inter S2_D1 S2_D2 S2_Remark"},
    {Kind::Menu, "S3_Name S3_Model S3_FaqN S3_InvN S3_Attr S3_Klass S3_Year S3_Inter S3_D1 S3_D2 S3_Remark"},
    {Kind::Menu, "S4_Name S4_Model S4_FaqN S4_InvN S4_Attr S4_Klass S4_Year S4_Inter S4_D1 S4_D2 S4_Remark"},
    {Kind::Menu, "S8_Name S8_Model S8_FaqN S8_InvN S8_Attr S8_Klass S8_Year S8_Inter S8_D1 S8_D2 S8_Remark"},
    {Kind::Menu, "N29 N33 N30 N34 N31 N35 N32 N36 N10 N15 N27 N16"},
    // Report, passports and photos, schedule.
    {Kind::Menu, "N28 PopUpPrint6 N13 N39 E1 N42 N40"},
    {Kind::Menu, "MenuItem11 N2 N41 MenuItem13 MenuItem16 MenuItem17 MenuStat ExportStat_Name ExportStat_Types "
                 "ExportStat_TechAttr"},
    // Instrument editor with its catalogue buttons, dates, remark, write-off.
    {Kind::Button, "BtnAdd BtnEdit BtnDel sButton16"},
    {Kind::Button, "sButton1 sButton2 sButton3 sButton4 sButton5 sButton6 sButton17 sButton18 sButton12 sButton13 "
                   "sButton7 sButton8"},
    {Kind::Button, "sButton10 sButton11 BtnDelSpis"},
    // Objects and organisations.
    {Kind::Button, "BtnAdd0 BtnLoad BtnDel0 BtnRen BtnAdd_VS BtnLoad_VS BtnDel_VS BtnRen_VS"},
    // Whole base, schedules, filters and the word search.
    {Kind::Button, "BtnOK ButtonHideSellect Button3 Button4 Button5 sBtn_ShowDevice sBtn_HideWord sBtn_Stop sButton9"},
    // Journal viewer, settings, renaming of the base, FTP panel.
    {Kind::Button, "sButton14 sButton15 sButtonX ButtonOK CancelBtn BtnBRen BtnBrenClose"},
    {Kind::Button, "BtnSetFtp sBtnSendNew sBtnSendReplace sBtnBoth sBtnFinish"},
    {Kind::Toggle, "sRBreport sRBlog ModeBox1"},
    {Kind::Timer, "ScrolTimer1 ScrolTimer2 TimerNet"},
};

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Menu: return "menu item";
    case Kind::Button: return "button";
    case Kind::Toggle: return "check box";
    case Kind::Timer: return "timer";
    }
    return "";
}

class Wiring : public StartedWindow
{
};

} // namespace

TEST_F(Wiring, EveryCommandReachesItsHandler)
{
    const QMetaMethod triggered = QMetaMethod::fromSignal(&QAction::triggered);
    const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
    const QMetaMethod toggled = QMetaMethod::fromSignal(&QAbstractButton::toggled);
    const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    for (const Command &c : Commands) {
        for (const QString &name : QString::fromLatin1(c.names).split(QLatin1Char(' '))) {
            const std::string where = std::string(kindName(c.kind)) + " " + name.toStdString();
            const QObject *o = nullptr;
            QMetaMethod signal;
            switch (c.kind) {
            case Kind::Menu: o = w->findChild<QAction *>(name); signal = triggered; break;
            case Kind::Button: o = w->findChild<QAbstractButton *>(name); signal = clicked; break;
            case Kind::Toggle: o = w->findChild<QAbstractButton *>(name); signal = toggled; break;
            case Kind::Timer: o = w->findChild<QTimer *>(name); signal = timeout; break;
            }
            ASSERT_NE(o, nullptr) << where << " is missing";
            EXPECT_TRUE(SignalProbe::connected(o, signal)) << where << " does nothing";
        }
    }
}

TEST_F(Wiring, GridEventsReachTheirHandlers)
{
    // Selecting a cell (in-place editing, remarks, schedule) and clicking it (remark line).
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG5", "SG5C", "SG8", "SGTemp", "SG9"})
        EXPECT_TRUE(bool(w->grid(QString::fromLatin1(n))->OnSelectCell)) << n << " select";
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG5", "SG8"})
        EXPECT_TRUE(bool(w->grid(QString::fromLatin1(n))->OnClick)) << n << " click";

    // Mouse presses: dragging from the lists and tables, the parameter column, photos, schedule.
    const QMetaMethod down = QMetaMethod::fromSignal(&GridView::mouseDown);
    const QMetaMethod move = QMetaMethod::fromSignal(&GridView::mouseMove);
    const QMetaMethod up = QMetaMethod::fromSignal(&GridView::mouseUp);
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG5", "SG8"}) {
        const GridView *v = w->view(QString::fromLatin1(n));
        EXPECT_TRUE(SignalProbe::connected(v, down)) << n << " press";
        EXPECT_TRUE(SignalProbe::connected(v, move)) << n << " move";
        EXPECT_TRUE(SignalProbe::connected(v, up)) << n << " release";
    }
    for (const char *n : {"SG5C", "SG7", "SG9"})
        EXPECT_TRUE(SignalProbe::connected(w->view(QString::fromLatin1(n)), down)) << n << " press";

    // The change of tab.
    EXPECT_TRUE(SignalProbe::connected(w->PageC1(), QMetaMethod::fromSignal(&QTabWidget::currentChanged)));
}

namespace {

enum class RunKind { Editable, NoBase, ForeignLock, Reader, ReaderNoBase };

const char *runName(RunKind r)
{
    switch (r) {
    case RunKind::Editable: return "editable base";
    case RunKind::NoBase: return "no base";
    case RunKind::ForeignLock: return "another user's lock";
    case RunKind::Reader: return "reader mode";
    case RunKind::ReaderNoBase: return "reader mode without base";
    }
    return "";
}

// 1 = enabled, 0 = disabled; one character per run in the order of RunKind.
struct Expected
{
    const char *names;
    const char *enabled;
};

const Expected EnabledAfterStart[] = {
    {"N4", "11000"},
    {"N6", "00011"},
    {"N7", "10000"},
    {"MenuDelBase", "11000"},
    {"MenuDelReserve", "11000"},
    {"N20 G7 BtnBRen", "11000"},
    {"MenuOutGroup", "10110"},
    {"MenuGDS MenuMDS MenuLDS", "01001"},
    // The editing controls: remark line, date editor, instrument editor, write-off, parameter
    // column, object and organisation commands.
    {"sLabel2 sEdit1 sButton11 sPanel2 sPanel6 BtnDelSpis SG5C BtnAdd0 BtnDel0 BtnRen EditRen BtnAdd_VS BtnDel_VS "
     "BtnRen_VS EditRen_VS",
     "10000"},
    {"N1 D1 PageC1", "10110"},
};

} // namespace

TEST(WiringStartStates, WhatEachKindOfRunMayUse)
{
    const QString own = QStringLiteral("С базой работает WORKSTATION-OF-THE-METROLOGY-LAB ivanov");
    const QString foreign = QStringLiteral("С базой работает LAB-2 petrov");
    for (RunKind run : {RunKind::Editable, RunKind::NoBase, RunKind::ForeignLock, RunKind::Reader, RunKind::ReaderNoBase}) {
        const std::string where = runName(run);
        const int column = int(run);
        const bool base = run != RunKind::NoBase && run != RunKind::ReaderNoBase;
        TempProgram p;
        p.network.address = QStringLiteral("10.0.0.5");
        if (base)
            p.makeBase();
        if (run == RunKind::Reader || run == RunKind::ReaderNoBase)
            writeBytes(p.path(QStringLiteral("Reader.txt")), {});
        if (run == RunKind::ForeignLock)
            writeBytes(p.path(QStringLiteral("Bases/Test/Busy.txt")), crlfLines({foreign}));
        Form1 w(p.session);
        w.FormCreate();

        for (const Expected &e : EnabledAfterStart) {
            for (const QString &name : QString::fromLatin1(e.names).split(QLatin1Char(' '))) {
                const bool expected = e.enabled[column] == '1';
                bool enabled = false;
                if (auto *a = w.findChild<QAction *>(name))
                    enabled = a->isEnabled();
                else if (QWidget *c = w.ctl(name))
                    enabled = c->isEnabled();
                else
                    ADD_FAILURE() << name.toStdString() << " is missing";
                EXPECT_EQ(enabled, expected) << where << ": " << name.toStdString();
            }
        }
        // The control-check date and the date editor wait for the objects tab: the warehouse tab
        // comes up with its own instrument editor, where the base may be edited.
        EXPECT_TRUE(w.ctl(QStringLiteral("Label9"))->isHidden()) << where;
        EXPECT_TRUE(w.ctl(QStringLiteral("sDateEdit3"))->isHidden()) << where;
        EXPECT_TRUE(w.ctl(QStringLiteral("sPanel2"))->isHidden()) << where;
        EXPECT_EQ(w.ctl(QStringLiteral("sPanel6"))->isHidden(), run != RunKind::Editable) << where;

        const QString title = w.windowTitle();
        if (!base)
            EXPECT_TRUE(title.endsWith(QStringLiteral("    База не выбрана"))) << where << title.toStdString();
        else
            EXPECT_EQ(title.endsWith(QStringLiteral(" - \"Только чтение\"")), run != RunKind::Editable)
                << where << title.toStdString();
        // The user's own lock stays his; a reader takes none.
        if (run == RunKind::Editable) {
            EXPECT_EQ(readBytes(p.path(QStringLiteral("Bases/Test/Busy.txt"))), crlfLines({own}));
        }
        if (run == RunKind::Reader) {
            EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("Bases/Test/Busy.txt"))));
        }
    }
}
