#pragma once

#include "TestSupport.h"

#include "Form1.h"

#include <gtest/gtest.h>

#include <memory>

// The main window after its start over a selected base, online: offline with a local base the
// base menu would read "Без Интернета!". For tests of what the started window holds.
class StartedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.makeBase();
        p.network.address = QStringLiteral("10.0.0.5");
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
    }
    TempProgram p;
    std::unique_ptr<Form1> w;
};
