#pragma once

#include "FtpClient.h"
#include "FtpSettingsFile.h"
#include "Progress.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

class Prompts;
struct Session;

// The zipped copy of the current base's data folder on the user's own FTP server: under the
// fixed name "Base.zip", replaced at each send, under a dated name that accumulates, or both.
// The data folder is copied to ProgDir + "Reserv", packed into ProgDir + "Base.zip", uploaded
// and checked in the server's listing; both temporary items go when the send succeeds. A stopped
// send leaves the server as a failed one does: the older copy where it was, every file the send
// could not take away named.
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
        // Copying and packing, which cannot be stopped; the connection and each upload, which the
        // user may stop at any moment of a wait for the server.
        ProgressStages stages;
        Prompts *prompts = nullptr; // where the send asks and tells; the session's when none
    };

    explicit FtpReserve(Session &session);

    FtpClient &client() { return m_client; }
    bool running() const { return m_running; }

    // prefix by the storage kind + "dd.mm.yyyy-hh.nn.ss_" + "Base.zip".
    static QString DatedZipName(const QString &kind, const QDateTime &moment);
    QString reserveFolder() const; // ProgDir + "Reserv"
    QString zipFile() const;       // ProgDir + "Base.zip"

    // May run on a thread of its own (the window's waits none): it reads the session's folders
    // and clock and sets its ArchiveStamp, nothing else of it.
    Outcome send(Mode mode, const FtpSettings &fields, const Hooks &hooks);
    // The user's stop, from any thread: the wait in progress ends at once, the send says what it
    // left where, as a failed send does.
    void stop();
    // From any thread: the send in progress and every later one end at once, without a word.
    void abandon();
    // Closing the panel: the copy and the archive of an unfinished send go.
    void finish();

private:
    class ServerStage;

    // One upload and its check in the listing; false after the error was reported.
    bool sendOne(const QString &remoteName, const QString &sendingLine, const Hooks &hooks, ServerStage &stage);
    // A failure of the send: an error, or a message when the user stopped it; nothing once abandoned.
    void fail(const QString &text);

    Session &m_session;
    FtpClient m_client;
    Prompts *m_prompts = nullptr; // of the running send
    std::atomic_bool m_running{false};
    std::atomic_bool m_stopped{false};
    std::atomic_bool m_abandoned{false};
};
