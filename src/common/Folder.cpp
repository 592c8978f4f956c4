#include "Folder.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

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

// As the kernel bounds the links of one path.
constexpr int MaxLinks = 40;

struct Step
{
    QByteArray name;
    int index; // in the requested path; -1 for a name of a link's target
};

QByteArray lastName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool holdsBases(const QByteArray &folderName)
{
    static const QByteArray bases = QFile::encodeName(Folder::BasesFolderName);
    static const QByteArray keeper = QFile::encodeName(Folder::KeeperFolderName);
    return folderName == bases || folderName == keeper;
}

// The folders held as the starts of bases: by the names of their clean absolute paths, and by
// device and inode where they could be opened when they were held.
struct HeldRoot
{
    quint64 id = 0;
    QList<QByteArray> names;
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

struct HeldRoots
{
    std::mutex lock;
    std::vector<HeldRoot> roots;
    quint64 lastId = 0;
};

HeldRoots &heldRoots()
{
    // Never destroyed: a BaseRoot may outlive every other static.
    static HeldRoots *held = new HeldRoots;
    return *held;
}

// What one walk needs of the held roots, taken once at its start.
struct RootsOnTheWay
{
    int baseFrom = std::numeric_limits<int>::max(); // the first requested name inside a base
    std::vector<std::pair<dev_t, ino_t>> identities;

    bool isBaseRoot(int fd) const
    {
        struct stat st;
        if (identities.empty() || ::fstat(fd, &st) != 0)
            return false;
        return std::find(identities.begin(), identities.end(), std::make_pair(st.st_dev, st.st_ino)) != identities.end();
    }
};

RootsOnTheWay rootsOnTheWay(const QList<QByteArray> &requested, bool absolute)
{
    RootsOnTheWay out;
    HeldRoots &held = heldRoots();
    const std::lock_guard<std::mutex> guard(held.lock);
    for (const HeldRoot &r : held.roots) {
        if (r.known)
            out.identities.emplace_back(r.device, r.inode);
        if (absolute && r.names.size() <= requested.size()
            && std::equal(r.names.begin(), r.names.end(), requested.begin()))
            out.baseFrom = std::min(out.baseFrom, int(r.names.size()) - 1);
    }
    return out;
}

// Why the link name in dir may not be followed, or nothing when it may: nobody but this user and
// root could have put it there, nor swap it for another.
std::optional<Folder::Refusal> refusalOf(int dir, const QByteArray &name)
{
    struct stat link, folder;
    if (::fstatat(dir, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode) || ::fstat(dir, &folder) != 0)
        return Folder::Refusal::Link; // gone or changed meanwhile
    const uid_t me = ::geteuid();
    const auto trusted = [me](uid_t owner) { return owner == me || owner == 0; };
    if (!trusted(link.st_uid))
        return Folder::Refusal::OtherOwner;
    if (trusted(folder.st_uid) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    // In a sticky folder only the owners of an entry and of the folder may remove or rename it: a
    // link there is as this user or root left it only when the folder is this user's or root's too.
    if ((folder.st_mode & S_ISVTX) && trusted(folder.st_uid))
        return std::nullopt;
    return Folder::Refusal::OpenFolder;
}

} // namespace

QString Folder::Failure::reason() const
{
    switch (error) {
    case LinkInWay:
        switch (refusal) {
        case Refusal::Link:
            break;
        case Refusal::InBase:
            return QStringLiteral("вместо папки %1 стоит символическая ссылка, по ссылкам внутри базы программа не переходит")
                .arg(shown(at));
        case Refusal::OtherOwner:
            return QStringLiteral("вместо папки %1 стоит символическая ссылка другого пользователя, по ней программа не переходит")
                .arg(shown(at));
        case Refusal::OpenFolder:
            return QStringLiteral("вместо папки %1 стоит символическая ссылка в папке, в которую могут писать другие "
                                  "пользователи, по ней программа не переходит")
                .arg(shown(at));
        case Refusal::TooManyLinks:
            return QStringLiteral("вместо папки %1 стоит символическая ссылка, которая ведёт по кругу или через слишком много ссылок")
                .arg(shown(at));
        }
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
    const bool absolute = pathIn.startsWith('/');
    QList<QByteArray> requested;
    for (const QByteArray &name : pathIn.split('/')) {
        if (!name.isEmpty() && name != ".")
            requested.append(name);
    }
    const RootsOnTheWay roots = rootsOnTheWay(requested, absolute);

    // The names still to enter (each with its place in the requested path, -1 for the names of a
    // link's target), and where the walk stands.
    std::deque<Step> todo;
    for (int i = 0; i < requested.size(); ++i)
        todo.push_back({requested[i], i});
    QByteArray at = absolute ? QByteArray("/") : QByteArray();
    int fd = sys().openAt(AT_FDCWD, absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        f.error = errno;
        f.at = absolute ? QByteArray("/") : QByteArray(".");
        return Folder();
    }
    bool inBase = roots.isBaseRoot(fd);
    int links = 0;
    auto stop = [&](int error, const QByteArray &name, Refusal refusal) {
        sys().close(fd);
        f = {error, joined(at, name), refusal};
        return Folder();
    };
    while (!todo.empty()) {
        const Step step = todo.front();
        todo.pop_front();
        const QByteArray &name = step.name;
        if (name.isEmpty() || name == ".")
            continue;
        if (name != ".."
            && ((step.index >= 0 && step.index >= roots.baseFrom) || holdsBases(lastName(at))
                || (step.index > 0 && holdsBases(requested[step.index - 1]))))
            inBase = true;
        int err = 0;
        const int next = enterOne(fd, name.constData(), todo.empty(), &err);
        if (next >= 0) {
            sys().close(fd);
            fd = next;
            at = name != ".." ? joined(at, name) : at.lastIndexOf('/') > 0 ? at.left(at.lastIndexOf('/')) : at.left(1);
            inBase = inBase || roots.isBaseRoot(fd);
            continue;
        }
        if (err != LinkInWay)
            return stop(err, name, Refusal::Link);
        const std::optional<Refusal> refusal = inBase            ? Refusal::InBase
                                               : ++links > MaxLinks ? Refusal::TooManyLinks
                                                                    : refusalOf(fd, name);
        if (refusal)
            return stop(LinkInWay, name, *refusal);
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlinkat(fd, name.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return stop(LinkInWay, name, Refusal::Link);
        target.truncate(n);
        const QList<QByteArray> names = target.split('/');
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            todo.push_front({*it, -1});
        if (target.startsWith('/')) {
            const int root = sys().openAt(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (root < 0) {
                const int error = errno;
                sys().close(fd);
                f = {error, "/"};
                return Folder();
            }
            sys().close(fd);
            fd = root;
            at = "/";
        }
    }
    QByteArray path = pathIn;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return Folder(fd, path);
}

Folder::BaseRoot::BaseRoot(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (path.isEmpty() || !clean.startsWith(QLatin1Char('/')) || clean == QLatin1String("/"))
        return;
    HeldRoot root;
    for (const QByteArray &name : QFile::encodeName(clean).split('/')) {
        if (!name.isEmpty())
            root.names.append(name);
    }
    HeldRoots &held = heldRoots();
    {
        const std::lock_guard<std::mutex> guard(held.lock);
        root.id = m_id = ++held.lastId;
        held.roots.push_back(root);
    }
    // Held by its path already, the folder is opened without a link in its place.
    const Folder folder = Folder::open(clean);
    struct stat st;
    if (!folder.isOpen() || ::fstat(folder.fd(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> guard(held.lock);
    for (HeldRoot &r : held.roots) {
        if (r.id == m_id) {
            r.known = true;
            r.device = st.st_dev;
            r.inode = st.st_ino;
        }
    }
}

Folder::BaseRoot::~BaseRoot()
{
    if (m_id == 0)
        return;
    HeldRoots &held = heldRoots();
    const std::lock_guard<std::mutex> guard(held.lock);
    std::erase_if(held.roots, [this](const HeldRoot &r) { return r.id == m_id; });
}

Folder::BaseRoot::BaseRoot(BaseRoot &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

Folder::BaseRoot &Folder::BaseRoot::operator=(BaseRoot &&other) noexcept
{
    if (this != &other) {
        BaseRoot gone(std::move(*this));
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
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
    // O_TRUNC is refused: open(2) would cut the file before the check below that this folder
    // alone names it.
    if (m_fd < 0 || name.isEmpty() || name.contains('/') || (flags & O_TRUNC)) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    const int fd = sys().openAt(m_fd, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ENXIO) // a pipe nobody reads, opened for writing
            errno = SaveFile::NotARegularFile;
        return -1;
    }
    struct stat st;
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : SaveFile::NotARegularFile;
    // A file of several names is the same file under each of them: anyone who may add a name to a
    // folder of a base could have given a file of the user's own (a shell profile, a private
    // note) a name there. Asked of the open file, so no rename in between can change the answer.
    if (err == 0 && writing)
        err = st.st_nlink > 1 ? SaveFile::OtherNames : st.st_nlink == 0 ? ENOENT : 0;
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
