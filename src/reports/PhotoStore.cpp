#include "PhotoStore.h"

#include "Cp1251.h"
#include "FileNameCheck.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "StringGrid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <cerrno>
#include <limits>
#include <vector>

namespace {

const QString Ext = QStringLiteral(".jpg");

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
    std::vector<bool> found(size_t(names.size()), false);
    constexpr qsizetype FewNames = 16;
    QHash<QByteArrayView, std::vector<size_t>> wanted; // name -> its places in `names`
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        // A name that spans cells or lines can only be looked for as it is.
        const bool oneCell = !name.contains('\t') && !name.contains('\r') && !name.contains('\n');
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
    if (const Error form = FileNameCheck::checkForm(model))
        return refused + *form;
    return std::nullopt;
}

QString PhotoStore::photoPath(const QString &model) const
{
    if (m_folder.isEmpty() || checkName(model))
        return {};
    return m_folder + model + Ext;
}

bool PhotoStore::hasPhoto(const QString &model) const
{
    const QString path = photoPath(model);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

Error PhotoStore::attach(const QString &model, const QString &chosenFile) const
{
    if (m_folder.isEmpty())
        return QStringLiteral("База не выбрана: фотографию некуда присоединить.");
    if (const Error bad = checkName(model))
        return bad;
    if (!QFileInfo(m_folder).isDir())
        return QStringLiteral("Нет папки фотографий ") + native(m_folder);
    const RegularFile::Contents source = RegularFile::read(chosenFile);
    if (!source.found)
        return source.failure.value_or(RegularFile::failure(chosenFile, "прочитать", ENOENT));
    const QByteArray &bytes = source.bytes;
    // Only a picture that can be shown goes into the base.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (reader.read().isNull())
        return QStringLiteral("Файл ") + native(chosenFile) + QStringLiteral(" не является изображением JPEG.");
    return SaveFile::write(photoPath(model), bytes);
}

Error PhotoStore::remove(const QString &model, bool *removed) const
{
    if (removed)
        *removed = false;
    if (const Error bad = checkName(model))
        return bad;
    const QString path = photoPath(model);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    if (!QFile::remove(path))
        return QStringLiteral("Не удалось удалить фотографию ") + native(path);
    if (removed)
        *removed = true;
    return std::nullopt;
}

Error PhotoStore::removeAll() const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    QStringList failures;
    const QDir dir(m_folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        // A link is removed as a link; what it points to stays where it is.
        if (!QFile::remove(e.filePath()))
            failures.append(native(e.filePath()));
    }
    return joined(failures);
}

Error PhotoStore::revise(const QString &wholeBaseFile) const
{
    if (m_folder.isEmpty() || !QFileInfo(wholeBaseFile).isFile())
        return std::nullopt;
    const QDir dir(m_folder);
    const auto entries = dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System);
    if (entries.isEmpty())
        return std::nullopt;
    // The text is read once for every photo; a text not read whole would make used photos look
    // unused, so then nothing is deleted.
    const RegularFile::Contents file = RegularFile::read(wholeBaseFile, std::numeric_limits<int>::max() / 2);
    if (!file.found) {
        return QStringLiteral("Папка фотографий не проверена: %1")
            .arg(file.failure.value_or(RegularFile::failure(wholeBaseFile, "открыть", ENOENT)));
    }
    const QByteArray &text = file.bytes;
    QList<QByteArray> names;
    for (const QFileInfo &e : entries)
        names.append(Cp1251::encode(e.completeBaseName()));
    const std::vector<bool> used = namesBetweenTabs(text, names);
    QStringList failures;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!used[size_t(i)] && !QFile::remove(entries[i].filePath()))
            failures.append(native(entries[i].filePath()));
    }
    return joined(failures);
}
