// Every shipped skin keeps the controls usable and their texts legible.
#include "WindowFixture.h"

#include "CellPainter.h"
#include "FileOps.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "StringGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Used both as the .qss file names under Skin/ and as the test parameter; skinTestName maps them
// by index to ASCII names, so the two arrays must keep the same order and length.
const char *const SkinNames[] = {"Обычный", "Голубой", "Песочный", "Графит"};

// Relative luminance: each channel from 0 to 1 is made linear (divided by 12.92 at or below
// 0.03928, otherwise raised along the 2.4 power curve), then the channels are weighted. Black
// gives 0 and white gives 1.
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    // White on black gives (1+0.05)/(0+0.05) = 21, and equal colours give 1; the order of the
    // arguments does not matter.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Asks the spin box's own style where its up or down button lies, using an option filled as the
// box fills it to paint itself; a skin that shrinks the buttons gives a small or empty rect here.
QRect spinButton(const QSpinBox *spin, QStyle::SubControl which)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.rect = spin->rect();
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
                      | QStyle::SC_SpinBoxEditField;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = true;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, which, spin);
}

// gtest test names must be ASCII, so the Cyrillic skin names are replaced by their index.
std::string skinTestName(const ::testing::TestParamInfo<const char *> &info)
{
    const char *const ascii[] = {"Plain", "Blue", "Sand", "Graphite"};
    return ascii[info.index];
}

// Fixture that loads the skin's stylesheet before StartedWindow::SetUp, so the window is built
// under that skin; TearDown clears the sheet so the next parameter starts without it.
class Skin : public StartedWindow, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        QFile sheet(QStringLiteral(DRAVELIN_ASSETS "/Skin/") + QString::fromUtf8(GetParam()) + QStringLiteral(".qss"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        // The "skin" search path lets the sheet name its images as skin:file, resolved inside the
        // assets' Skin folder.
        QDir::setSearchPaths(QStringLiteral("skin"), {QStringLiteral(DRAVELIN_ASSETS "/Skin")});
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        StartedWindow::SetUp();
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

} // namespace

TEST_P(Skin, SpinBoxesKeepButtonsAndHelpLinksStayLegible)
{
    // Both panels are shown so that their spin boxes count as visible; hidden boxes are skipped
    // below.
    w->setControlVisible("sPanel6", true);
    w->setControlVisible("sPanelSet", true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QList<QSpinBox *> spins = w->findChildren<QSpinBox *>();
    ASSERT_FALSE(spins.isEmpty());
    for (const QSpinBox *spin : spins) {
        if (!spin->isVisible())
            continue;
        for (const auto which : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect r = spinButton(spin, which);
            // Each button must be at least 12 pixels wide and 7 pixels high.
            EXPECT_GE(r.width(), 12) << spin->objectName().toStdString();
            EXPECT_GE(r.height(), 7) << spin->objectName().toStdString();
        }
    }
    // Where a look is checked by eye: set DRAVELIN_SHOTS to a folder.
    const QString shots = qEnvironmentVariable("DRAVELIN_SHOTS");
    // An unset or empty variable skips the screenshots.
    if (!shots.isEmpty()) {
        for (const char *panel : {"sPanel6", "sPanelSet"})
            w->ctl(QString::fromLatin1(panel))->grab().save(shots + QLatin1Char('/') + QString::fromUtf8(GetParam())
                                                             + QLatin1Char('-') + QString::fromLatin1(panel)
                                                             + QStringLiteral(".png"));
    }

    QTextBrowser help; // the help window's page
    help.setHtml(QStringLiteral("<a href=\"#x\">Справка</a>"));
    // ensurePolished applies the application stylesheet to the palette before the palette is read.
    help.ensurePolished();
    const QPalette pal = help.palette();
    // Links need a ratio of at least 3 against the page, body text at least 4.5.
    EXPECT_GE(contrast(pal.color(QPalette::Link), pal.color(QPalette::Base)), 3.0);
    EXPECT_GE(contrast(pal.color(QPalette::Text), pal.color(QPalette::Base)), 4.5);
}

namespace {

// The colour most of an area shows, and the strongest contrast any pixel of it makes with it:
// for a label, its background and its text.
struct Look
{
    QColor background;
    // Starts at 1, the ratio of a colour with itself, so an area of a single colour keeps 1.
    double strongest = 1;
};

// Counts every pixel of the area clipped to the image, forcing alpha opaque so equal colours count
// together. The most frequent colour becomes the background; on a tie the first one met in hash
// order wins. Each distinct colour is then compared with it. An area wholly outside the image
// leaves the background invalid and strongest at 1.
Look lookOf(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    Look look;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            look.background = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.strongest = std::max(look.strongest, contrast(QColor::fromRgb(it.key()), look.background));
    return look;
}

} // namespace

TEST_P(Skin, TextStaysReadableOnItsPanelsAndScrollBarsKeepThePanelsColours)
{
    // The instrument editor and the settings on a small screen, where the editor's row scrolls.
    w->setControlVisible("sPanel6", true);
    w->setControlVisible("sPanelSet", true);
    // 1024 by 700 is small enough for the editor's row to scroll, so its scroll bar shows.
    w->resize(1024, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // One grab of the whole window; every area below is read from it in window coordinates.
    const QImage shot = w->grab().toImage();
    int labels = 0;
    for (QWidget *widget : w->findChildren<QWidget *>()) {
        // Hidden, disabled and very small widgets are left out.
        if (!widget->isVisible() || !widget->isEnabled() || widget->width() < 4 || widget->height() < 4)
            continue;
        QRect text;
        // Only labels with non-blank text and checkboxes with text get a text area; the checkbox's
        // area comes from its style, as when it paints.
        if (auto *l = qobject_cast<QLabel *>(widget); l && !l->text().trimmed().isEmpty())
            text = l->contentsRect();
        else if (auto *c = qobject_cast<QCheckBox *>(widget); c && !c->text().isEmpty()) {
            QStyleOptionButton opt;
            opt.initFrom(c);
            opt.text = c->text();
            text = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
        }
        // Only what the window shows: a label scrolled out of its row is not looked at.
        text = text.intersected(widget->visibleRegion().boundingRect());
        // Widgets that are neither kind keep an empty rect and are skipped here, as are areas
        // under 8 pixels either way.
        if (text.width() < 8 || text.height() < 8)
            continue;
        ++labels;
        // The text rect is in the widget's coordinates and is moved into the window's before
        // sampling.
        const Look look = lookOf(shot, QRect(widget->mapTo(w.get(), text.topLeft()), text.size()));
        EXPECT_GE(look.strongest, 4.5) << widget->objectName().toStdString() << " on "
                                       << look.background.name().toStdString();
    }
    // More than 20 texts must have been checked, so a layout that hides most of them does not pass
    // unnoticed.
    EXPECT_GT(labels, 20);

    int bars = 0;
    for (QScrollBar *bar : w->findChildren<QScrollBar *>()) {
        if (!bar->isVisible() || bar->width() < 4 || bar->height() < 4)
            continue;
        ++bars;
        // The panel around the scrolled area, and the bar: no bright strip on a dark panel.
        QWidget *panel = w->ctl(QStringLiteral("sPanel6"));
        // Bars outside sPanel6 are counted but not compared.
        if (!panel->isAncestorOf(bar))
            continue;
        // The panel's own colour: its margin beside the scrolled row.
        const QColor panelColour = lookOf(shot, QRect(panel->mapTo(w.get(), QPoint(2, 2)), QSize(3, panel->height() - 4))).background;
        const QColor barColour = lookOf(shot, QRect(bar->mapTo(w.get(), QPoint(0, 0)), bar->size())).background;
        // A ratio under 3 means the bar blends with its panel.
        EXPECT_LT(contrast(barColour, panelColour), 3.0) << barColour.name().toStdString() << " on "
                                                         << panelColour.name().toStdString();
    }
    EXPECT_GT(bars, 0);
    const QString shots = qEnvironmentVariable("DRAVELIN_SHOTS");
    if (!shots.isEmpty())
        shot.save(shots + QLatin1Char('/') + QString::fromUtf8(GetParam()) + QStringLiteral("-window.png"));
}

TEST_P(Skin, GridCellsAndStateCountersStayReadable)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    using Mode = CellPainter::Mode;
    // One cell each: its grid's mode, the row's name, type and end date, the cell painted.
    const struct
    {
        Mode mode;
        const char *name, *model, *endDate;
        int col, row;
        bool selected;
    } cells[] = {
        {Mode::List, "Манометр", "МП-100", "", ColModel, 1, false},            // plain
        {Mode::List, "Манометр", "МП-100", "", ColModel, 1, true},             // selected
        {Mode::List, "Манометр", "МП-100", "", ColName, 0, false},             // heading row
        {Mode::List, "Манометр", "МП-100", "10.06.2024", ColD2, 1, false},     // expiring
        {Mode::List, "Манометр", "МП-100", "01.01.2024", ColD2, 1, true},      // finished, selected
        {Mode::List, "Манометр", "МП-100", "", ColD2, 1, false},               // no end date
        {Mode::WholeBase, "ОБЪЕКТЫ", "", "", ColName, 1, false},               // section
        {Mode::WholeBase, "ОБЪЕКТЫ", "", "", ColName, 1, true},
        {Mode::WholeBase, "Наименование СИ", "Тип и марка", "", ColModel, 1, false}, // heading line
        {Mode::WholeBase, "Котельная", "", "", ColName, 1, false},             // group
        {Mode::Journal, "Запуск", "", "", 1, 1, false},                        // journal words
        {Mode::Journal, "Добавлен", "", "", 1, 1, false},
        {Mode::Journal, "Удалён", "", "", 1, 1, true},
        {Mode::Journal, "Вход в редактор", "", "", 1, 1, false},
        {Mode::Journal, "Объект", "", "", 1, 1, false},
        {Mode::Journal, "Организация", "", "", 1, 1, false},
        {Mode::Journal, "Ввод пароля", "", "", 1, 1, false},                   // no colour of its own
    };
    GridView *view = w->view(QStringLiteral("SG1"));
    view->ensurePolished();
    const QPalette palette = view->palette();
    for (const auto &c : cells) {
        const QString what = QString::fromUtf8(c.name) + QStringLiteral(" / ") + QString::number(c.col) + QLatin1Char(',')
            + QString::number(c.row) + (c.selected ? QStringLiteral(" selected") : QString());
        SCOPED_TRACE(what.toStdString());
        // A fresh grid of 14 columns and 2 rows for each cell: the heading row 0 and the row under
        // test.
        StringGrid grid(14, 2);
        grid.setCells(ColName, 0, QStringLiteral("Наименование СИ"));
        grid.setCells(ColName, 1, QString::fromUtf8(c.name));
        grid.setCells(ColModel, 1, QString::fromUtf8(c.model));
        grid.setCells(ColD2, 1, QString::fromUtf8(c.endDate));
        // A cell left empty gets a sample text, so there is text to measure.
        if (grid.cellEmpty(c.col, c.row))
            grid.setCells(c.col, c.row, QStringLiteral("Шкала 0-10"));
        const CellPainter painter(c.mode, &grid, [] { return QDate(2024, 6, 1); }, [] { return 30; });
        // 160 by 28 pixels with a 16-pixel font; the RGB32 format has no alpha.
        QImage image(160, 28, QImage::Format_RGB32);
        QPainter p(&image);
        QFont font = view->font();
        font.setPixelSize(16);
        p.setFont(font);
        painter.paintCell(&p, image.rect(), c.col, c.row, c.selected, palette);
        p.end();
        // Over the whole image the most common colour is the cell's fill, and some pixel of the
        // text must reach 4.5 against it.
        const Look look = lookOf(image, image.rect());
        EXPECT_GE(look.strongest, 4.5) << " on " << look.background.name().toStdString();
    }

    // The state counters under a list: their figures on their own colours.
    for (const char *name : {"Edit34", "Edit1", "Edit4", "Edit24"}) {
        auto *counter = w->ctl<QLineEdit>(QString::fromLatin1(name));
        ASSERT_NE(counter, nullptr);
        counter->setText(QStringLiteral("888"));
        counter->setAlignment(Qt::AlignCenter);
        // Lets the new text and alignment take effect before the grab.
        QApplication::processEvents();
        // Inside the frame: its border must not pass for the text.
        const QImage shot = counter->grab().toImage();
        // Four pixels in from each edge.
        const Look look = lookOf(shot, counter->rect().adjusted(4, 4, -4, -4));
        EXPECT_GE(look.strongest, 4.5) << name << " on " << look.background.name().toStdString();
    }
}

// The counters keep their state colours and show their figures as any box shows text, in black:
// not in a colour of their own, not in a grey that looks switched off.
TEST_P(Skin, StateCountersShowTheirFiguresInTheOrdinaryTextColour)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const struct
    {
        const char *names; // the counter of each list, object and organisation tab
        QColor background;
    } counters[] = {
        {"Edit1 Edit5 Edit7 Edit9 Edit11 Edit19", QColor(255, 255, 0)},  // expiring
        {"Edit4 Edit6 Edit8 Edit10 Edit12 Edit20", QColor(255, 0, 0)},   // finished
        {"Edit24 Edit25 Edit26 Edit27 Edit28 Edit29", QColor(Qt::white)}, // without verification
    };
    // Each of the six names in a row must be an enabled QLineEdit with that row's base colour and
    // black text, in both the active and the inactive groups.
    for (const auto &c : counters) {
        for (const QString &name : QString::fromLatin1(c.names).split(QLatin1Char(' '))) {
            auto *counter = w->ctl<QLineEdit>(name);
            ASSERT_NE(counter, nullptr) << name.toStdString();
            counter->ensurePolished();
            EXPECT_TRUE(counter->isEnabled()) << name.toStdString();
            const QPalette palette = counter->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                EXPECT_EQ(palette.color(group, QPalette::Base), c.background) << name.toStdString();
                EXPECT_EQ(palette.color(group, QPalette::Text), QColor(Qt::black)) << name.toStdString();
            }
        }
    }
}

// One run of every Skin test for each of the four skins.
INSTANTIATE_TEST_SUITE_P(Skins, Skin, ::testing::ValuesIn(SkinNames), skinTestName);
