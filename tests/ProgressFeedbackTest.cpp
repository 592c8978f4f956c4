// The window's feedback of a long command, without the command: the hourglass while a stage runs,
// nothing once it ends, and "Отмена" heeded only in a stage that offers it.
#include "ProgressFeedback.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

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

// A transfer's reports come queued: one arriving while an earlier report is shown (the dialog
// paints, a modal dialog's bar processes events) is taken up after it, and a final one ends the
// stage without the earlier report touching the dialog that went.
TEST(ProgressFeedback, FinalReportArrivingWhileOneIsShownEndsTheStage)
{
    using Mode = ProgressFeedback::Mode;
    const Cleared cleared;
    for (const Mode mode : {Mode::Delayed, Mode::Blocking}) {
        SCOPED_TRACE(int(mode));
        QStringList seen;
        ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &s) {
            seen.append(QStringLiteral("%1/%2").arg(s.done).arg(s.total));
            return true;
        });
        {
            ProgressFeedback feedback(nullptr, QStringLiteral("Отправка"), mode);
            const Progress p = feedback.callback();
            p(0, 3);
            // The next report is shown: it brings the dialog or paints it again.
            QThread::msleep(mode == Mode::Delayed ? ProgressFeedback::DialogDelay + 50 : ProgressFeedback::PaintInterval + 10);
            QMetaObject::invokeMethod(qApp, [&p] { p(3, 3); }, Qt::QueuedConnection);
            p(1, 3);
            EXPECT_EQ(seen, QStringList({"0/3", "1/3", "3/3"}));
            if (mode == Mode::Delayed) {
                EXPECT_EQ(feedback.dialog(), nullptr);
                EXPECT_FALSE(waiting());
            } else {
                ASSERT_NE(feedback.dialog(), nullptr);
                EXPECT_EQ(feedback.dialog()->labelText(), QStringLiteral("Отправка"));
            }
            // The same with the final report queued behind one that is not shown at all.
            seen.clear();
            QMetaObject::invokeMethod(qApp, [&p] { p(2, 2); }, Qt::QueuedConnection);
            p(1, 2);
            QCoreApplication::processEvents();
            EXPECT_EQ(seen.last(), QStringLiteral("2/2"));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A blocking command's dialog stands, application-modal, from the start to the end: between the
// stages under the command's caption, in each stage under the stage's.
TEST(ProgressFeedback, BlockingDialogStandsFromStartToEnd)
{
    const Cleared cleared;
    QStringList labels;
    ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &) {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        labels.append(dialog && dialog->windowModality() == Qt::ApplicationModal ? dialog->labelText() : QStringLiteral("none"));
        return true;
    });
    {
        ProgressFeedback feedback(nullptr, QStringLiteral("Отправка копии базы"), ProgressFeedback::Mode::Blocking);
        ASSERT_NE(feedback.dialog(), nullptr);
        EXPECT_TRUE(feedback.dialog()->isVisible());
        EXPECT_EQ(feedback.dialog()->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(waiting());
        const ProgressStages stages = feedback.stages();
        const Progress packing = stages(QStringLiteral("Упаковка…"), Stop::Never);
        packing(0, 2);
        packing(2, 2);
        const Progress sending = stages(QStringLiteral("Отправка файла Base.zip…"), Stop::Never);
        sending(0, 4);
        QThread::msleep(ProgressFeedback::PaintInterval + 10);
        sending(1, 4);
        sending(4, 4);
        EXPECT_TRUE(waiting());
    }
    EXPECT_EQ(labels, QStringList({"Упаковка…", "Отправка копии базы", "Отправка файла Base.zip…", "Отправка файла Base.zip…",
                                   "Отправка копии базы"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Esc and a close of the dialog press "Отмена" where the stage offers it, and the command hears of
// it at once; elsewhere they do nothing. The blocking dialog stays either way: the user stays out
// of the program until the command is done.
TEST(ProgressFeedback, EscAndCloseStopOnlyWhereTheStageOffersIt)
{
    const struct
    {
        const char *what;
        Stop stop;
        std::function<void(QProgressDialog *)> press;
    } cases[] = {
        {"Esc, no stop offered", Stop::Never, [](QProgressDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close, no stop offered", Stop::Never, [](QProgressDialog *d) { d->close(); }},
        {"Esc, stop offered", Stop::Allowed, [](QProgressDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close, stop offered", Stop::Allowed, [](QProgressDialog *d) { d->close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProgressFeedback feedback(nullptr, QStringLiteral("Отправка копии базы"), ProgressFeedback::Mode::Blocking);
        int heard = 0;
        feedback.setStopHandler([&heard] { ++heard; });
        const Progress p = feedback.stages()(QStringLiteral("Загрузка…"), c.stop);
        ASSERT_TRUE(p(0, 3));
        QProgressDialog *dialog = feedback.dialog();
        ASSERT_NE(dialog, nullptr);
        c.press(dialog);
        QCoreApplication::processEvents();
        const bool stops = c.stop == Stop::Allowed;
        EXPECT_EQ(heard, stops ? 1 : 0);
        EXPECT_TRUE(feedback.dialog() && dialog->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        QThread::msleep(ProgressFeedback::PaintInterval + 10);
        EXPECT_EQ(p(1, 3), !stops);
        p(3, 3);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
