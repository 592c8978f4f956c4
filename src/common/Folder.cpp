#include "Folder.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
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

// Walks the folder `name` of `top` and everything below it, depth first, holding one folder of
// the tree open at a time however deep it goes: a tree deeper than the descriptors a process may
// hold (a planted one, thousands of levels) is walked all the same, and no recursion grows the
// stack with it. A sub-folder is entered by its name in the open folder above it, never through a
// link; it is left through its "..", which must be the very folder it was entered from, so a
// folder moved elsewhere meanwhile ends the walk there instead of leading it out of the tree.
class TreeWalk
{
public:
    virtual ~TreeWalk() = default;
    // Answers false when the walk ended early: stopped, or a folder was moved away under it.
    bool run(const Folder &top, const QByteArray &name);

protected:
    // An entry that is no folder.
    virtual void file(const Folder &in, const QByteArray &name) = 0;
    // A folder that could not be entered (a link or a file swapped in, no access).
    virtual void unentered(const Folder &in, const QByteArray &name, const Folder::Failure &why) = 0;
    // A folder whose whole content has been walked, in the folder that holds it.
    virtual void left(const Folder &in, const QByteArray &name) = 0;
    virtual void unlisted(int error) = 0;
    virtual bool stopped() const { return false; }

private:
    // A folder on the way down: its name in the folder above, who it is (for the way back up),
    // and its sub-folders still to walk.
    struct Level
    {
        QByteArray name;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<QByteArray> folders;
        bool listed = false;
    };
    static bool identify(const Folder &folder, Level *level);
    // The folder above `here`, when it is still `expected`.
    static Folder up(const Folder &here, const Level &expected);
};

bool TreeWalk::identify(const Folder &folder, Level *level)
{
    struct stat st;
    if (::fstat(folder.m_fd, &st) != 0)
        return false;
    level->device = st.st_dev;
    level->inode = st.st_ino;
    return true;
}

Folder TreeWalk::up(const Folder &here, const Level &expected)
{
    const int fd = sys().openAt(here.m_fd, "..", EnterFlags, 0);
    if (fd < 0)
        return Folder();
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != expected.device || st.st_ino != expected.inode) {
        sys().close(fd);
        return Folder();
    }
    return Folder(fd, QByteArray());
}

bool TreeWalk::run(const Folder &top, const QByteArray &name)
{
    Folder::Failure why;
    Folder here = top.enter(name, &why);
    if (!here.isOpen()) {
        unentered(top, name, why);
        return true;
    }
    std::vector<Level> levels(1);
    levels[0].name = name;
    if (!identify(here, &levels[0]))
        return false;
    for (;;) {
        if (stopped())
            return false;
        Level &level = levels.back();
        if (!level.listed) {
            level.listed = true;
            std::vector<Folder::Entry> entries;
            if (!here.list(&entries))
                unlisted(errno);
            for (const Folder::Entry &e : entries) {
                if (stopped())
                    return false;
                if (e.kind == Folder::Kind::Folder)
                    level.folders.push_back(e.name);
                else
                    file(here, e.name);
            }
            std::reverse(level.folders.begin(), level.folders.end()); // taken from the back
        }
        if (!level.folders.empty()) {
            const QByteArray sub = std::move(level.folders.back());
            level.folders.pop_back();
            // Without a path: the walk names nothing, and a path joined at every level would
            // cost the square of the depth.
            int err = 0;
            Folder next(enterOne(here.m_fd, sub.constData(), true, &err), QByteArray());
            Level down;
            down.name = sub;
            if (!next.isOpen() || !identify(next, &down)) {
                unentered(here, sub, {err, sub});
                continue;
            }
            here = std::move(next);
            levels.push_back(std::move(down));
            continue;
        }
        if (levels.size() == 1) {
            here = Folder();
            left(top, name);
            return true;
        }
        Folder above = up(here, levels[levels.size() - 2]);
        if (!above.isOpen())
            return false;
        here = std::move(above);
        left(here, levels.back().name);
        levels.pop_back();
    }
}

namespace {

class Count : public TreeWalk
{
public:
    int n = 0;

protected:
    void file(const Folder &, const QByteArray &) override { ++n; }
    void unentered(const Folder &, const QByteArray &, const Folder::Failure &) override { ++n; }
    void left(const Folder &, const QByteArray &) override { ++n; }
    void unlisted(int) override {}
};

class Removal : public TreeWalk
{
public:
    Removal(const Progress &progress, const std::atomic<bool> *stop)
        : m_progress(progress)
        , m_stop(stop)
    {
    }
    int total = 0, done = 0, firstError = 0;

protected:
    void file(const Folder &in, const QByteArray &name) override { removed(in.removeFile(name)); }
    void unentered(const Folder &in, const QByteArray &name, const Folder::Failure &why) override
    {
        // Not a folder (any more): a link swapped in goes itself, what it points to stays.
        if (why.error == Folder::LinkInWay || why.error == Folder::NotAFolder)
            removed(in.removeFile(name));
        else
            removed(why.error);
    }
    void left(const Folder &in, const QByteArray &name) override { removed(in.removeEmptyFolder(name)); }
    void unlisted(int error) override
    {
        if (firstError == 0)
            firstError = error;
    }
    bool stopped() const override { return m_stop && m_stop->load(std::memory_order_relaxed); }

private:
    void removed(int err)
    {
        if (err != 0 && err != ENOENT && firstError == 0)
            firstError = err;
        ++done;
        report(m_progress, done, std::max(total, done));
    }
    const Progress &m_progress;
    const std::atomic<bool> *m_stop;
};

int removeWalk(const Folder &folder, const QByteArray &name, const Progress &progress, const std::atomic<bool> *stop)
{
    Removal r(progress, stop);
    if (progress)
        r.total = folder.countTree(name);
    report(progress, 0, r.total);
    bool whole = true;
    if (folder.kindOf(name) != Folder::Kind::Missing)
        whole = r.run(folder, name);
    report(progress, std::max(r.total, r.done), std::max(r.total, r.done));
    if (!whole && r.firstError == 0)
        r.firstError = stop && stop->load() ? ECANCELED : ESTALE;
    if (r.firstError == 0 && folder.kindOf(name) != Folder::Kind::Missing)
        r.firstError = ENOTEMPTY;
    return r.firstError;
}

} // namespace

int Folder::countTree(const QByteArray &name) const
{
    if (kindOf(name) == Kind::Missing)
        return 0;
    Count c;
    c.run(*this, name);
    return c.n;
}

int Folder::removeTree(const QByteArray &name, const Progress &progress) const
{
    return removeWalk(*this, name, progress, nullptr);
}

int Folder::removeTreeUntil(const QByteArray &name, const std::atomic<bool> &stop) const
{
    return removeWalk(*this, name, {}, &stop);
}
