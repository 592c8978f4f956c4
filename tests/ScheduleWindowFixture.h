#pragma once

#include "Form1.h"
#include "StringGrid.h"
#include "WholeBaseController.h"
#include "WholeBaseFixture.h"

#include <QLineEdit>
#include <QPushButton>

// The started main window over the small whole base (today is 10.06.2025); showSchedule() builds
// the list of the schedules tab and forgets the prompts of the start.
struct ScheduleWindowFixture
{
    ScheduleWindowFixture()
        : w(f.p.session)
    {
        w.FormCreate();
        wb = WholeBaseController::of(w);
    }
    void showSchedule()
    {
        wb->rebuildWholeBase(WholeBaseController::View::Schedule);
        f.p.prompts.log.clear();
    }
    StringGrid &sg9() { return *w.grid(QStringLiteral("SG9")); }
    QString total() { return w.ctl<QLineEdit>(QStringLiteral("Edit23"))->text(); }
    QPushButton *button(const char *name) { return w.ctl<QPushButton>(QString::fromLatin1(name)); }

    WholeBaseFixture f;
    Form1 w;
    WholeBaseController *wb = nullptr;
};
