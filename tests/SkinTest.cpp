// Every shipped skin keeps the controls usable and their texts legible.
#include "WindowFixture.h"

#include "FileOps.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

const char *const SkinNames[] = {"Обычный", "Голубой", "Песочный", "Графит"};

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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

std::string skinTestName(const ::testing::TestParamInfo<const char *> &info)
{
    const char *const ascii[] = {"Plain", "Blue", "Sand", "Graphite"};
    return ascii[info.index];
}

class Skin : public StartedWindow, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        QFile sheet(QStringLiteral(DRAVELIN_ASSETS "/Skin/") + QString::fromUtf8(GetParam()) + QStringLiteral(".qss"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        QDir::setSearchPaths(QStringLiteral("skin"), {QStringLiteral(DRAVELIN_ASSETS "/Skin")});
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        StartedWindow::SetUp();
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

} // namespace

TEST_P(Skin, SpinBoxesKeepButtonsAndHelpLinksStayLegible)
{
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
            EXPECT_GE(r.width(), 12) << spin->objectName().toStdString();
            EXPECT_GE(r.height(), 7) << spin->objectName().toStdString();
        }
    }
    // Where a look is checked by eye: set DRAVELIN_SHOTS to a folder.
    const QString shots = qEnvironmentVariable("DRAVELIN_SHOTS");
    if (!shots.isEmpty()) {
        for (const char *panel : {"sPanel6", "sPanelSet"})
            w->ctl(QString::fromLatin1(panel))->grab().save(shots + QLatin1Char('/') + QString::fromUtf8(GetParam())
                                                             + QLatin1Char('-') + QString::fromLatin1(panel)
                                                             + QStringLiteral(".png"));
    }

    QTextBrowser help; // the help window's page
    help.setHtml(QStringLiteral("<a href=\"#x\">Справка</a>"));
    help.ensurePolished();
    const QPalette pal = help.palette();
    EXPECT_GE(contrast(pal.color(QPalette::Link), pal.color(QPalette::Base)), 3.0);
    EXPECT_GE(contrast(pal.color(QPalette::Text), pal.color(QPalette::Base)), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Skins, Skin, ::testing::ValuesIn(SkinNames), skinTestName);
