#include "TestSupport.h"

#include "FileReads.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"
#include "WholeBaseFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Every reader cuts a stored text file into the same lines: CR LF, LF alone and CR alone each end
// a line, a last line without an end counts, and a file written on another system reads as the
// program's own.

namespace {

struct Ends
{
    const char *name;
    QByteArray bytes;
    QList<QByteArray> lines;
};

const Ends Cases[] = {
    {"CR LF", "a\tb\r\nc\td\r\n", {"a\tb", "c\td"}},
    {"LF alone", "a\tb\nc\td\n", {"a\tb", "c\td"}},
    {"CR alone", "a\tb\rc\td\r", {"a\tb", "c\td"}},
    {"mixed", "a\tb\rc\td\ne\r\n", {"a\tb", "c\td", "e"}},
    {"last line without an end", "a\tb\r\nc\td", {"a\tb", "c\td"}},
    {"empty lines", "a\r\n\r\n\rb\n\nc\r\n", {"a", "", "", "b", "", "c"}},
    {"CR CR LF", "a\r\r\nb\r\n", {"a", "", "b"}},
};

// The lines each reader of the program makes of a file holding the bytes.
const std::pair<const char *, std::function<QList<QByteArray>(const QString &dbf, const QString &file)>> Readers[] = {
    {"list reader", [](const QString &, const QString &file) {
         QList<QByteArray> out;
         for (const QString &l : fileLines(file))
             out.append(cp1251(l));
         return out;
     }},
    {"table load", [](const QString &, const QString &file) {
         StringGrid grid;
         QList<QByteArray> out;
         if (TableFile::LoadGridFromFile(file, grid))
             return out;
         // A line is a view into the grid's bytes: copied, as the grid goes with this function.
         for (int r = 0; r < grid.RowCount(); ++r) {
             const QByteArray line = grid.rawLine(r);
             out.append(QByteArray(line.constData(), line.size()));
         }
         return out;
     }},
    {"table lines of a tab switch", [](const QString &, const QString &file) {
         FileReads reads;
         std::vector<QByteArrayView> lines;
         QList<QByteArray> out;
         if (!TableFile::tableLines(reads.read(file).bytes, lines)) {
             for (QByteArrayView l : lines)
                 out.append(l.toByteArray());
         }
         return out;
     }},
    {"whole base", [](const QString &dbf, const QString &) {
         // The object list names the table by a line ended as the table's lines are.
         const QByteArray prefix = cp1251(QStringLiteral("Цех ()"));
         QList<QByteArray> out;
         const WholeBaseFile::Content c = WholeBaseFile::build(dbf, WholeBaseFile::Layout::Labelled);
         for (int i = 0; i < c.lineCount(); ++i) {
             if (c.line(i).startsWith(prefix))
                 out.append(c.line(i).sliced(prefix.size()).toByteArray());
         }
         return out;
     }},
};

} // namespace

TEST(LineEnds, EveryReaderEndsLinesAlike)
{
    for (const Ends &e : Cases) {
        for (const auto &[reader, read] : Readers) {
            SCOPED_TRACE(std::string(e.name) + " read by " + reader);
            QTemporaryDir dir;
            const QString dbf = dir.path() + QLatin1Char('/');
            const QString table = dbf + QStringLiteral("Цех.dat");
            writeBytes(table, e.bytes);
            QByteArray list = cp1251(QStringLiteral("Цех"));
            list += e.bytes.contains("\r\n") ? "\r\n" : e.bytes.contains('\r') ? "\r" : "\n";
            writeBytes(dbf + QStringLiteral("Object.bin"), list);

            EXPECT_EQ(read(dbf, table), e.lines);
        }
    }
}
