#pragma once

#include "FtpClient.h"
#include "FtpSettingsFile.h"
#include "Progress.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct Session;

// The zipped copy of the current base's data folder on the user's own FTP server: under the
// fixed name "Base.zip", replaced at each send, under a dated name that accumulates, or both.
// The data folder is copied to ProgDir + "Reserv", packed into ProgDir + "Base.zip", uploaded
// and checked in the server's listing; both temporary items go when the send succeeds.
class FtpReserve
{
public:
    enum class Mode { Replace, Dated, Both };
    enum class Outcome {
        EmptyFields, // a field is empty; the copy stays until the panel is closed
        PackFailed,  // no archive; the same send may be tried again
        Failed,      // copying, connection, folder, upload or listing failed; reported
        Done,
    };
    struct Hooks
    {
        std::function<void(const QString &line)> log; // the panel's log memo
        std::function<void()> running;                // the send begins: buttons for the run
        ProgressStages stages; // copying, packing and each upload; none of them can be stopped
    };

    explicit FtpReserve(Session &session);

    FtpClient &client() { return m_client; }
    bool running() const { return m_running; }

    // prefix by the storage kind + "dd.mm.yyyy-hh.nn.ss_" + "Base.zip".
    static QString DatedZipName(const QString &kind, const QDateTime &moment);
    QString reserveFolder() const; // ProgDir + "Reserv"
    QString zipFile() const;       // ProgDir + "Base.zip"

    Outcome send(Mode mode, const FtpSettings &fields, const Hooks &hooks);
    // Closing the panel: the copy and the archive of an unfinished send go.
    void finish();

private:
    // One upload and its check in the listing; false after the error was reported.
    bool sendOne(const QString &remoteName, const QString &sendingLine, const Hooks &hooks);
    // Uploads the archive under the remote name, its bytes counted in thousandths.
    Error upload(const QString &remoteName, const Hooks &hooks);

    Session &m_session;
    FtpClient m_client;
    bool m_running = false;
};
