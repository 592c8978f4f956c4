/*
 * Keeps one photo for each instrument type and make in the base's Photo folder, named by the type
 * and make plus ".jpg". The constructor fixes that folder from the base directory, leaving it
 * empty when there is no base, and the public methods check that folder, and most of them the name
 * through checkName, before touching disk. Each call opens its own Folder and works on names
 * inside it. revise compares the folder's photo files with the whole-base text and deletes each
 * photo whose name no longer stands as a cell there.
 */
#include "PhotoStore.h"

#include "Cp1251.h"
#include "FileNameCheck.h"
#include "Folder.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "StringGrid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>

#include <cerrno>
#include <vector>

namespace {

const QString Ext = QStringLiteral(".jpg");

// The photo file's name in the photo folder, as stored.
QByteArray fileOf(const QString &model)
{
    // encodeName gives the file system's bytes of the name, the form that Folder calls and its
    // listings use.
    return QFile::encodeName(model + Ext);
}

QString quoted(const QString &text)
{
    return MessageText::quoted(text);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// One error of several deletions, each failure on a line of its own.
Error joined(const QStringList &failures)
{
    if (failures.isEmpty())
        return std::nullopt;
    return QStringLiteral("Не удалось удалить:\r\n") + MessageText::joined(failures, QStringLiteral("\r\n"));
}

// Which of the names stand in the text between two TABs. A few names are looked for one by one;
// many are found in one pass over the cells, each cell looked up among the names.
std::vector<bool> namesBetweenTabs(const QByteArray &text, const QList<QByteArray> &names)
{
    // found[i] answers for names[i], so a name given twice gets an answer in each place.
    std::vector<bool> found(size_t(names.size()), false);
    // Up to 16 names, each is found by a plain substring search of the whole text; past that, one
    // scan with a hash of the names replaces a search per name.
    constexpr qsizetype FewNames = 16;
    QHash<QByteArrayView, std::vector<size_t>> wanted; // name -> its places in `names`
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        // A name that spans cells or lines can only be looked for as it is.
        const bool oneCell = !name.contains('\t') && !name.contains('\r') && !name.contains('\n');
        // A name holding a TAB or a line break is always found by substring, even among many
        // names.
        if (names.size() <= FewNames || !oneCell)
            found[size_t(i)] = text.contains('\t' + name + '\t');
        else
            wanted[QByteArrayView(name)].push_back(size_t(i));
    }
    if (wanted.isEmpty())
        return found;
    const char *p = text.constData();
    const char *end = p + text.size();
    const char *cell = nullptr; // start of a cell that follows a TAB
    // A cell is compared only when it began after a TAB on the same line and ends at a TAB. In
    // "a\tX\tb" X is found, but not in "X\tb" or at a line's end, just as with the substring
    // search.
    for (const char *c = p; c < end; ++c) {
        if (*c == '\t') {
            if (cell) {
                const auto it = wanted.constFind(QByteArrayView(cell, c - cell));
                if (it != wanted.cend()) {
                    for (size_t i : *it)
                        found[i] = true;
                }
            }
            cell = c + 1;
        } else if (*c == '\r' || *c == '\n') {
            // A line break drops the pending cell, because a cell that ends a line has no closing
            // TAB.
            cell = nullptr;
        }
    }
    return found;
}

} // namespace

PhotoStore::PhotoStore(const QString &baseDir)
    : m_folder(baseDir.isEmpty() ? QString() : baseDir + QStringLiteral("Photo/"))
{
}

bool PhotoStore::isInstrumentRow(const StringGrid &wholeBase, int row)
{
    if (row < 0 || row >= wholeBase.RowCount())
        return false;
    const QString model = wholeBase.Cells(ColModel, row);
    // The literal is the column title of a copied header row, which has no photo.
    return !model.isEmpty() && model != u"Тип и марка";
}

Error PhotoStore::checkName(const QString &model)
{
    const QString refused = QStringLiteral("Тип и марка ") + quoted(model)
        + QStringLiteral(" не может быть именем файла фотографии:\r\n");
    if (model.trimmed().isEmpty())
        return refused + QStringLiteral("пустое имя.");
    if (FileNameCheck::hasForbiddenChar(model))
        return refused + QStringLiteral("имя содержит один из символов \\ / : * ? \" < > | или управляющий символ.");
    // checkForm adds FileNameCheck's further rules on a name's form; its reason follows the common
    // refusal text.
    if (const Error form = FileNameCheck::checkForm(model))
        return refused + *form;
    return std::nullopt;
}

QString PhotoStore::photoPath(const QString &model) const
{
    // An empty path means either no base or an unusable name; callers cannot tell which.
    if (m_folder.isEmpty() || checkName(model))
        return {};
    return m_folder + model + Ext;
}

Folder PhotoStore::open(Error *failure) const
{
    Folder::Failure why;
    Folder folder = Folder::open(m_folder, &why);
    // failure may be null, as hasPhoto passes it when only a yes or no is wanted.
    if (!folder.isOpen() && failure)
        *failure = QStringLiteral("Нет папки фотографий %1: %2").arg(native(m_folder), why.reason());
    return folder;
}

bool PhotoStore::hasPhoto(const QString &model) const
{
    if (m_folder.isEmpty() || checkName(model))
        return false;
    // Only a regular file counts; a folder named like the photo does not.
    return open(nullptr).kindOf(fileOf(model)) == Folder::Kind::File;
}

PhotoStore::Photo PhotoStore::read(const QString &model) const
{
    Photo photo;
    if (m_folder.isEmpty() || checkName(model))
        return photo;
    const Folder folder = open(&photo.failure);
    if (!folder.isOpen())
        return photo;
    qint64 size = 0;
    const QByteArray name = fileOf(model);
    // When fd is negative, the photo returns with found false and whatever reason openForReading
    // stored.
    const int fd = RegularFile::openForReading(folder, name, photo.failure, &size);
    if (fd < 0)
        return photo;
    const int err = RegularFile::readAll(fd, photo.bytes);
    // The descriptor is closed before the read result is judged, so it is closed on both paths.
    SaveFile::layer().close(fd);
    if (err != 0) {
        photo.bytes.clear();
        // Partly read bytes are dropped, so found false never comes with data.
        photo.failure = RegularFile::failure(folder.displayPathOf(name), "прочитать", err);
        return photo;
    }
    photo.found = true;
    return photo;
}

Error PhotoStore::attach(const QString &model, const QString &chosenFile) const
{
    if (m_folder.isEmpty())
        return QStringLiteral("База не выбрана: фотографию некуда присоединить.");
    if (const Error bad = checkName(model))
        return bad;
    Error noFolder;
    const Folder folder = open(&noFolder);
    if (!folder.isOpen())
        return noFolder;
    // The chosen file is read whole into memory before anything is written.
    const RegularFile::Contents source = RegularFile::read(chosenFile);
    if (!source.found)
        return source.failure.value_or(RegularFile::failure(chosenFile, "прочитать", ENOENT));
    const QByteArray &bytes = source.bytes;
    // Only a picture that can be shown goes into the base.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Any image QImageReader can decode passes, and its bytes are stored unchanged under the .jpg
    // name.
    if (reader.read().isNull())
        return QStringLiteral("Файл ") + native(chosenFile) + QStringLiteral(" не является изображением JPEG.");
    return SaveFile::write(folder, fileOf(model), bytes);
}

Error PhotoStore::remove(const QString &model, bool *removed) const
{
    if (removed)
        *removed = false;
    // The name is checked before the folder, so a bad name is reported even without a base.
    if (const Error bad = checkName(model))
        return bad;
    if (m_folder.isEmpty())
        return std::nullopt;
    Error noFolder;
    const Folder folder = open(&noFolder);
    if (!folder.isOpen())
        return noFolder;
    const QByteArray name = fileOf(model);
    // A missing photo, or an entry of another kind under that name, is no error and leaves
    // *removed false.
    if (folder.kindOf(name) != Folder::Kind::File)
        return std::nullopt;
    if (folder.removeFile(name) != 0)
        return QStringLiteral("Не удалось удалить фотографию ") + folder.displayPathOf(name);
    if (removed)
        *removed = true;
    return std::nullopt;
}

Error PhotoStore::removeAll() const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    Error noFolder;
    const Folder folder = open(&noFolder);
    if (!folder.isOpen())
        return noFolder;
    std::vector<Folder::Entry> entries;
    if (!folder.list(&entries))
        return QStringLiteral("Не удалось прочитать папку %1: %2").arg(folder.displayPath(), SaveFile::reasonOf(errno));
    QStringList failures;
    for (const Folder::Entry &e : entries) {
        // A link is removed as a link; what it points to stays where it is.
        if (e.kind != Folder::Kind::Folder && folder.removeFile(e.name) != 0)
            failures.append(folder.displayPathOf(e.name));
    }
    return joined(failures);
}

Error PhotoStore::revise(const QByteArray &wholeBaseText) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    Error noFolder;
    const Folder folder = open(&noFolder);
    if (!folder.isOpen())
        return QStringLiteral("Папка фотографий не проверена: %1").arg(*noFolder);
    std::vector<Folder::Entry> listed;
    if (!folder.list(&listed))
        return QStringLiteral("Папка фотографий не проверена: не удалось прочитать папку %1: %2")
            .arg(folder.displayPath(), SaveFile::reasonOf(errno));
    // Photos are the regular files named *.jpg; anything else there is not ours to judge.
    std::vector<QByteArray> entries;
    for (const Folder::Entry &e : listed) {
        // Only regular files ending in ".jpg" are candidates; other files and folders stay.
        if (e.kind == Folder::Kind::File && e.name.endsWith(QFile::encodeName(Ext)))
            entries.push_back(e.name);
    }
    if (entries.empty())
        return std::nullopt;
    QList<QByteArray> names;
    for (const QByteArray &e : entries)
        names.append(Cp1251::encode(QFile::decodeName(e.chopped(Ext.size()))));
    const std::vector<bool> used = namesBetweenTabs(wholeBaseText, names);
    QStringList failures;
    for (size_t i = 0; i < entries.size(); ++i) {
        // A photo whose name stands in no cell is deleted; all deletion failures are reported
        // together by joined.
        if (!used[i] && folder.removeFile(entries[i]) != 0)
            failures.append(folder.displayPathOf(entries[i]));
    }
    return joined(failures);
}
