#pragma once

#include "SaveFile.h"

#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <fcntl.h>

// A disk on which the saves of one file fail as on a full disk: neither its temporary file nor
// the file itself can be opened for writing, so the old file stays as it was. Other files save
// as usual (without the sync, as every test's saves).
class FailingSave : public SaveFile::FileLayer
{
public:
    explicit FailingSave(QString fileName)
        : m_name(std::move(fileName))
        , m_use(*this)
    {
    }
    int openAt(int dir, const char *path, int flags, mode_t mode) override
    {
        const QString name = QFileInfo(QString::fromLocal8Bit(path)).fileName();
        if ((flags & (O_WRONLY | O_RDWR)) && (name == m_name || name.startsWith(m_name + QLatin1Char('.')))) {
            errno = ENOSPC;
            return -1;
        }
        return FileLayer::openAt(dir, path, flags, mode);
    }
    int sync(int) override { return 0; }

private:
    QString m_name;
    SaveFile::ScopedFileLayer m_use;
};
