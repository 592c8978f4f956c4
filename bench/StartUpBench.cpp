// Process start to a usable main window on the large base, against a bare Qt window started the
// same way and one plain read of the base's data folder, in the same run. Both windows run as
// fresh processes of this program ("--start-window bare|form <program folder>"), which write one
// byte on the standard output once their window is shown and the event loop has run.
#include "StartUpBench.h"

#include "BenchBase.h"
#include "Cp1251.h"
#include "FileOps.h"
#include "Form1.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class QuietPrompts : public Prompts
{
public:
    void showMessage(const QString &) override {}
    void showBox(const QString &, const QString &, Icon) override {}
    void showError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    Button ask(const QString &, const QString &, int, Icon) override { return No; }
    std::optional<QString> askPassword() override { return std::nullopt; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    void beep() override {}
};

// Tells the waiting parent that the window is usable: shown, and the event loop has run once.
void signalWhenShown(QApplication &app)
{
    QTimer::singleShot(0, &app, [&app] {
        const char ready = '1';
        if (::write(1, &ready, 1) != 1)
            std::perror("write");
        app.quit();
    });
}

int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1250, 800);
    w.show();
    signalWhenShown(app);
    return app.exec();
}

int formWindow(int argc, char **argv, const QString &progDir)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Дравелин мульти"));
    QuietPrompts prompts;
    SystemClock clock;
    SystemIdentity identity;
    SystemNetwork network;
    SystemLauncher launcher;
    SystemDrives drives;
    Session session;
    session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives};
    session.ProgDir = progDir;
    session.ExecutablePath = progDir + QStringLiteral("dravelin");
    Form1 form(session);
    form.FormCreate();
    form.show();
    signalWhenShown(app);
    return app.exec();
}

// A program folder with the large base selected.
struct StartBase
{
    QTemporaryDir dir;
    QString prog, base, dbf;
    QStringList files;

    StartBase()
    {
        prog = dir.path() + QLatin1Char('/');
        const QString assets = QStringLiteral(DRAVELIN_ASSETS);
        FileOps::CopyFiles(assets + QStringLiteral("/NulDBF"), prog + QStringLiteral("NulDBF"));
        FileOps::CopyFiles(assets + QStringLiteral("/NulDBF"), prog + QStringLiteral("DBF"));
        FileOps::CopyFiles(assets + QStringLiteral("/Skin"), prog + QStringLiteral("Skin"));
        const QString bases = prog + QStringLiteral("Bases/");
        base = bases + QStringLiteral("Большая/");
        dbf = base + QStringLiteral("DBF/");
        FileOps::CopyFiles(assets + QStringLiteral("/NulDBF"), dbf);
        BenchBase::writeLargeBase(dbf);
        TextLines::write(prog + QStringLiteral("Localis.txt"),
                         {dbf, bases, QStringLiteral("Локальная"), QStringLiteral("Большая")});
        for (const QFileInfo &f : QDir(dbf).entryInfoList(QDir::Files))
            files.append(f.filePath());
    }

    // One start of the kind; the time until its window was usable.
    double startSeconds(const char *kind) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(BenchBase::selfPath(), {QStringLiteral("--start-window"), QString::fromLatin1(kind), prog});
        p.waitForReadyRead(60000);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        p.waitForFinished(60000); // the archive is finished after the window, before the next start
        // Every start adds an archive; ten would stop the next start at the deletion dialog.
        FileOps::DeleteFolder(base + QStringLiteral("BackUp"));
        return seconds;
    }

    // Puts a line of 10 000 cells into the warehouse list in place of its first instrument, or
    // takes it out again.
    void setLongLine(bool on)
    {
        const QString file = dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat");
        static const QByteArray normal = BenchBase::rawRead(file);
        QByteArray bytes = normal;
        if (on) {
            const qsizetype first = bytes.indexOf("\r\n") + 2;
            const qsizetype end = bytes.indexOf("\r\n", first);
            QByteArray line = Cp1251::encode(u"Манометр");
            for (int c = 1; c < 10000; ++c)
                line += '\t' + QByteArray::number(c);
            bytes.replace(first, end - first, line);
        }
        SaveFile::write(file, bytes);
    }

    double readSeconds() const
    {
        QElapsedTimer t;
        t.start();
        for (const QString &f : files)
            benchmark::DoNotOptimize(BenchBase::rawRead(f));
        return double(t.nsecsElapsed()) / 1e9;
    }
};

StartBase &startBase()
{
    static StartBase b;
    return b;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Start of the program on the large base, as a multiple of the floor: a bare window started the
// same way plus one plain read of the data folder (median of a few of each, taken in this run).
void BM_StartUp(benchmark::State &state)
{
    const StartBase &b = startBase();
    std::vector<double> bare, read;
    for (int i = 0; i < 5; ++i) {
        bare.push_back(b.startSeconds("bare"));
        read.push_back(b.readSeconds());
    }
    std::vector<double> starts;
    for (auto _ : state)
        starts.push_back(b.startSeconds("form"));
    const double floor = median(bare) + median(read);
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["read_ms"] = median(read) * 1e3;
    state.counters["start_ms"] = median(starts) * 1e3;
    state.counters["x_floor"] = median(starts) / floor;
}

// Start with a list whose line holds 10 000 cells, as a multiple of a normal start of the same
// base, the two taken in turns in this run.
void BM_StartUpLongLine(benchmark::State &state)
{
    StartBase &b = startBase();
    std::vector<double> normal, longLine;
    for (auto _ : state) {
        normal.push_back(b.startSeconds("form"));
        b.setLongLine(true);
        longLine.push_back(b.startSeconds("form"));
        b.setLongLine(false);
    }
    state.counters["normal_ms"] = median(normal) * 1e3;
    state.counters["long_ms"] = median(longLine) * 1e3;
    state.counters["x_normal"] = median(longLine) / median(normal);
}

} // namespace

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_StartUpLongLine)->Unit(benchmark::kMillisecond)->Iterations(5);

int runStartWindow(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--start-window") != 0)
        return -1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    if (std::strcmp(argv[2], "bare") == 0)
        return bareWindow(qtArgc, argv);
    if (argc >= 4)
        return formWindow(qtArgc, argv, QString::fromLocal8Bit(argv[3]));
    return 2;
}
