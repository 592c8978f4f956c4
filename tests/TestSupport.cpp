/*
 * Implements the test doubles and helpers declared in TestSupport.h. Scripted prompts and choosers
 * answer from queues, front first, log each request, and fall back to a cancelling answer when a
 * queue is empty. TempProgram builds a throwaway program folder from the assets and wires its
 * fakes into its session. The byte helpers read, write and snapshot files in Windows-1251. onModal
 * retries on timers until one dialog is modal, ProgressLog records reports per stage and judges
 * them afterwards, and FailingFiles makes opens of named files fail.
 */
#include "TestSupport.h"

#include "Cp1251.h"
#include "FileOps.h"
#include "TextLines.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>

// Logs the question first, so unscripted questions still show in the log. With the queue empty it
// answers No if the caller offered No, else Cancel: Yes|No gives No, Yes|Cancel gives Cancel.
Prompts::Button ScriptedPrompts::ask(const QString &caption, const QString &text, int buttons, Icon)
{
    log.append(QStringLiteral("ask: ") + caption + QStringLiteral(" | ") + text);
    if (!answers.empty()) {
        const Button b = answers.front();
        answers.pop_front();
        return b;
    }
    if (buttons & No)
        return No;
    return Cancel;
}

std::optional<QString> ScriptedPrompts::askPassword()
{
    log.append(QStringLiteral("password"));
    std::optional<QString> p;
    if (!passwords.empty()) {
        // Swapping moves the queued value out before the pop. A queued nullopt therefore cancels
        // just as an empty queue does.
        p.swap(passwords.front());
        passwords.pop_front();
    }
    return p;
}

QString ScriptedPrompts::pickFolder(const QString &caption, const QString &startFolder)
{
    // Recorded even when the queue is empty, so a test can check where a cancelled pick opened.
    folderStart = startFolder;
    log.append(QStringLiteral("folder: ") + caption);
    if (folders.empty())
        return {};
    QString f = folders.front();
    folders.pop_front();
    return f;
}

// Drive picks share the folders queue and the "folder:" log line with pickFolder; only the start
// and the offered places are kept apart.
QString ScriptedPrompts::pickDrive(const QString &caption, const QString &startFolder, const QStringList &places)
{
    driveStart = startFolder;
    drivePlaces = places;
    return pickFolder(caption, startFolder);
}

bool FakeDrives::writable(const QString &folder) const
{
    const QString f = QDir::cleanPath(folder);
    return std::none_of(readOnly.begin(), readOnly.end(), [&](const QString &r) {
        const QString ro = QDir::cleanPath(r);
        // The prefix carries a trailing '/', so a read-only "/mnt/ro" blocks "/mnt/ro/x" but not
        // "/mnt/rocket". Both sides are cleaned first, so "/mnt/ro/" matches too.
        return f == ro || f.startsWith(ro + QLatin1Char('/'));
    });
}

std::function<QString(const QString &, const QString &)> ScriptedChooser::fn()
{
    // Captures this, so the chooser must outlive every use of the returned function. The root
    // argument is ignored.
    return [this](const QString &caption, const QString &) {
        log.append(caption);
        if (picks.empty())
            return QString();
        QString p = picks.front();
        picks.pop_front();
        return p;
    };
}

TempProgram::TempProgram()
{
    const QString assets = QStringLiteral(DRAVELIN_ASSETS);
    // The same template fills both the NulDBF template base and the default DBF data folder. The
    // asset DBF files are then laid over the latter.
    FileOps::CopyFiles(assets + QStringLiteral("/NulDBF"), dir() + QStringLiteral("NulDBF"));
    FileOps::CopyFiles(assets + QStringLiteral("/NulDBF"), dir() + QStringLiteral("DBF"));
    // The program's own files of its data folder, as the program folder is laid out.
    for (const QString &f : QDir(assets + QStringLiteral("/DBF")).entryList(QDir::Files))
        FileOps::CopyFiles(assets + QStringLiteral("/DBF/") + f, dir() + QStringLiteral("DBF/") + f);
    documents = std::make_unique<Documents::Folder>(dir() + QStringLiteral("documents"));
    // The session holds pointers to this object's own fakes and document folder, so it works only
    // while the TempProgram lives.
    session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives, documents.get(), &printers};
    session.ProgDir = dir();
    session.ExecutablePath = dir() + QStringLiteral("dravelin");
}

QString TempProgram::makeBase(const QString &name, const QString &kind)
{
    const QString bases = dir() + QStringLiteral("Bases/");
    const QString data = bases + name + QStringLiteral("/DBF/");
    FileOps::CopyFiles(dir() + QStringLiteral("NulDBF"), data);
    // Localis.txt lists data folder, bases folder, kind and name. It is overwritten each time, so
    // the last base made is the selected one.
    writeBytes(dir() + QStringLiteral("Localis.txt"), crlfLines({data, bases, kind, name}));
    return data;
}

// The file is reopened because setFileTime needs an open file. A failure of the write itself is
// not reported, only a failed open or a failed time set.
bool writeBytesWrittenAt(const QString &path, const QByteArray &bytes, const QDateTime &when)
{
    writeBytes(path, bytes);
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Replaces the drive list, so this folder becomes the only root.
QString TempProgram::makeDrive()
{
    const QString drive = dir() + QStringLiteral("D");
    QDir().mkpath(drive);
    drives.list = {drive};
    return drive;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unopenable file reads as empty, which cannot be told apart from an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList fileLines(const QString &path)
{
    const TextLines::Read read = TextLines::read(path);
    if (read.isFailed())
        return {QStringLiteral("<не прочитан: %1>").arg(*read.failure())};
    return read.lines();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first. Open and write results are ignored.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray cp1251(const QString &text)
{
    return Cp1251::encode(text);
}

// {"a","b"} gives "a\r\nb\r\n"; an empty list gives empty bytes.
QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += Cp1251::encode(l) + "\r\n";
    return out;
}

QMap<QString, QByteArray> snapshot(const QString &folder, bool flat)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Keys are relative paths such as "DBF/x.dat". QMap keeps them sorted, so two snapshots
    // compare without regard to listing order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    flat ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path), readBytes(path));
    }
    return files;
}

std::map<std::string, std::string> decodedFiles(const QString &folder)
{
    std::map<std::string, std::string> all;
    // A '/' is appended only when missing. Only files directly in the folder are read.
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString &f : QDir(folder).entryList(QDir::Files))
        all[f.toStdString()] = Cp1251::decode(readBytes(dir + f)).toStdString();
    return all;
}

void typeKeys(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // Key_unknown with the character as text lets any letter, Cyrillic included, reach the
        // widget. sendEvent delivers it synchronously.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

QLineEdit *cellEditor(const QAbstractItemView &view)
{
    for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>()) {
        // Hidden editors left under the viewport are skipped; the first visible one wins.
        if (e->isVisible())
            return e;
    }
    return nullptr;
}

void onModal(QWidget *dialog, std::function<void(QWidget *)> act)
{
    // The pending timer owns the attempt; the attempt sees itself weakly, or it never goes.
    auto attempt = std::make_shared<std::function<void(int)>>();
    QPointer<QWidget> target(dialog);
    *attempt = [act, self = std::weak_ptr(attempt), target](int triesLeft) {
        if (!target || triesLeft == 0)
            return;
        if (QApplication::activeModalWidget() == target)
            act(target);
        else if (auto again = self.lock())
            QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
    };
    // The first try runs once the event loop turns, for example inside exec(). Then up to 500
    // tries at 10 ms, about five seconds.
    QTimer::singleShot(0, [attempt] { (*attempt)(500); });
}

QString shownCaption(const QAction *item)
{
    QString caption = item->text();
    for (int i = 0; i < caption.size(); ++i) {
        // After a removal, ++i skips the character that moved into place. So "Save && &Quit"
        // becomes "Save & Quit".
        if (caption[i] == QLatin1Char('&'))
            caption.remove(i, 1); // "&&" keeps one '&'
    }
    return caption;
}

ProgressStages ProgressLog::stages()
{
    return [this](const QString &caption, Stop stop) -> Progress {
        // Stages count from 0, since m_stage starts at -1. Each reporter keeps its stage, and
        // m_stageOf runs parallel to reports to map each report back to it.
        const int stage = ++m_stage;
        m_captions.append(caption);
        return [this, caption, stop, stage](int done, int total) {
            const bool stoppable = stop == Stop::Allowed;
            reports.append({caption, done, total, stoppable});
            m_stageOf.append(stage);
            // Returning false asks to stop, but only in a stoppable stage: at report index stopAt,
            // or when a stopWhen that is set returns true.
            return !(stoppable && (reports.size() - 1 == stopAt || (stopWhen && stopWhen())));
        };
    };
}

QStringList ProgressLog::captions() const
{
    return m_captions;
}

QString ProgressLog::faults() const
{
    QStringList out;
    // With no stage begun, m_stage is -1 and the result is empty. For a stage reporting 0/10,
    // 5/10, 3/10 it gives "back from 5 to 3; ends at 3 of 10".
    for (int stage = 0; stage <= m_stage; ++stage) {
        QList<Report> seen;
        for (int i = 0; i < reports.size(); ++i) {
            if (m_stageOf[i] == stage)
                seen.append(reports[i]);
        }
        const QString name = m_captions.value(stage);
        // A step that cannot count itself (Busy) stands between counted reports.
        seen.removeIf([](const Report &r) { return r.done == Busy; });
        if (seen.isEmpty()) {
            out.append(name + QStringLiteral(": no report"));
            continue;
        }
        if (seen.first().done != 0)
            out.append(name + QStringLiteral(": begins at %1").arg(seen.first().done));
        for (int i = 1; i < seen.size(); ++i) {
            if (seen[i].done < seen[i - 1].done)
                out.append(name + QStringLiteral(": back from %1 to %2").arg(seen[i - 1].done).arg(seen[i].done));
            if (seen[i].total != seen[0].total)
                out.append(name + QStringLiteral(": total %1, then %2").arg(seen[0].total).arg(seen[i].total));
        }
        if (seen.last().done != seen.last().total)
            out.append(name + QStringLiteral(": ends at %1 of %2").arg(seen.last().done).arg(seen.last().total));
    }
    return out.join(QStringLiteral("; "));
}

void addListTables(const QString &dataFolder)
{
    const QString folder = QDir::cleanPath(dataFolder) + QLatin1Char('/');
    // A missing Mask.dat reads as empty, so the four list tables are then written empty.
    const QByteArray mask = readBytes(folder + QStringLiteral("Mask.dat"));
    for (const char *list : {"Приборы КИП и А СКЛАД", "Приборы КИП и А в ПОВЕРКУ", "Приборы КИП и А в РЕМОНТ",
                             "Приборы КИП и А на СПИСАНИЕ"})
        writeBytes(folder + QString::fromUtf8(list) + QStringLiteral(".dat"), mask);
}

int FailingFiles::openAt(int dir, const char *path, int flags, mode_t mode)
{
    // Only the last path element is matched, in any folder. The open fails with EIO; every other
    // file opens normally.
    if (unreadable.contains(QFileInfo(QFile::decodeName(path)).fileName())) {
        errno = EIO;
        return -1;
    }
    return FileLayer::openAt(dir, path, flags, mode);
}
