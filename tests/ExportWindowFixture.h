#pragma once

#include "ExportFixture.h"
#include "Form1.h"
#include "OfficeFiles.h"
#include "StringGrid.h"
#include "WholeBaseFixture.h"

#include <QAction>

#include <gtest/gtest.h>

// The started main window over the small whole base, its documents shown from the program
// folder, and the prompts and launches of the start forgotten: for the export and report
// commands of the window.
struct ExportWindowFixture : ::testing::Test
{
    WholeBaseFixture f;
    TempDocumentsHere temp{f.p};
    Form1 w{f.p.session};

    void SetUp() override
    {
        w.FormCreate();
        f.p.prompts.log.clear();
        f.p.launcher.started.clear();
    }
    StringGrid &grid(const char *name) { return *w.grid(QString::fromLatin1(name)); }
    void trigger(const char *name) { w.findChild<QAction *>(QString::fromLatin1(name))->trigger(); }
    // The document opened last.
    DocxView lastDocument()
    {
        EXPECT_FALSE(f.p.launcher.started.isEmpty());
        return f.p.launcher.started.isEmpty() ? DocxView{} : readDocx(readBytes(openedPath(f.p.launcher.started.last())));
    }
};
