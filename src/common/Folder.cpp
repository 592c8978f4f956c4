#include "Folder.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

SaveFile::FileLayer &sys()
{
    return SaveFile::layer();
}

constexpr int EnterFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders on the way that may be passed but not listed (mode 0711 homes) are held as paths only.
constexpr int PassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString shown(const QByteArray &path)
{
    const QString utf8 = QString::fromUtf8(path);
    return QDir::toNativeSeparators(utf8.toUtf8() == path ? utf8 : Cp1251::decode(path));
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Why name in dir could not be entered as a folder, after openat answered err.
int whyNotEntered(int dir, const char *name, int err)
{
    if (err != ELOOP && err != ENOTDIR)
        return err;
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return err;
    if (S_ISLNK(st.st_mode))
        return Folder::LinkInWay;
    return S_ISDIR(st.st_mode) ? err : Folder::NotAFolder;
}

// Enters name in dir: the folder, or -1 with *err set. A folder that may be passed through but not
// read is entered for passing only (last = false).
int enterOne(int dir, const char *name, bool last, int *err)
{
    int fd = sys().openAt(dir, name, EnterFlags, 0);
    if (fd < 0 && errno == EACCES && !last)
        fd = sys().openAt(dir, name, PassFlags, 0);
    if (fd < 0)
        *err = whyNotEntered(dir, name, errno);
    return fd;
}

Folder::Kind kindOfMode(mode_t mode)
{
    return S_ISREG(mode) ? Folder::Kind::File : S_ISDIR(mode) ? Folder::Kind::Folder : Folder::Kind::Other;
}

} // namespace

QString Folder::Failure::reason() const
{
    switch (error) {
    case LinkInWay:
        return QStringLiteral("вместо папки %1 стоит символическая ссылка, по ссылкам программа не переходит").arg(shown(at));
    case NotAFolder:
        return QStringLiteral("вместо папки %1 стоит файл").arg(shown(at));
    default:
        return SaveFile::reasonOf(error);
    }
}

Folder::Folder(int fd, QByteArray path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

Folder::~Folder()
{
    if (m_fd >= 0)
        sys().close(m_fd);
}

Folder::Folder(Folder &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

Folder &Folder::operator=(Folder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            sys().close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

Folder Folder::open(const QString &path, Failure *failure)
{
    return open(QFile::encodeName(path), failure);
}

Folder Folder::open(const QByteArray &pathIn, Failure *failure)
{
    Failure local;
    Failure &f = failure ? *failure : local;
    f = Failure();
    if (pathIn.isEmpty()) {
        f.error = ENOENT;
        return Folder();
    }
    QByteArray path = pathIn;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);

    // The names still to enter, and where the walk stands.
    QList<QByteArray> todo = path.split('/');
    QByteArray at = path.startsWith('/') ? QByteArray("/") : QByteArray();
    int fd = sys().openAt(AT_FDCWD, path.startsWith('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        f.error = errno;
        f.at = path.startsWith('/') ? QByteArray("/") : QByteArray(".");
        return Folder();
    }
    int links = 0;
    while (!todo.isEmpty()) {
        const QByteArray name = todo.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        int err = 0;
        const int next = enterOne(fd, name.constData(), todo.isEmpty(), &err);
        if (next >= 0) {
            sys().close(fd);
            fd = next;
            at = name != ".." ? joined(at, name) : at.lastIndexOf('/') > 0 ? at.left(at.lastIndexOf('/')) : at.left(1);
            continue;
        }
        // Only the system's own links are followed: root's, in the root folder or a folder
        // directly in it (/lib, /var/run, /home on some systems). Nobody else can plant one of
        // those; anywhere deeper a link may stand in a folder others write.
        struct stat st;
        QByteArray target(4096, '\0');
        ssize_t n = -1;
        const bool systemPlace = at == "/" || (at.startsWith('/') && at.count('/') == 1);
        if (err == LinkInWay && systemPlace && ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && st.st_uid == 0 && ++links <= 40)
            n = ::readlinkat(fd, name.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size()) {
            sys().close(fd);
            f.error = err;
            f.at = joined(at, name);
            return Folder();
        }
        target.truncate(n);
        QList<QByteArray> rest = target.split('/');
        rest.append(todo);
        todo = rest;
        if (target.startsWith('/')) {
            const int root = sys().openAt(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (root < 0) {
                f.error = errno;
                f.at = "/";
                sys().close(fd);
                return Folder();
            }
            sys().close(fd);
            fd = root;
            at = "/";
        }
    }
    return Folder(fd, path);
}

Folder Folder::make(const QString &path, Failure *failure)
{
    Failure local;
    Failure &f = failure ? *failure : local;
    Folder folder = open(path, &f);
    if (folder.isOpen() || f.error != ENOENT)
        return folder;
    QString parentPath = QDir::cleanPath(path);
    const qsizetype slash = parentPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return folder;
    const QByteArray name = QFile::encodeName(parentPath.mid(slash + 1));
    parentPath = slash == 0 ? QStringLiteral("/") : parentPath.left(slash);
    const Folder parent = make(parentPath, &f);
    if (!parent.isOpen())
        return folder;
    if (const int err = parent.makeFolder(name); err != 0 && err != EEXIST) {
        f = {err, parent.pathOf(name)};
        return folder;
    }
    return parent.enter(name, &f);
}

QByteArray Folder::parentOf(const QString &path, QByteArray *name)
{
    const QByteArray raw = QFile::encodeName(path);
    const qsizetype slash = raw.lastIndexOf('/');
    *name = raw.mid(slash + 1);
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : raw.left(slash);
}

Folder Folder::openParent(const QString &path, QByteArray *name, Failure *failure)
{
    return open(parentOf(path, name), failure);
}

QString Folder::displayPath() const
{
    return shown(m_path);
}

QByteArray Folder::pathOf(const QByteArray &name) const
{
    return joined(m_path, name);
}

QString Folder::displayPathOf(const QByteArray &name) const
{
    return shown(pathOf(name));
}

Folder Folder::enter(const QByteArray &name, Failure *failure) const
{
    Failure local;
    Failure &f = failure ? *failure : local;
    f = Failure();
    if (m_fd < 0) {
        f = {EBADF, m_path};
        return Folder();
    }
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) {
        f = {EINVAL, pathOf(name)};
        return Folder();
    }
    int err = 0;
    const int fd = enterOne(m_fd, name.constData(), true, &err);
    if (fd < 0) {
        f = {err, pathOf(name)};
        return Folder();
    }
    return Folder(fd, pathOf(name));
}

Folder Folder::enter(const QString &name, Failure *failure) const
{
    return enter(QFile::encodeName(name), failure);
}

int Folder::openFile(const QByteArray &name, int flags, mode_t mode, struct stat *status) const
{
    if (m_fd < 0 || name.isEmpty() || name.contains('/')) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    const int fd = sys().openAt(m_fd, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ENXIO) // a pipe nobody reads, opened for writing
            errno = SaveFile::NotARegularFile;
        return -1;
    }
    struct stat st;
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : SaveFile::NotARegularFile;
    if (err != 0) {
        sys().close(fd);
        errno = err;
        return -1;
    }
    // Reads and writes of a regular file never wait; the flag that let a pipe pass is dropped.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (status)
        *status = st;
    return fd;
}

Folder::Kind Folder::kindOf(const QByteArray &name, struct stat *status) const
{
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    if (status)
        *status = st;
    return kindOfMode(st.st_mode);
}

bool Folder::list(std::vector<Entry> *entries) const
{
    entries->clear();
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // A listing of its own: the descriptor this folder holds keeps its position untouched.
    const int fd = sys().openAt(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        sys().close(fd);
        errno = err;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d)
            break;
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        Kind kind = d->d_type == DT_REG ? Kind::File : d->d_type == DT_DIR ? Kind::Folder : Kind::Other;
        if (d->d_type == DT_UNKNOWN) {
            // Some file systems do not say in the listing.
            kind = kindOf(name);
            if (kind == Kind::Missing)
                continue; // gone meanwhile
        }
        entries->push_back({name, kind});
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

int Folder::makeFolder(const QByteArray &name, mode_t mode) const
{
    return sys().makeFolderAt(m_fd, name.constData(), mode) == 0 ? 0 : errno;
}

int Folder::rename(const QByteArray &from, const Folder &to, const QByteArray &toName) const
{
    return sys().renameAt(m_fd, from.constData(), to.m_fd, toName.constData()) == 0 ? 0 : errno;
}

int Folder::link(const QByteArray &from, const Folder &to, const QByteArray &toName) const
{
    return sys().linkAt(m_fd, from.constData(), to.m_fd, toName.constData()) == 0 ? 0 : errno;
}

int Folder::removeFile(const QByteArray &name) const
{
    return sys().unlinkAt(m_fd, name.constData(), 0) == 0 ? 0 : errno;
}

int Folder::removeEmptyFolder(const QByteArray &name) const
{
    return sys().unlinkAt(m_fd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int Folder::sync() const
{
    return sys().sync(m_fd) == 0 ? 0 : errno;
}

namespace {

int countIn(const Folder &folder)
{
    std::vector<Folder::Entry> entries;
    if (!folder.list(&entries))
        return 0;
    int n = 0;
    for (const Folder::Entry &e : entries) {
        ++n;
        if (e.kind == Folder::Kind::Folder)
            n += countIn(folder.enter(e.name));
    }
    return n;
}

struct Removal
{
    const Progress &progress;
    int total = 0, done = 0, firstError = 0;
    void removed(int err)
    {
        if (err != 0 && err != ENOENT && firstError == 0)
            firstError = err;
        ++done;
        report(progress, done, std::max(total, done));
    }
};

void removeIn(const Folder &parent, const QByteArray &name, Removal &r)
{
    Folder::Failure why;
    const Folder sub = parent.enter(name, &why);
    if (sub.isOpen()) {
        std::vector<Folder::Entry> entries;
        if (!sub.list(&entries) && r.firstError == 0)
            r.firstError = errno;
        for (const Folder::Entry &e : entries) {
            if (e.kind == Folder::Kind::Folder)
                removeIn(sub, e.name, r);
            else
                r.removed(sub.removeFile(e.name));
        }
        r.removed(parent.removeEmptyFolder(name));
        return;
    }
    // Not a folder (any more): a link swapped in goes itself, what it points to stays.
    if (why.error == Folder::LinkInWay || why.error == Folder::NotAFolder)
        r.removed(parent.removeFile(name));
    else
        r.removed(why.error);
}

} // namespace

int Folder::countTree(const QByteArray &name) const
{
    const Folder sub = enter(name);
    return sub.isOpen() ? countIn(sub) + 1 : kindOf(name) == Kind::Missing ? 0 : 1;
}

int Folder::removeTree(const QByteArray &name, const Progress &progress) const
{
    Removal r{progress};
    if (progress)
        r.total = countTree(name);
    report(progress, 0, r.total);
    if (kindOf(name) != Kind::Missing)
        removeIn(*this, name, r);
    report(progress, std::max(r.total, r.done), std::max(r.total, r.done));
    if (r.firstError == 0 && kindOf(name) != Kind::Missing)
        r.firstError = ENOTEMPTY;
    return r.firstError;
}
