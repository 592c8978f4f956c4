// A command on a thread of its own: what it hands to the window arrives in its order, a question
// holds it until answered, and once it is abandoned nothing more of it reaches the window.
#include "TestSupport.h"
#include "WorkerCommand.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

TEST(WorkerCommand, HandsOverInOrderAndNothingOnceAbandoned)
{
    // Records what reached the window's thread; abandons the command while its question is open,
    // as a restart from inside the question's box would.
    struct WindowPrompts : ScriptedPrompts
    {
        WorkerCommand *command = nullptr;
        bool abandonAtQuestion = false;
        Button ask(const QString &caption, const QString &text, int buttons, Icon icon) override
        {
            if (abandonAtQuestion)
                command->abandon();
            return ScriptedPrompts::ask(caption, text, buttons, icon);
        }
    };
    for (const bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "abandoned at the question" : "run to its end");
        WindowPrompts window;
        window.answers = {Prompts::Yes};
        window.abandonAtQuestion = abandoned;
        QStringList seen;
        ProgressLog progress;
        WorkerCommand command([&window]() -> Prompts & { return window; });
        window.command = &command;
        std::atomic<int> answer{-1};
        std::atomic_bool afterQuestion{false};
        bool done = false;
        command.start(
            [&] {
                command.post([&seen] { seen.append(QStringLiteral("first")); });
                const Progress p = command.stages(progress.stages())(QStringLiteral("Шаг…"), Stop::Never);
                p(0, 2);
                answer = command.prompts().ask(QStringLiteral("Вопрос"), QStringLiteral("Да?"), Prompts::Yes | Prompts::No,
                                               Prompts::Icon::Question);
                afterQuestion = true;
                p(2, 2);
                command.prompts().showMessage(QStringLiteral("Готово"));
                command.post([&seen] { seen.append(QStringLiteral("last")); });
            },
            [&] {
                seen.append(QStringLiteral("done"));
                done = true;
            });
        if (abandoned) {
            ASSERT_TRUE(waitUntil([&afterQuestion] { return afterQuestion.load(); }));
            command.abandonAndWait();
            QCoreApplication::processEvents();
            EXPECT_EQ(answer, Prompts::No) << "refused at once";
            EXPECT_EQ(seen, QStringList{"first"});
            EXPECT_EQ(window.log, QStringList{"ask: Вопрос | Да?"}) << "no message after the abandon";
            EXPECT_FALSE(command.running());
        } else {
            ASSERT_TRUE(waitUntil([&done] { return done; }));
            EXPECT_EQ(answer, Prompts::Yes);
            EXPECT_EQ(seen, QStringList({"first", "last", "done"}));
            EXPECT_EQ(window.log, QStringList({"ask: Вопрос | Да?", "message: Готово"}));
            EXPECT_EQ(progress.faults(), QString());
            EXPECT_FALSE(command.running());
        }
    }
}
