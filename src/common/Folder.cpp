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
    // In a sticky folder only the owners of an entry and of the folder may remove or rename it.
    if ((folder.st_mode & S_ISVTX) && (link.st_uid == me || trusted(folder.st_uid)))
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
