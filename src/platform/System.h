#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Injectable views of the machine: tests replace each one.

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class Identity
{
public:
    virtual ~Identity() = default;
    virtual QString computerName() const = 0; // the full host name
    virtual QString userName() const = 0;
};

class Network
{
public:
    virtual ~Network() = default;
    // First IPv4 address of an interface that is up and not loopback; "127.0.0.1" offline.
    virtual QString localAddress() const = 0;
};

class Launcher
{
public:
    // How a program that was waited for ended.
    struct Answer
    {
        bool started = true; // false: the program is missing or cannot be run
        int exitCode = 0;    // -1 when it crashed
    };
    using Answered = std::function<void(const Answer &)>;

    virtual ~Launcher() = default;
    // Starts a program detached from this one; false when it could not be started.
    virtual bool start(const QString &program, const QStringList &arguments = {}) = 0;
    // Starts a program and hands its answer to answered once it has ended, from the event loop, so
    // the window stays alive while it runs (a desktop opener may wait for the viewer it starts).
    virtual void run(const QString &program, const QStringList &arguments, Answered answered) = 0;
};

// The places that stand for the drives of the storage kinds: on Linux the user's home folder and
// the mount points (removable media under /media and /run/media among them).
class Drives
{
public:
    virtual ~Drives() = default;
    virtual QStringList roots() const = 0; // mount points
    virtual QString home() const = 0;
    // The user may make files and folders in folder.
    virtual bool writable(const QString &folder) const = 0;
};

// The printers the desktop's print system knows.
class Printers
{
public:
    virtual ~Printers() = default;
    // At least one printer is set up: the office suite, asked to print, has somewhere to send it
    // (without one it ends as if it had printed).
    virtual bool anySetUp() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};

class SystemIdentity : public Identity
{
public:
    QString computerName() const override;
    QString userName() const override;
};

class SystemNetwork : public Network
{
public:
    QString localAddress() const override;
};

class SystemLauncher : public Launcher
{
public:
    bool start(const QString &program, const QStringList &arguments = {}) override;
    void run(const QString &program, const QStringList &arguments, Answered answered) override;
};

class SystemPrinters : public Printers
{
public:
    bool anySetUp() const override;
};

class SystemDrives : public Drives
{
public:
    QStringList roots() const override;
    QString home() const override;
    bool writable(const QString &folder) const override;
};
