// The password prompt, the message dialog, the about box and the help.
#include "TestSupport.h"

#include "AboutBox.h"
#include "ErrorDialog.h"
#include "Form1.h"
#include "HelpController.h"
#include "PassDlg.h"
#include "QtPrompts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// The same dialog is asked four times. Each time the box must be empty when it opens; after it
// closes it holds the typed text, or, after a cancel, the word the dialog puts there.
TEST(PassDlg, TypedTextShownAsStarsAndAnswers)
{
    PassDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Требуется пароль"));
    EXPECT_EQ(dlg.findChild<QPushButton *>(QStringLiteral("OKBtn"))->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg.findChild<QPushButton *>(QStringLiteral("OKBtn"))->isDefault());
    EXPECT_EQ(dlg.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Cancel"));

    const struct {
        const char *what;
        std::function<void(PassDlg &)> answer;
        std::optional<QString> result;
        QString left; // Edit1 afterwards
    } cases[] = {
        {"OK",
         [](PassDlg &d) {
             QTest::keyClicks(d.Edit1(), QStringLiteral("Secret"));
             // One star per typed character: six for "Secret".
             EXPECT_EQ(d.Edit1()->displayText(), QStringLiteral("******"));
             d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
         },
         QStringLiteral("Secret"), QStringLiteral("Secret")},
        {"Enter", [](PassDlg &d) { QTest::keyClicks(d.Edit1(), QStringLiteral("x")); QTest::keyClick(d.Edit1(), Qt::Key_Return); },
         QStringLiteral("x"), QStringLiteral("x")},
        {"Cancel", [](PassDlg &d) { d.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click(); }, std::nullopt,
         QStringLiteral("Отменить")},
        {"Esc", [](PassDlg &d) { QTest::keyClick(d.Edit1(), Qt::Key_Escape); }, std::nullopt,
         QStringLiteral("Отменить")},
    };
    for (const auto &c : cases) {
        // What the last use left in the box is gone when the prompt opens again.
        onModal(&dlg, [&](QWidget *) {
            EXPECT_TRUE(dlg.Edit1()->text().isEmpty()) << c.what;
            c.answer(dlg);
        });
        // OK and Enter give the typed text; Cancel and Escape give no value.
        EXPECT_EQ(dlg.ask(), c.result) << c.what;
        EXPECT_EQ(dlg.Edit1()->text(), c.left) << c.what;
    }
}

// Once the dialog is set, askPassword goes through it and returns what was typed.
TEST(PassDlg, IsThePromptsPasswordQuestion)
{
    QtPrompts prompts;
    PassDlg dlg;
    prompts.setPassDlg(&dlg);
    onModal(&dlg, [&](QWidget *m) {
        EXPECT_EQ(m, &dlg);
        dlg.Edit1()->setText(QStringLiteral("Secret"));
        dlg.OKBtnClick();
    });
    EXPECT_EQ(prompts.askPassword(), QStringLiteral("Secret"));
}

// Label1 holds a placeholder until a box is shown; showBox puts the message into it and the dialog
// becomes the modal window.
TEST(ErrorDialog, ShowsBoxesCaptionedWithTheProgramName)
{
    ErrorDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Дравелин"));
    EXPECT_EQ(dlg.Label1()->text(), QStringLiteral("Результат здесь"));
    QtPrompts prompts;
    prompts.setErrorDialog(&dlg);
    QString shown;
    onModal(&dlg, [&](QWidget *m) {
        shown = dlg.Label1()->text();
        EXPECT_EQ(m, &dlg);
        dlg.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    prompts.showBox(QStringLiteral("Дравелин"), QStringLiteral("Введен не верный пароль"), Prompts::Icon::None);
    EXPECT_EQ(shown, QStringLiteral("Введен не верный пароль"));
}

TEST(QuestionBoxes, ButtonsInRussianAndTheAnswerIsTheClickedOne)
{
    const struct {
        int buttons;
        const char *shown; // captions left to right as the box lays them out, sorted
        const char *click;
        Prompts::Button answer;
    } cases[] = {
        {Prompts::Yes | Prompts::No | Prompts::Cancel, "Да Нет Отмена", "Нет", Prompts::No},
        {Prompts::Yes | Prompts::No, "Да Нет", "Да", Prompts::Yes},
        {Prompts::Ok | Prompts::Cancel, "OK Отмена", "Отмена", Prompts::Cancel},
        {Prompts::Ok, "OK", "OK", Prompts::Ok},
    };
    for (const auto &c : cases) {
        QtPrompts prompts;
        QStringList shown;
        // The box is the prompt's own: wait until it is the modal window, then read and click.
        // The pending timer owns the attempt, which sees itself weakly (or it never goes).
        auto attempt = std::make_shared<std::function<void(int)>>();
        *attempt = [&, self = std::weak_ptr(attempt)](int triesLeft) {
            // Each try looks for a QMessageBox as the active modal widget; when none is there yet
            // it schedules itself again after 10 ms, up to 500 more times, about five seconds in
            // all.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                // lock gives a shared_ptr that the timer's lambda copies, keeping the attempt
                // alive only while a try is pending.
                if (auto again = self.lock(); again && triesLeft > 0)
                    QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
                return;
            }
            // All captions are recorded before any click, since clicking closes the box.
            for (QAbstractButton *b : box->buttons())
                shown.append(b->text());
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QString::fromUtf8(c.click))
                    b->click();
            }
        };
        // The first try at zero delay runs once the box's own event loop is turning.
        QTimer::singleShot(0, [attempt] { (*attempt)(500); });
        // A lone OK goes through showMessage, which returns nothing, so the comma expression
        // supplies Ok as the answer.
        const Prompts::Button answer =
            c.buttons == Prompts::Ok ? (prompts.showMessage(QStringLiteral("Сообщение")), Prompts::Ok)
                                     : prompts.ask(QStringLiteral("Вопрос программы?"), QStringLiteral("Текст"),
                                                   c.buttons, Prompts::Icon::Question);
        // Both lists are sorted, so the buttons' order on screen is not compared.
        shown.sort();
        QStringList expected = QString::fromUtf8(c.shown).split(QLatin1Char(' '));
        expected.sort();
        EXPECT_EQ(shown, expected) << c.shown;
        EXPECT_EQ(answer, c.answer) << c.shown;
    }
}

TEST(HelpMenu, AboutBoxShowsTheVersionEachTime)
{
    TempProgram p;
    Form1 w(p.session);
    w.FormCreate();
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе Дравелин"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("ProductName"))->text(), QStringLiteral("Дравелин мульти"));
    for (int i = 0; i < 2; ++i) {
        // The label is reset before each trigger, so the second pass shows that the version is
        // written again every time.
        box.Label1()->setText(QStringLiteral("Версия"));
        QString shown;
        onModal(&box, [&](QWidget *m) {
            EXPECT_EQ(m, &box);
            shown = box.Label1()->text();
            box.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        });
        w.findChild<QAction *>(QStringLiteral("J1"))->trigger();
        EXPECT_EQ(shown, QStringLiteral("Версия: 5.5.4.3"));
    }
}

// The program's web page is a link that opens in the browser; a build that names none shows no
// link label.
TEST(HelpMenu, AboutBoxLinksTheWebPageItWasBuiltWith)
{
    // The & in the address must reach the href escaped as &amp;.
    AboutBox linked(QStringLiteral("https://example.org/dravelin?a=1&b=2"), nullptr);
    auto *link = linked.findChild<QLabel *>(QStringLiteral("WebLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_EQ(link->textFormat(), Qt::RichText);
    EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"https://example.org/dravelin?a=1&amp;b=2\"")));

    // An empty address gives no WebLink label at all.
    AboutBox unlinked(QString(), nullptr);
    EXPECT_EQ(unlinked.findChild<QLabel *>(QStringLiteral("WebLink")), nullptr);
}

TEST(HelpMenu, HelpOpensTheProgramsHelpFile)
{
    TempProgram p;
    Form1 w(p.session);
    w.FormCreate();
    auto *help = w.findChild<HelpController *>();
    ASSERT_NE(help, nullptr);
    QAction *c1 = w.findChild<QAction *>(QStringLiteral("C1"));

    // No help file beside the program: nothing happens, nothing is said.
    c1->trigger();
    EXPECT_EQ(help->helpWindow(), nullptr);
    EXPECT_TRUE(p.prompts.log.isEmpty());

    // Copied beside the program only after the first trigger, which must have done nothing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVELIN_ASSETS "/Help.html"), p.path(QStringLiteral("Help.html"))));
    c1->trigger();
    ASSERT_NE(help->helpWindow(), nullptr);
    EXPECT_TRUE(help->helpWindow()->isVisible());
    const QString text = help->helpWindow()->findChild<QTextBrowser *>()->toPlainText();
    for (const char *topic : {"Выбор базы", "Добавление прибора", "Перемещение", "Списание", "Объекты",
                              "Внешние связи", "Цвета", "Настройки"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
    // A second use shows the same window again.
    QDialog *first = help->helpWindow();
    // Closing hides the window; the controller keeps the same dialog and shows it again.
    first->close();
    c1->trigger();
    EXPECT_EQ(help->helpWindow(), first);
    EXPECT_TRUE(first->isVisible());
    // The help window adds no names to the main window.
    EXPECT_EQ(w.findChild<QTextBrowser *>(), nullptr);
}
