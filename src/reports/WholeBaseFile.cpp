#include "WholeBaseFile.h"

#include "Cp1251.h"
#include "FileNameCheck.h"
#include "Places.h"
#include "StringGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <optional>

namespace WholeBaseFile {
namespace {

// The lines of a text file as its reader sees them: LF ends a line, a CR before it is dropped,
// a last line without LF still counts. Views into `bytes`.
std::vector<QByteArrayView> splitLines(const QByteArray &bytes)
{
    std::vector<QByteArrayView> lines;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const void *nl = std::memchr(p, '\n', size_t(end - p));
        const char *stop = nl ? static_cast<const char *>(nl) : end;
        const char *lineEnd = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        lines.emplace_back(p, lineEnd - p);
        p = nl ? stop + 1 : end;
    }
    return lines;
}

// Whole file, or nothing when it is missing or cannot be read.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool isEmptyPosition(QByteArrayView line)
{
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
        const qsizetype start = m_used;
        (put(QByteArrayView(pieces)), ...);
        const qsizetype tabs = std::count(m_c.bytes.cbegin() + start, m_c.bytes.cbegin() + m_used, '\t');
        m_c.maxCells = std::max(m_c.maxCells, int(tabs) + 1);
        m_c.lineEnd.push_back(m_used);
        put(QByteArrayView("\r\n", 2));
    }

    // The bytes end where the last line did.
    void finish() { m_c.bytes.truncate(m_used); }

private:
    // The buffer grows by doubling and the pieces are copied in directly: appending to the array
    // piece by piece copied the whole of it over and over.
    void put(QByteArrayView v)
    {
        if (v.isEmpty())
            return; // an empty cell may be a null array: no bytes to copy from nowhere
        if (m_c.bytes.size() - m_used < v.size())
            m_c.bytes.resize(std::max(2 * m_c.bytes.size(), m_used + v.size() + 65536));
        std::memcpy(m_c.bytes.data() + m_used, v.data(), size_t(v.size()));
        m_used += v.size();
    }

    qsizetype m_used = 0;
    Content &m_c;
};

struct NamedTable
{
    QByteArray name; // as the list holds it (Windows-1251)
    bool valid = false;
    QString path;    // table file; empty when the name names none
};

// Names of the object or organisation list, one a line.
std::vector<NamedTable> readList(const QString &dbfDir, const char *listFile)
{
    std::vector<NamedTable> out;
    const auto bytes = readFile(dbfDir + QLatin1String(listFile));
    if (!bytes)
        return out;
    for (QByteArrayView l : splitLines(*bytes)) {
        NamedTable t;
        t.name = l.toByteArray();
        const QString name = Cp1251::decode(l);
        // A name becomes a file name of the data folder only when it can be one.
        if (!name.isEmpty() && !FileNameCheck::checkForm(name)) {
            t.valid = true;
            t.path = dbfDir + name + QStringLiteral(".dat");
        }
        out.push_back(std::move(t));
    }
    return out;
}

const char *const kSectionLists[4] = {"ПРИБОРЫ КИП и А  СКЛАД", "ПРИБОРЫ КИП и А в ПОВЕРКУ",
                                      "ПРИБОРЫ КИП и А в РЕМОНТ", "ПРИБОРЫ КИП и А на СПИСАНИЕ"};
const char *const kLabelLists[4] = {"ПРИБОРЫ КИП и А  СКЛАД Строка №", "Приборы КИП и А в ПОВЕРКУ Строка №",
                                    "ПРИБОРЫ КИП и А в РЕМОНТ Строка №", "Приборы КИП и А на СПИСАНИЕ Строка №"};
const Place kLists[4] = {Place::Warehouse, Place::Verification, Place::Repair, Place::WriteOff};

QByteArray enc(const char *utf8)
{
    return Cp1251::encode(QString::fromUtf8(utf8));
}

void buildSectioned(const QString &dbfDir, Writer &w)
{
    w.line("\t", enc("РАЗДЕЛ МЕТРОЛОГИИ"));
    for (int i = 0; i < 4; ++i) {
        w.line("\t", enc(kSectionLists[i]));
        const auto bytes = readFile(dbfDir + listCaption(kLists[i]) + QStringLiteral(".dat"));
        if (!bytes) {
            w.line("");
            continue;
        }
        for (QByteArrayView l : splitLines(*bytes))
            w.line(l);
    }
    w.line("\t", enc("ОБЪЕКТЫ"));
    for (const NamedTable &t : readList(dbfDir, "Object.bin")) {
        w.line("\t", t.name);
        if (t.valid) {
            if (const auto bytes = readFile(t.path)) {
                for (QByteArrayView l : splitLines(*bytes)) {
                    if (!l.isEmpty() && !isEmptyPosition(l))
                        w.line(l);
                }
            }
        }
        w.line("\t");
    }
    w.line("\t", enc("ВНЕШНИЕ СВЯЗИ"));
    for (const NamedTable &t : readList(dbfDir, "Vneshka.bin")) {
        w.line("\t", t.name);
        if (!t.name.isEmpty()) {
            const auto bytes = t.valid ? readFile(t.path) : std::nullopt;
            if (!bytes) {
                w.line("");
            } else {
                for (QByteArrayView l : splitLines(*bytes)) {
                    if (!isEmptyPosition(l))
                        w.line(l);
                }
            }
        }
        w.line("\t");
    }
}

void buildLabelled(const QString &dbfDir, Writer &w)
{
    for (int i = 0; i < 4; ++i) {
        const QByteArray label = enc(kLabelLists[i]);
        // The first three lists end their lines with a TAB (an empty 15th cell).
        const char *tail = i < 3 ? "\t" : "";
        const auto bytes = readFile(dbfDir + listCaption(kLists[i]) + QStringLiteral(".dat"));
        if (!bytes) {
            w.line(label, tail);
            continue;
        }
        for (QByteArrayView l : splitLines(*bytes))
            w.line(label, l, tail);
    }
    for (const NamedTable &t : readList(dbfDir, "Object.bin")) {
        std::optional<QByteArray> table, params;
        if (t.valid) {
            table = readFile(t.path);
            params = readFile(dbfDir + Cp1251::decode(t.name) + QStringLiteral("C.dat"));
        }
        const std::vector<QByteArrayView> paramLines = params ? splitLines(*params) : std::vector<QByteArrayView>{};
        auto param = [&](size_t i) { return i < paramLines.size() ? paramLines[i] : QByteArrayView(); };
        if (!table) {
            w.line(t.name, " (", param(0), ")");
        } else {
            const std::vector<QByteArrayView> lines = splitLines(*table);
            for (size_t i = 0; i < lines.size(); ++i)
                w.line(t.name, " (", param(i), ")", lines[i]);
        }
        w.line("\t");
    }
    const QByteArray row = enc(" Строка №");
    for (const NamedTable &t : readList(dbfDir, "Vneshka.bin")) {
        const auto table = t.valid ? readFile(t.path) : std::nullopt;
        if (!table) {
            w.line(t.name, row);
        } else {
            for (QByteArrayView l : splitLines(*table)) {
                if (!isEmptyPosition(l))
                    w.line(t.name, row, l);
            }
        }
        w.line("\t");
    }
}

} // namespace

QString fileName()
{
    return QDir::tempPath() + QStringLiteral("/Дравелин %1 Вся база.dat").arg(QCoreApplication::applicationPid());
}

QByteArrayView Content::line(int i) const
{
    const qsizetype begin = i == 0 ? 0 : lineEnd[size_t(i - 1)] + 2;
    return QByteArrayView(bytes.constData() + begin, lineEnd[size_t(i)] - begin);
}

Content build(const QString &dbfDir, Layout layout)
{
    Content c;
    c.lineEnd.reserve(4096);
    Writer w(c);
    if (layout == Layout::Sectioned)
        buildSectioned(dbfDir, w);
    else
        buildLabelled(dbfDir, w);
    w.finish();
    return c;
}

void load(const Content &content, StringGrid &grid, bool emptyFirstColumn)
{
    std::vector<QByteArray> lines;
    lines.reserve(content.lineEnd.size());
    for (int i = 0; i < content.lineCount(); ++i) {
        QByteArrayView l = content.line(i);
        if (emptyFirstColumn) {
            // Keep the line from its first TAB on: column 0 reads empty, the rest is unchanged.
            const qsizetype tab = l.indexOf('\t');
            l = tab < 0 ? QByteArrayView() : l.sliced(tab);
        }
        lines.push_back(l.isEmpty() ? QByteArray() : QByteArray::fromRawData(l.data(), l.size()));
    }
    grid.assign(std::move(lines), content.maxCells, 1, content.bytes);
}

} // namespace WholeBaseFile
