#include "FastScan.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends every scanner the plain way while it lives.
struct PlainScan
{
    PlainScan() { FastScan::allow(false); }
    ~PlainScan() { FastScan::allow(true); }
};

std::string show(QByteArrayView bytes)
{
    return QByteArray(bytes.data(), bytes.size()).toPercentEncoding().toStdString();
}

// Everything the scanners find in the bytes, one finding a line of text.
std::vector<std::string> scan(const QByteArray &bytes)
{
    std::vector<std::string> out;
    out.push_back("TABs " + std::to_string(countByte(bytes, '\t')) + ", CRs " + std::to_string(countByte(bytes, '\r'))
                  + ", LFs " + std::to_string(countByte(bytes, '\n')));
    std::vector<QByteArrayView> lines;
    const Error e = TableFile::tableLines(bytes, lines);
    out.push_back("lines: " + (e ? e->toStdString() : std::to_string(lines.size())));
    for (const QByteArrayView line : lines) {
        out.push_back("line " + show(line));
        for (const int max : {1, 3, 100}) {
            qsizetype positions[100];
            const int found = tabsOfLine(line, positions, max);
            std::string tabs = "  TABs of at most " + std::to_string(max) + ":";
            for (int i = 0; i < found; ++i)
                tabs += " " + std::to_string(positions[i]);
            out.push_back(tabs);
        }
        for (int col = 0; col <= int(countByte(line, '\t')) + 1; ++col)
            out.push_back("  cell " + std::to_string(col) + " " + show(cellOfLine(line, col)));
    }
    StringGrid grid(1, 1);
    const Error loaded = TableFile::loadGridFromBytes(bytes, grid);
    out.push_back("grid " + std::to_string(grid.ColCount()) + " x " + std::to_string(grid.RowCount())
                  + (loaded ? ": " + loaded->toStdString() : std::string()));
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c)
            out.push_back("  " + std::to_string(c) + "," + std::to_string(r) + " " + show(grid.cellBytes(c, r)));
    }
    return out;
}

} // namespace

// The fast path is the one every machine with AVX2 takes; the plain one must find the same, byte
// for byte, for the CPUs without it.
TEST(FastScan, PlainPathFindsWhatTheFastPathFinds)
{
    if (!FastScan::cpuSupported())
        GTEST_SKIP() << "this CPU takes the plain path only";
    const QByteArray longCells = QByteArray(31, 'a') + '\t' + QByteArray(31, 'b') + '\t' + '\t'
                                 + QByteArray(40, 'c') + '\t';
    const QByteArray samples[] = {
        "h\tb\r\nc\td\r\n",              // CR LF
        "h\tb\rc\td\r",                  // CR alone
        "h\tb\nc\td\n",                  // LF alone
        "h\tb\r\nc\td\rx\ty\nz\r\n",     // all three in one file
        "h\r\n\r\n\r\nx\t\r\n\r\n",      // empty lines
        "h\tb\r\nx\ty",                  // no line end after the last line
        "h\tb\r\nx\ty\r",                // a CR as the last byte
        "h\r\n" + QByteArray(40, '\t') + "\r\n" + QByteArray(70, '\t'), // blocks of TABs only
        "h\r\n" + longCells + "\r\n" + longCells + "\r\n",               // TABs on block edges
        longCells + "\r\n" + longCells,                                  // ... in a line of any length
        "\xC0\xFF\t\xA8\r\n\xB8\t\x80\t\xFF\r\n",                        // bytes with the high bit
        "\r\n\r\n",
        "h\r\n",
        "",
    };
    for (const QByteArray &sample : samples) {
        // Every boundary of the sample moves through every place of a 32-byte block.
        for (int shift = 0; shift <= 32; ++shift) {
            const QByteArray bytes = QByteArray(shift, 'x') + sample;
            SCOPED_TRACE(show(bytes));
            const std::vector<std::string> fast = scan(bytes);
            std::vector<std::string> plain;
            {
                PlainScan plainScan;
                plain = scan(bytes);
            }
            EXPECT_EQ(plain, fast);
        }
    }
}
