#pragma once

#include "Documents.h"
#include "Progress.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <qtestsupport_core.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QWidget;

// Dispatches the program's events until `holds()` is true, for what a timer or a queued event does
// later: tests wait on the condition, never for a time. The limit only ends a wait that fails; the
// check after it says what is missing.
template <typename Predicate>
bool waitUntil(Predicate holds)
{
    return QTest::qWaitFor(holds, 30000);
}

// Cell texts and messages readable in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Answers the program's prompts from a queue and records everything shown, one line per prompt:
// "message: <text>", "box: <caption> | <text>", "error: <text>", "ask: <caption> | <text>",
// "password", "folder: <caption>", "beep".
class ScriptedPrompts : public Prompts
{
public:
    void showMessage(const QString &text) override { log.append(QStringLiteral("message: ") + text); }
    void showBox(const QString &caption, const QString &text, Icon) override
    {
        log.append(QStringLiteral("box: ") + caption + QStringLiteral(" | ") + text);
    }
    void showError(const QString &text) override { log.append(QStringLiteral("error: ") + text); }
    Button ask(const QString &caption, const QString &text, int buttons, Icon) override;
    Button askWithDefault(const QString &caption, const QString &text, int buttons, Icon icon,
                          Button defaultButton) override
    {
        defaults[caption] = defaultButton;
        return ask(caption, text, buttons, icon);
    }
    std::optional<QString> askPassword() override;
    QString pickFolder(const QString &caption, const QString &) override;
    QString pickDrive(const QString &caption, const QString &startFolder, const QStringList &places) override;
    void beep() override { log.append(QStringLiteral("beep")); }
    void showOpening(bool on) override { opening.append(on); }

    std::deque<Button> answers;                  // for ask(); No/Cancel when empty
    std::deque<std::optional<QString>> passwords; // for askPassword(); cancel when empty
    std::deque<QString> folders;                 // for pickFolder(); cancel when empty
    QString folderStart;                         // where the last folder pick opened
    QStringList log;
    QMap<QString, Button> defaults; // caption of a question -> the button Enter presses there
    QString driveStart;             // where the last drive pick opened
    QList<bool> opening;            // every showOpening()
    QStringList drivePlaces;        // and the places it offered beside the tree
};

class FakeClock : public Clock
{
public:
    QDateTime now() const override { return moment; }
    void advanceDays(int days) { moment = moment.addDays(days); }
    void advanceMonths(int months) { moment = moment.addMonths(months); }
    QDateTime moment{QDate(2024, 3, 15), QTime(10, 20, 30)};
};

class FakeIdentity : public Identity
{
public:
    QString computerName() const override { return computer; }
    QString userName() const override { return user; }
    QString computer = QStringLiteral("WORKSTATION-OF-THE-METROLOGY-LAB");
    QString user = QStringLiteral("ivanov");
};

class FakeNetwork : public Network
{
public:
    QString localAddress() const override { return address; }
    QString address = QStringLiteral("127.0.0.1");
};

// Records what was started ("program arg arg"); a program that is waited for answers at once
// with `answer`.
class FakeLauncher : public Launcher
{
public:
    bool start(const QString &program, const QStringList &arguments) override
    {
        if (fails)
            return false;
        started.append(program + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments.join(QLatin1Char(' '))));
        return true;
    }
    void run(const QString &program, const QStringList &arguments, Answered answered) override
    {
        answered(start(program, arguments) ? answer : Answer{false, -1});
    }
    QStringList started;
    bool fails = false; // the program cannot be started
    Answer answer;      // how a program that was waited for ended
};

class FakePrinters : public Printers
{
public:
    bool anySetUp() const override { return setUp; }
    bool setUp = true;
};

// Mount points, a home folder and the folders the user may not write to.
class FakeDrives : public Drives
{
public:
    QStringList roots() const override { return list; }
    QString home() const override { return homeFolder; }
    bool writable(const QString &folder) const override;
    QStringList list;
    QString homeFolder = QStringLiteral("/home/ivanov");
    QStringList readOnly; // these folders and everything under them
};

// A program folder of its own in a temporary directory: template base and default data folder
// copied from the shipped assets, a session pointing at it and fakes for the outside world.
class TempProgram
{
public:
    TempProgram();
    QString dir() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return dir() + relative; }
    // Makes a selected base: <dir>/Bases/<name>/DBF copied from the template; writes Localis.txt.
    QString makeBase(const QString &name = QStringLiteral("Test"), const QString &kind = QStringLiteral("Локальная"));
    // Makes the empty folder <dir>/D the only drive in reach of the drive commands.
    QString makeDrive();

    Session session;
    ScriptedPrompts prompts;
    FakeClock clock;
    FakeIdentity identity;
    FakeNetwork network;
    FakeLauncher launcher;
    FakeDrives drives;
    FakePrinters printers;
    // The documents the program makes, kept in <program folder>/documents/Дравелин мульти/.
    std::unique_ptr<Documents::Folder> documents;

private:
    QTemporaryDir m_dir;
};

// Answers the archive choice dialog (caption, root folder -> chosen folder) from a queue and
// records the captions; an empty queue cancels.
struct ScriptedChooser
{
    std::function<QString(const QString &caption, const QString &root)> fn();

    std::deque<QString> picks;
    QStringList log;
};

// Stands in for the progress window of a command: records every report under its stage's
// caption and, when told, presses "Отмена" at one report.
struct ProgressLog
{
    struct Report
    {
        QString caption;
        int done = 0, total = 0;
        bool stoppable = false;
    };
    ProgressStages stages();

    QList<Report> reports;
    int stopAt = -1; // the report (counted from 0) answered with a stop
    std::function<bool()> stopWhen; // asked at every report; true answers it with a stop
    // The captions of the stages in the order they began.
    QStringList captions() const;
    // Empty when every stage counted from 0 upwards, never back, with one total, and ended at it;
    // otherwise what went wrong.
    QString faults() const;

private:
    int m_stage = -1;
    QList<int> m_stageOf; // stage of each report
    QStringList m_captions;
};

// The heading row of the instrument tables of the template base, and the empty row that ends a
// list.
inline const QString InstrumentHeader = QStringLiteral(
    "№\tНаименование СИ\tТип и марка\tЗаводской №\tИнвентарный №\t№ в Гос.реестре\tТехническая х-ка\t"
    "Цена деления\tКласс\tГод вып.\tИнт.(мес)\tПоверен\tГоден до\tПримечание");
inline const QString EmptyRow = QString(13, QLatin1Char('\t'));

// A menu item's caption as the user reads it: without the '&' that marks its letter.
QString shownCaption(const QAction *item);

// File helpers for assertions.
QByteArray readBytes(const QString &path);
// The lines of a text file (none when it is missing). A file that cannot be read gives one line
// naming the failure, so that no comparison with the lines a test expects passes.
QStringList fileLines(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray cp1251(const QString &text);
// Lines joined by CR LF, each ended by CR LF, in Windows-1251.
// Writes the file as writeBytes does, then dates its last change at `when`; false when it cannot.
[[nodiscard]] bool writeBytesWrittenAt(const QString &path, const QByteArray &bytes, const QDateTime &when);
QByteArray crlfLines(const QStringList &lines);
// Every file under folder, hidden ones included (relative path -> bytes); flat leaves
// sub-folders out. Equal snapshots are equal folders, byte for byte.
QMap<QString, QByteArray> snapshot(const QString &folder, bool flat = false);

// A disk on which the files of the given names (the last element of the path) cannot be opened,
// as an unreadable file on a share would; it counts the syncs asked of it without making them.
class FailingFiles : public SaveFile::FileLayer
{
public:
    QStringList unreadable;
    int syncs = 0;
    int openAt(int dir, const char *path, int flags, mode_t mode) override;
    int sync(int) override
    {
        ++syncs;
        return 0;
    }
};

// Gives a data folder made from the template what the first start adds to it: the four list
// tables, each a copy of "Mask.dat". A restore refuses a copy without them.
void addListTables(const QString &dataFolder);
// Every file lying directly in folder, decoded from Windows-1251, for readable failures.
std::map<std::string, std::string> decodedFiles(const QString &folder);

// Types text into w key by key, press and release, as a user does (QTest::keyClicks takes Latin
// letters only).
void typeKeys(QWidget *w, const QString &text);
// The in-place cell editor a grid view shows, or null while none is open.
QLineEdit *cellEditor(const QAbstractItemView &view);

// Every text is 7 pixels a byte: column fitting becomes predictable.
inline int sevenPerByte(QByteArrayView text)
{
    return int(text.size()) * 7;
}

// Runs act once dialog is the active modal widget (its exec() is running). Waiting for that very
// dialog keeps a modal window left over by another test from taking the answer; a dialog that
// never shows gives up after a few seconds instead of polling for ever.
void onModal(QWidget *dialog, std::function<void(QWidget *)> act);
