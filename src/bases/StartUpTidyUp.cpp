#include "StartUpTidyUp.h"

#include "FileTransaction.h"
#include "Folder.h"
#include "OperationalArchives.h"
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
    QStringList ownFolders = {s.DBFDir};
    if (!s.BaseDir.isEmpty()) {
        m_places.push_back({s.BaseDir, FolderCopy::finishReplacements(s.BaseDir, FolderCopy::isBaseFolderName)});
        const QString backUp = s.BaseDir + QStringLiteral("BackUp");
        m_places.push_back({backUp, FolderCopy::finishReplacements(backUp, &OperationalArchives::isStampName)});
        ownFolders.append(s.BaseDir + QStringLiteral("Photo"));
    }
    // Listed now, before this run saves anything there: a save of this run is never taken for a
    // leftover. Only this run writes the data and photo folders of the base it holds.
    for (const QString &folder : std::as_const(ownFolders)) {
        if (const Folder f = Folder::open(folder); f.isOpen())
            m_places.push_back({folder, {{}, SaveFile::leftoverTemps(f)}});
    }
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
    // A photo is saved as a table is, and may be cut short the same way.
    for (const QString &folder : std::as_const(ownFolders)) {
        if (Error e = SaveFile::finishPending(folder))
            failures.append(*e);
    }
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
