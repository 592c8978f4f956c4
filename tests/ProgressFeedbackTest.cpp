// The window's feedback of a long command, without the command: the hourglass while a stage runs,
// nothing once it ends, and "Отмена" heeded only in a stage that offers it.
#include "ProgressFeedback.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

struct Cleared
{
    ~Cleared() { ProgressFeedback::setObserver({}); }
};

bool waiting()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

TEST(ProgressFeedback, StopIsHeededOnlyWhereTheStageOffersIt)
{
    const Cleared cleared;
    bool press = false;
    ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &) { return !press; });
    ProgressFeedback feedback(nullptr);
    const ProgressStages stages = feedback.stages();

    const Progress never = stages(QStringLiteral("Удаление…"), Stop::Never);
    EXPECT_TRUE(never(0, 3));
    press = true;
    EXPECT_TRUE(never(1, 3)); // a half deleted folder cannot be put back: the command goes on
    EXPECT_TRUE(never(3, 3));

    const Progress allowed = stages(QStringLiteral("Копирование…"), Stop::Allowed);
    press = false;
    EXPECT_TRUE(allowed(0, 3));
    press = true;
    EXPECT_FALSE(allowed(1, 3));
    press = false;
    EXPECT_FALSE(allowed(2, 3)); // once pressed, the stage stays stopped
    EXPECT_FALSE(allowed(3, 3));

    // A new stage starts afresh.
    const Progress next = stages(QStringLiteral("Создание…"), Stop::Allowed);
    EXPECT_TRUE(next(0, 2));
    next(2, 2);
}

TEST(ProgressFeedback, HourglassStandsWhileAStageRunsAndGoesWithIt)
{
    const Cleared cleared;
    QStringList seen;
    ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &s) {
        seen.append(QStringLiteral("%1 %2/%3 %4").arg(s.caption).arg(s.done).arg(s.total).arg(waiting() ? "wait" : "-"));
        return true;
    });
    {
        ProgressFeedback feedback(nullptr, QStringLiteral("Экспорт"));
        const Progress p = feedback.callback();
        p(0, 2);
        p(1, 2);
        p(Busy, 2); // a step that cannot count itself
        p(2, 2);
        // An empty stage is over at once; a stage left unfinished ends with the object.
        p(0, 0);
        p(1, 4);
        EXPECT_TRUE(waiting());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(seen, QStringList({QStringLiteral("Экспорт 0/2 wait"), QStringLiteral("Экспорт 1/2 wait"),
                                 QStringLiteral("Экспорт -1/2 wait"), QStringLiteral("Экспорт 2/2 -"),
                                 QStringLiteral("Экспорт 0/0 -"), QStringLiteral("Экспорт 1/4 wait")}));
}
