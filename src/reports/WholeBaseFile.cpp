/*
 * Builds the whole-base text from the data folder's table files, in one of two layouts, and loads
 * it into a grid. A Writer appends each line to Content.bytes and ends it with CR LF. It records
 * each line's end in lineEnd and the largest cell count in maxCells. buildSectioned writes headed
 * sections for the four metrology lists, the object tables and the organisation tables;
 * buildLabelled prefixes each line with a list label or a table name. Files are read through
 * FileReads, and each failure text is kept once. load hands the grid views of the finished bytes.
 */
#include "WholeBaseFile.h"

#include "Cp1251.h"
#include "FileNameCheck.h"
#include "FileReads.h"
#include "Folder.h"
#include "LargeBuffer.h"
#include "Places.h"
#include "RegularFile.h"
#include "StringGrid.h"
#include "TextLines.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeBaseFile {
namespace {

using TextLines::forEachLine;

// The whole file, or nothing when it is missing or cannot be read; what stands in the base but
// was not read goes to failures.
std::optional<QByteArrayView> readFile(FileReads &reads, QStringList &failures, const QString &path)
{
    // A failure text is added once, even when the same file is read again for another section.
    const FileReads::File &f = reads.read(path);
    if (f.failure && !failures.contains(*f.failure))
        failures.append(*f.failure);
    if (!f.found)
        return std::nullopt;
    return f.bytes;
}

bool isEmptyPosition(QByteArrayView line)
{
    // An empty position is a line of exactly 13 TABs, that is 14 empty cells; object and
    // organisation tables leave such lines out.
    return line.size() == 13 && std::all_of(line.begin(), line.end(), [](char c) { return c == '\t'; });
}

class Writer
{
public:
    explicit Writer(Content &c)
        : m_c(c)
    {
    }

    // One line made of the given pieces.
    template <typename... Pieces>
    void line(const Pieces &...pieces)
    {
        // Room for every piece plus CR LF: pieces of 1 and 5 bytes need 8.
        const qsizetype size = (QByteArrayView(pieces).size() + ... + 2);
        if (m_c.bytes.size() - m_used < size)
            LargeBuffer::grow(m_c.bytes, m_used, std::max<qsizetype>(m_used + size, 1 << 20));
        // start is taken after the growth step, as growing may move the buffer.
        char *const start = m_c.bytes.data() + m_used;
        char *out = start;
        ((out = put(out, QByteArrayView(pieces))), ...);
        // Cells are counted over this line's bytes only, before CR LF: "a\tb" has 2 cells.
        m_c.maxCells = std::max(m_c.maxCells, int(countByte(QByteArrayView(start, out - start), '\t')) + 1);
        // The end is stored before CR LF is written; Content::line finds the next line's start 2
        // bytes later.
        m_c.lineEnd.push_back(out - m_c.bytes.constData());
        *out++ = '\r';
        *out++ = '\n';
        m_used = out - m_c.bytes.constData();
    }

    // The bytes end where the last line did; the room left over goes back.
    void finish()
    {
        // The buffer may hold spare room past m_used; truncating leaves exactly the written lines.
        m_c.bytes.truncate(m_used);
        m_c.bytes.squeeze();
    }

private:
    static char *put(char *out, QByteArrayView v)
    {
        if (v.isEmpty())
            return out; // an empty cell may be a null array: no bytes to copy from nowhere
        std::memcpy(out, v.data(), size_t(v.size()));
        return out + v.size();
    }

    Content &m_c;
    qsizetype m_used = 0;
};

// valid is set only for a non-empty name that checkForm accepts, and only then is path filled.
struct NamedTable
{
    QByteArray name; // as the list holds it (Windows-1251)
    bool valid = false;
    QString path;    // table file; empty when the name names none
};

// Names of the object or organisation list, one a line.
std::vector<NamedTable> readList(FileReads &reads, QStringList &failures, const QString &dbfDir, const char *listFile)
{
    std::vector<NamedTable> out;
    const QString path = dbfDir + QLatin1String(listFile);
    const auto bytes = readFile(reads, failures, path);
    if (!bytes) {
        // Without its list the tables it names are not known either: the text misses them as it
        // would miss an unreadable one.
        if (!reads.read(path).failure)
            failures.append(RegularFile::failure(path, "открыть", ENOENT));
        return out;
    }
    // A list whose line count checkLineCount refuses gives no names at all.
    if (Error e = TextLines::checkLineCount(*bytes, path)) {
        failures.append(*e);
        return out;
    }
    // Every line becomes an entry, even an empty one, so each name keeps its place in the list.
    forEachLine(*bytes, [&](QByteArrayView l) {
        NamedTable t;
        t.name = l.toByteArray();
        const QString name = Cp1251::decode(l);
        // A name becomes a file name of the data folder only when it can be one.
        if (!name.isEmpty() && !FileNameCheck::checkForm(name)) {
            t.valid = true;
            t.path = dbfDir + name + QStringLiteral(".dat");
        }
        out.push_back(std::move(t));
    });
    return out;
}

// The three arrays are indexed together: entry i gives the section caption, the label prefix and
// the Place whose listCaption names the table file.
const char *const kSectionLists[4] = {"ПРИБОРЫ КИП и А  СКЛАД", "ПРИБОРЫ КИП и А в ПОВЕРКУ",
                                      "ПРИБОРЫ КИП и А в РЕМОНТ", "ПРИБОРЫ КИП и А на СПИСАНИЕ"};
const char *const kLabelLists[4] = {"ПРИБОРЫ КИП и А  СКЛАД Строка №", "Приборы КИП и А в ПОВЕРКУ Строка №",
                                    "ПРИБОРЫ КИП и А в РЕМОНТ Строка №", "Приборы КИП и А на СПИСАНИЕ Строка №"};
const Place kLists[4] = {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff};

QByteArray enc(const char *utf8)
{
    return Cp1251::encode(QString::fromUtf8(utf8));
}

void buildSectioned(FileReads &reads, QStringList &failures, const QString &dbfDir, Writer &w)
{
    // A heading line starts with an empty cell, so the caption stands in column 1.
    w.line("\t", enc("РАЗДЕЛ МЕТРОЛОГИИ"));
    for (int i = 0; i < 4; ++i) {
        w.line("\t", enc(kSectionLists[i]));
        const auto bytes = readFile(reads, failures, dbfDir + listCaption(kLists[i]) + QStringLiteral(".dat"));
        // A missing list still leaves one empty line under its heading.
        if (!bytes) {
            w.line("");
            continue;
        }
        forEachLine(*bytes, [&](QByteArrayView l) { w.line(l); });
    }
    w.line("\t", enc("ОБЪЕКТЫ"));
    // Object tables drop empty lines and empty positions; an unusable or unread table leaves only
    // its name line and the closing TAB line.
    for (const NamedTable &t : readList(reads, failures, dbfDir, "Object.bin")) {
        w.line("\t", t.name);
        if (const auto bytes = t.valid ? readFile(reads, failures, t.path) : std::nullopt) {
            forEachLine(*bytes, [&](QByteArrayView l) {
                if (!l.isEmpty() && !isEmptyPosition(l))
                    w.line(l);
            });
        }
        w.line("\t");
    }
    w.line("\t", enc("ВНЕШНИЕ СВЯЗИ"));
    for (const NamedTable &t : readList(reads, failures, dbfDir, "Vneshka.bin")) {
        w.line("\t", t.name);
        // An empty organisation name writes only its name line and the closing line; a named one
        // whose table is not read writes one empty line.
        if (!t.name.isEmpty()) {
            const auto bytes = t.valid ? readFile(reads, failures, t.path) : std::nullopt;
            if (!bytes) {
                w.line("");
            } else {
                forEachLine(*bytes, [&](QByteArrayView l) {
                    if (!isEmptyPosition(l))
                        w.line(l);
                });
            }
        }
        w.line("\t");
    }
}

void buildLabelled(FileReads &reads, QStringList &failures, const QString &dbfDir, Writer &w)
{
    std::vector<QByteArrayView> paramLines; // of every object in turn
    for (int i = 0; i < 4; ++i) {
        const QByteArray label = enc(kLabelLists[i]);
        // The first three lists end their lines with a TAB (an empty 15th cell).
        const char *tail = i < 3 ? "\t" : "";
        const auto bytes = readFile(reads, failures, dbfDir + listCaption(kLists[i]) + QStringLiteral(".dat"));
        if (!bytes) {
            w.line(label, tail);
            continue;
        }
        forEachLine(*bytes, [&](QByteArrayView l) { w.line(label, l, tail); });
    }
    for (const NamedTable &t : readList(reads, failures, dbfDir, "Object.bin")) {
        std::optional<QByteArrayView> table;
        paramLines.clear();
        if (t.valid) {
            table = readFile(reads, failures, t.path);
            // The parameter file is name + "C.dat"; its line i goes in brackets before the table's
            // line i.
            if (const auto params = readFile(reads, failures, dbfDir + Cp1251::decode(t.name) + QStringLiteral("C.dat")))
                forEachLine(*params, [&](QByteArrayView l) { paramLines.push_back(l); });
        }
        // A missing parameter line gives an empty bracket, so a table longer than its parameter
        // file still writes every line.
        auto param = [&](size_t i) { return i < paramLines.size() ? paramLines[i] : QByteArrayView(); };
        // An object whose table is not read still gives one line: its name with the first
        // parameter.
        if (!table) {
            w.line(t.name, " (", param(0), ")");
        } else {
            size_t i = 0;
            forEachLine(*table, [&](QByteArrayView l) { w.line(t.name, " (", param(i++), ")", l); });
        }
        w.line("\t");
    }
    // Each organisation line is its name, this text and the table line; empty positions are
    // dropped.
    const QByteArray row = enc(" Строка №");
    for (const NamedTable &t : readList(reads, failures, dbfDir, "Vneshka.bin")) {
        const auto bytes = t.valid ? readFile(reads, failures, t.path) : std::nullopt;
        if (!bytes) {
            w.line(t.name, row);
        } else {
            forEachLine(*bytes, [&](QByteArrayView l) {
                if (!isEmptyPosition(l))
                    w.line(t.name, row, l);
            });
        }
        w.line("\t");
    }
}

} // namespace

int removeLeftovers(const QString &tempFolder)
{
    const Folder folder = Folder::open(tempFolder);
    std::vector<Folder::Entry> entries;
    // A folder that cannot be opened or listed removes nothing and returns 0.
    if (!folder.isOpen() || !folder.list(&entries))
        return 0;
    static const QRegularExpression leftover(QStringLiteral("^Дравелин [0-9]+ Вся база\\.dat$"));
    int removed = 0;
    for (const Folder::Entry &e : entries) {
        struct stat st;
        // In a folder everyone writes, only what is this user's own is the program's to remove.
        if (e.kind == Folder::Kind::File && leftover.match(QFile::decodeName(e.name)).hasMatch()
            && folder.kindOf(e.name, &st) == Folder::Kind::File && st.st_uid == geteuid()
            && folder.removeFile(e.name) == 0)
            ++removed;
    }
    return removed;
}

QByteArrayView Content::line(int i) const
{
    const qsizetype begin = i == 0 ? 0 : lineEnd[size_t(i - 1)] + 2;
    return QByteArrayView(bytes.constData() + begin, lineEnd[size_t(i)] - begin);
}

Content build(const QString &dbfDir, Layout layout, qsizetype sizeHint)
{
    FileReads reads;
    return build(dbfDir, layout, reads, sizeHint);
}

Content build(const QString &dbfDir, Layout layout, FileReads &reads, qsizetype sizeHint)
{
    Content c;
    // The buffer starts at the hint plus a sixteenth (16000 gives 17000), so a base near the hint
    // needs no growth; without a hint the Writer grows it.
    if (sizeHint > 0)
        c.bytes = LargeBuffer::allocate(sizeHint + sizeHint / 16);
    c.lineEnd.reserve(4096);
    Writer w(c);
    if (layout == Layout::Sectioned)
        buildSectioned(reads, c.failures, dbfDir, w);
    else
        buildLabelled(reads, c.failures, dbfDir, w);
    // finish runs before the return, so bytes hold exactly the written lines.
    w.finish();
    return c;
}

void load(const Content &content, StringGrid &grid, bool emptyFirstColumn)
{
    std::vector<QByteArray> lines;
    lines.reserve(content.lineEnd.size());
    LargeBuffer::preferLargePages(lines.data(), qsizetype(lines.capacity() * sizeof(QByteArray)));
    for (int i = 0; i < content.lineCount(); ++i) {
        QByteArrayView l = content.line(i);
        if (emptyFirstColumn) {
            // Keep the line from its first TAB on: column 0 reads empty, the rest is unchanged.
            const qsizetype tab = l.indexOf('\t');
            // A line with no TAB becomes empty; "a\tb" becomes "\tb", which keeps its cell count.
            l = tab < 0 ? QByteArrayView() : l.sliced(tab);
        }
        // Lines are raw views of content.bytes, and the bytes go to assign together with them; an
        // empty line becomes a null array.
        lines.push_back(l.isEmpty() ? QByteArray() : QByteArray::fromRawData(l.data(), l.size()));
    }
    grid.assign(std::move(lines), content.maxCells, 1, content.bytes);
}

} // namespace WholeBaseFile
