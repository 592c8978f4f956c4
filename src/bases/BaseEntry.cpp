#include "BaseEntry.h"

#include "DriveCommand.h"
#include "FileOps.h"
#include "Folder.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "TextLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

const QString Dq = QStringLiteral("\"");

bool isDir(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString notMade(const QString &folder, const QString &reason)
{
    return QStringLiteral("Не удалось создать папку %1: %2.\rБаза не создана.").arg(QDir::toNativeSeparators(folder), reason);
}

// An empty folder this command made on its way, and nothing else.
void removeEmptyFolder(const QString &path)
{
    QByteArray name;
    const Folder parent = Folder::openParent(path, &name);
    if (parent.isOpen())
        parent.removeEmptyFolder(name);
}

// The template is read whole and then replaces the base's in one step: a run killed on the way
// leaves the old template or the new one, never none or a part of one.
Error replaceObjectTemplate(const QString &progDir, const QString &dbf)
{
    const QString source = progDir + QStringLiteral("NulDBF/MaskObj.dat");
    const RegularFile::Contents read = RegularFile::read(source);
    if (!read.found)
        return read.failure.value_or(RegularFile::failure(source, "открыть", ENOENT));
    return SaveFile::write(dbf + QStringLiteral("MaskObj.dat"), read.bytes);
}

} // namespace

BaseEntry::BaseEntry(Session &session)
    : m_session(session)
{
}

BaseEntry::Outcome BaseEntry::run(StorageKind kind, int item)
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const StorageInfo &info = storageInfo(kind);
    m_kind = kind;
    m_item = item;
    m_root = BaseSelection::driveMemory(s, kind);
    // The items stay disabled until a drive is chosen for the kind.
    if (m_root.isEmpty())
        return Outcome::Stay;

    const TextLines::Read list = BaseSelection::localList(s, kind);
    if (list.isFailed()) {
        prompts.showError(*list.failure());
        return Outcome::Stay;
    }
    const QString name = list.line(item - 1);

    const bool googleDisk = isDir(m_root + BaseSelection::GoogleFolder);
    const bool diskO = DriveCommand(s).isDiskO(m_root);
    switch (kind) {
    case StorageKind::Google:
        if (!googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + m_root + QStringLiteral(" не ") + Dq
                                + QStringLiteral("Гугл Диск") + Dq + QStringLiteral("\rили облачный сервис не запущен."));
            return Outcome::Stay;
        }
        m_bases = m_root + BaseSelection::GoogleFolder + QLatin1Char('/') + BaseSelection::BasesFolder;
        break;
    case StorageKind::DiskO:
        if (!diskO) {
            prompts.showMessage(QStringLiteral("Диск ") + m_root + QStringLiteral(" не Диск-О"));
            return Outcome::Stay;
        }
        m_bases = m_root + BaseSelection::BasesFolder;
        break;
    case StorageKind::Local:
        if (diskO || googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + m_root + QStringLiteral("не локальный диск"));
            return Outcome::Stay;
        }
        m_bases = m_root + BaseSelection::BasesFolder;
        break;
    }

    // The name becomes a folder: an empty line would make the bases folder itself the base.
    if (name.isEmpty()) {
        prompts.showError(QStringLiteral("В строке %1 списка баз %2 нет имени базы.")
                              .arg(item)
                              .arg(QDir::toNativeSeparators(s.ProgDir + info.listFile)));
        return Outcome::Stay;
    }
    if (Error e = BaseSelection::checkBaseName(name)) {
        prompts.showError(*e);
        return Outcome::Stay;
    }

    const QString folder = m_bases + QLatin1Char('/') + name;
    // The name comes from a list others write: a link in the base's place, or on the way to it
    // where the program does not follow one, is named and nothing is entered or made.
    Folder::Failure why;
    if (Folder::open(folder, &why).isOpen())
        return enter(name);
    if (why.error == Folder::LinkInWay) {
        prompts.showError(QStringLiteral("База %1 не открыта: %2.").arg(QDir::toNativeSeparators(folder), why.reason()));
        return Outcome::Stay;
    }

    QStringList lines;
    const QString yes = Dq + QStringLiteral("Да") + Dq;
    const QString no = Dq + QStringLiteral("Нет") + Dq;
    if (kind == StorageKind::Google) {
        lines = {QStringLiteral("База с таким именем не найдена."),
                 QStringLiteral("Возможно, она не существует или переименована."),
                 yes + QStringLiteral(" - Создать чистую базу?"),
                 no + QStringLiteral(" - Обновить в меню имена баз на Гугл диске")};
    } else {
        lines = {QStringLiteral("База не создана, переименована, удалена"),
                 QStringLiteral("или облачный сервис не подключен.")};
        if (kind == StorageKind::DiskO && item < 3)
            lines.append(yes + QStringLiteral(" -  Создать чистую базу"));
        lines.append(no + QStringLiteral(" - Обновить список баз"));
    }
    switch (prompts.askWithDefault(QStringLiteral("Дравелин мульти"), lines.join(QLatin1Char('\r')),
                                   Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Icon::Question, Prompts::Yes)) {
    case Prompts::Yes:
        return create(name);
    case Prompts::No:
        return refresh();
    default:
        return Outcome::Stay;
    }
}

BaseEntry::Outcome BaseEntry::enter(const QString &name)
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const QString yes = Dq + QStringLiteral("Да") + Dq;
    const QString no = Dq + QStringLiteral("Нет") + Dq;
    const QString question = name + QStringLiteral(" уже существует.\r") + QStringLiteral("Вы можете подключиться.\r")
        + yes + QStringLiteral(" - Подключиться.\r") + no + QStringLiteral(" - Отмена.");
    if (prompts.askWithDefault(QStringLiteral("База существует"), question, Prompts::Yes | Prompts::No,
                               Prompts::Icon::Question, Prompts::No)
        != Prompts::Yes) {
        prompts.showMessage(QStringLiteral("Отменено пользователем"));
        return Outcome::Stay;
    }

    const QString dbf = m_bases + QLatin1Char('/') + name + QStringLiteral("/DBF/");
    // The base gets the object template of this installation. Not in reader mode (nothing is
    // written into a base that is only read), and not into a base without a data folder.
    if (!s.readOnly() && isDir(dbf)) {
        if (Error e = replaceObjectTemplate(s.ProgDir, dbf))
            prompts.showError(QStringLiteral("Не удалось обновить шаблон объекта ")
                              + QDir::toNativeSeparators(dbf + QStringLiteral("MaskObj.dat")) + QLatin1Char('\r') + *e);
    }
    if (Error e = BaseSelection::write(s, dbf, m_bases + QLatin1Char('/'), storageInfo(m_kind).kindWord, name)) {
        prompts.showError(*e);
        return Outcome::Stay;
    }
    s.DBFDir = dbf;
    rememberDrive();
    return Outcome::Restart;
}

BaseEntry::Outcome BaseEntry::create(const QString &name)
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const StorageInfo &info = storageInfo(m_kind);
    // Entering a base only writes this installation's choice; making one writes a base.
    if (ReadOnlyGuard::refused(s))
        return Outcome::Stay;
    if (m_kind == StorageKind::DiskO && !cloudDriveAnswers())
        return Outcome::Stay;

    const QString folder = m_bases + QLatin1Char('/') + name;
    const QString dbf = folder + QStringLiteral("/DBF/");
    if (Error refused = DriveCommand(s).checkWritable(folder)) {
        prompts.showMessage(*refused);
        return Outcome::Stay;
    }
    // The base's folders are made one at a time in the open bases folder, never through a link,
    // and a base left half made goes by the same descriptor.
    Folder::Failure why;
    const bool basesThere = Folder::open(m_bases, &why).isOpen() || why.error != ENOENT;
    const Folder bases = Folder::make(m_bases, &why);
    if (!bases.isOpen()) {
        prompts.showError(notMade(m_bases, why.reason()));
        return Outcome::Stay;
    }
    const QByteArray baseName = QFile::encodeName(name);
    if (const int err = bases.makeFolder(baseName); err != 0) {
        // A folder there would have been entered: a file or the like stands in the base's place.
        if (!basesThere)
            removeEmptyFolder(m_bases);
        const Folder::Failure in{err == EEXIST ? Folder::NotAFolder : err, bases.pathOf(baseName)};
        prompts.showError(notMade(folder, in.reason()));
        return Outcome::Stay;
    }
    // From here on what this command made goes again when the base cannot be made whole.
    const auto unmake = [&] {
        bases.removeTree(baseName);
        if (!basesThere)
            removeEmptyFolder(m_bases);
    };
    const Folder base = bases.enter(baseName, &why);
    if (!base.isOpen()) {
        unmake();
        prompts.showError(notMade(folder, why.reason()));
        return Outcome::Stay;
    }
    if (const int err = base.makeFolder("DBF"); err != 0) {
        unmake();
        prompts.showError(notMade(dbf, Folder::Failure{err, base.pathOf("DBF")}.reason()));
        return Outcome::Stay;
    }
    const bool copied = FileOps::CopyFiles(s.ProgDir + QStringLiteral("NulDBF/*"), dbf);
    if (m_kind == StorageKind::Google)
        QCoreApplication::processEvents(); // copying into a cloud folder can take long
    if (!copied) {
        // A half-made base would be offered for entering next time: the new folder goes.
        unmake();
        prompts.showError(QStringLiteral("Не удалось скопировать шаблон базы ")
                          + QDir::toNativeSeparators(s.ProgDir + QStringLiteral("NulDBF")) + QStringLiteral(" в ")
                          + QDir::toNativeSeparators(dbf) + QStringLiteral("\rБаза не создана."));
        return Outcome::Stay;
    }
    if (const int photo = base.makeFolder("Photo"); photo != 0 && photo != EEXIST)
        prompts.showError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder + QStringLiteral("/Photo")));

    if (Error e = BaseSelection::write(s, dbf, m_bases + QLatin1Char('/'), info.kindWord, name)) {
        prompts.showError(*e + QStringLiteral("\rБаза ") + name + QStringLiteral(" создана, но не выбрана."));
        return Outcome::Stay;
    }
    s.DBFDir = dbf;
    if (m_kind != StorageKind::Google)
        rememberDrive();

    // The drive's shared list now holds the names of this installation.
    const QString localList = s.ProgDir + info.listFile;
    const TextLines::Read local = TextLines::read(localList);
    // A list that other installations would refuse is not shared.
    if (Error e = local.notFound()) {
        prompts.showError(*e);
    } else if (Error e = BaseSelection::checkBaseList(local.lines().mid(0, 3), localList)) {
        prompts.showError(*e);
    } else if (Error e = SaveFile::write(m_bases + QLatin1Char('/') + info.listFile, local.bytes())) {
        prompts.showError(*e);
    }

    const bool fullStop = !(m_kind == StorageKind::Google && m_item > 1);
    prompts.showMessage(QStringLiteral("Чистая база\r") + name + QStringLiteral("\rсоздана.\r")
                        + QStringLiteral("Вы можете её переименовать и наполнить приборами")
                        + (fullStop ? QStringLiteral(".") : QString()));
    return Outcome::Restart;
}

BaseEntry::Outcome BaseEntry::refresh()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const StorageInfo &info = storageInfo(m_kind);
    if (m_kind == StorageKind::DiskO && !cloudDriveAnswers())
        return Outcome::Stay;

    if (!QFileInfo::exists(m_bases)) {
        QString message;
        if (m_kind == StorageKind::Google)
            message = QStringLiteral("У Вас нет баз на диске ") + m_root;
        else if (m_kind == StorageKind::Local && m_item > 1)
            message = QStringLiteral("На диске ") + m_root + QStringLiteral(" Локальные базы не найдены");
        else
            message = QStringLiteral("На диске ") + m_root + QStringLiteral(" базы не найдены");
        prompts.showMessage(message);
        return Outcome::Stay;
    }
    const QString shared = m_bases + QLatin1Char('/') + info.listFile;
    if (!QFileInfo::exists(shared)) {
        prompts.showMessage(QStringLiteral("В директории ") + m_bases
                            + (m_kind == StorageKind::Google ? QString() : QStringLiteral("/"))
                            + QStringLiteral("\r список баз не найден"));
        return Outcome::Stay;
    }
    if (Error e = BaseSelection::copyList(shared, s.ProgDir + info.listFile)) {
        prompts.showError(*e);
        return Outcome::Stay;
    }
    rememberDrive();
    prompts.showMessage(QStringLiteral("Список баз обновлен"));
    return Outcome::Restart;
}

bool BaseEntry::cloudDriveAnswers()
{
    const QString marker = m_root + QStringLiteral("PingDV.txt");
    SaveFile::write(marker, QByteArray());
    if (QFileInfo::exists(marker))
        return true;
    m_session.prompts().showMessage(QStringLiteral("Облачный сервис не запущен"));
    return false;
}

void BaseEntry::rememberDrive()
{
    const QString memory = m_session.ProgDir + storageInfo(m_kind).memoryFile;
    if (Error e = TextLines::write(memory, {m_root}))
        m_session.prompts().showError(*e);
}
