#include "SaveFile.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A restart leaves the event loop with QCoreApplication::exit(); outside a running loop that
// leaves every later exec() returning at once. Running the loop briefly after each test clears
// it (exec() starts afresh) and delivers what the test left posted.
class EventLoopReset : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
    }
};

// The tests' files live in throwaway folders, which only a power cut could need on the disk:
// their saves skip the sync that costs most of a save's time. The save helper's own tests
// install layers that do sync.
class NoSyncLayer : public SaveFile::FileLayer
{
    int sync(int) override { return 0; }
    int syncFileSystem(int) override { return 0; }
};

} // namespace

int main(int argc, char **argv)
{
    // Test discovery and CI run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Дравелин мульти"));
    NoSyncLayer noSync;
    SaveFile::ScopedFileLayer fastSaves(noSync);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EventLoopReset);
    return RUN_ALL_TESTS();
}
