#include "StartUpTidyUp.h"

#include "FileTransaction.h"
#include "Folder.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"

StartUpTidyUp::~StartUpTidyUp()
{
    stop();
    wait();
}

QStringList StartUpTidyUp::prepare(const Session &s)
{
    QStringList failures;
    if (s.readOnly())
        return failures;
    if (!s.BaseDir.isEmpty()) {
        for (const QString &folder : {s.BaseDir, s.BaseDir + QStringLiteral("BackUp")})
            m_places.push_back({folder, FolderCopy::finishReplacements(folder)});
    }
    // Listed now, before this run saves anything there: a save of this run is never taken for a
    // leftover.
    if (const Folder data = Folder::open(s.DBFDir); data.isOpen())
        m_places.push_back({s.DBFDir, {{}, SaveFile::leftoverTemps(data)}});
    // The program folder and the bases folder are written by other runs too (a second copy of the
    // program, other users' programs on the drive), which hold no lock there: only temporary
    // files long untouched go.
    const QDateTime untouchedSince = s.clock().now().addSecs(-SaveFile::LeftoverAfterSecs);
    for (const QString &folder : {s.ProgDir, s.LocBasesDir}) {
        if (folder.isEmpty())
            continue;
        if (const Folder f = Folder::open(folder); f.isOpen())
            m_places.push_back({folder, {{}, SaveFile::leftoverTemps(f, untouchedSince)}});
    }
    if (Error e = FileTransaction::recover(s.DBFDir))
        failures.append(*e);
    if (Error e = SaveFile::finishPending(s.DBFDir))
        failures.append(*e);
    return failures;
}

void StartUpTidyUp::start()
{
    if (m_started)
        return;
    m_started = true;
    bool any = false;
    for (const Place &p : m_places)
        any = any || !p.leftovers.folders.empty() || !p.leftovers.files.empty();
    if (!any)
        return;
    m_work = std::async(std::launch::async, [this] {
        for (const Place &p : m_places)
            FolderCopy::removeLeftovers(p.folder, p.leftovers, m_stop);
    });
}

void StartUpTidyUp::wait()
{
    if (m_work.valid())
        m_work.wait();
}
