#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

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
    virtual ~Launcher() = default;
    // Starts a program detached from this one; false when it could not be started.
    virtual bool start(const QString &program, const QStringList &arguments = {}) = 0;
};

// Mounted volumes: the roots that stand for the drives of the storage kinds.
class Drives
{
public:
    virtual ~Drives() = default;
    virtual QStringList roots() const = 0;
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
};

class SystemDrives : public Drives
{
public:
    QStringList roots() const override;
};
