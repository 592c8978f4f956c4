// The Word and Excel documents of a 20 000-row list, built in memory as the export menu builds
// them. The workbook is put beside libxlsxwriter writing the same cells with the same formats on
// its own (strings prepared beforehand), in the same run.
#include "BenchBase.h"
#include "DocxDocument.h"
#include "ExcelExport.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "WordExport.h"
#include "XlsxBook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

namespace {

// A 20 000-row list written to a scratch file and loaded once into a 14-column grid, which both
// exports read.
struct ListGrid
{
    QTemporaryDir dir;
    StringGrid grid{14, 2};

    ListGrid()
    {
        const QString path = dir.path() + QStringLiteral("/list.dat");
        SaveFile::write(path, BenchBase::table(20000, true));
        TableFile::LoadGridFromFile(path, grid);
    }
};

ListGrid &list()
{
    // Built on the first call. Both benchmarks make that call before their loop, so building the
    // list is never timed.
    static ListGrid l;
    return l;
}

void BM_WordExport20000(benchmark::State &state)
{
    const StringGrid &g = list().grid;
    // Holds the size of the last document built; it is reported in thousands of bytes.
    qint64 size = 0;
    for (auto _ : state) {
        // A new buffer each iteration, so the size is that of one document.
        QByteArray bytes;
        WordExport::gridDocument(g, QStringLiteral("Приборы КИП и А СКЛАД"), QDate(2024, 6, 1),
                                 WordExport::Widths::Grid)
            .build(&bytes);
        size = bytes.size();
    }
    state.counters["KB"] = double(size) / 1e3;
}

// The same cells, written by libxlsxwriter alone: one format a column for the header row and
// one for the data, every cell a string of the grid in UTF-8.
double xlsxwriterAloneSeconds(const StringGrid &g, const QString &scratch)
{
    std::vector<std::vector<QByteArray>> cells(size_t(g.RowCount()));
    for (int r = 0; r < g.RowCount(); ++r) {
        for (const QString &c : g.rowCells(r))
            cells[size_t(r)].push_back(c.toUtf8());
    }
    // The timer starts only after the cells are converted to UTF-8.
    QElapsedTimer t;
    t.start();
    const QByteArray path = QFile::encodeName(scratch + QStringLiteral("/alone.xlsx"));
    // Must outlive the workbook, because options.tmpdir points into its buffer.
    QByteArray tmp = QFile::encodeName(scratch);
    lxw_workbook_options options{};
    options.tmpdir = tmp.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    // Two formats per column: index 0 is bold for the header row, index 1 is for the data.
    std::vector<lxw_format *> formats[2];
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < g.ColCount(); ++c) {
            lxw_format *f = workbook_add_format(wb);
            format_set_font_name(f, "Times New Roman");
            format_set_font_size(f, 18);
            format_set_text_wrap(f);
            format_set_border(f, LXW_BORDER_THIN);
            format_set_num_format_index(f, 49);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            if (h == 0)
                format_set_bold(f);
            formats[h].push_back(f);
        }
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист");
    worksheet_set_landscape(ws);
    for (int r = 0; r < g.RowCount(); ++r) {
        const auto &row = cells[size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            lxw_format *f = formats[r == 0 ? 0 : 1][size_t(c)];
            // Empty cells are still written as blanks with their format, so they keep the border
            // and font.
            if (row[size_t(c)].isEmpty())
                worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
            else
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), row[size_t(c)].constData(), f);
        }
    }
    // Writes the file; closing is inside the timed span.
    workbook_close(wb);
    // Reading the finished file back is timed as well.
    benchmark::DoNotOptimize(BenchBase::rawRead(QFile::decodeName(path)));
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    // Removed after the timer is read, so the next call writes the file anew.
    QFile::remove(QFile::decodeName(path));
    return seconds;
}

void BM_ExcelExport20000(benchmark::State &state)
{
    const StringGrid &g = list().grid;
    QTemporaryDir scratch;
    // The best of three runs, starting from 1e9 seconds so the first run always wins.
    double alone = 1e9;
    for (int i = 0; i < 3; ++i)
        alone = std::min(alone, xlsxwriterAloneSeconds(g, scratch.path()));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // A new book each iteration; both filling it and building its bytes are timed.
        Xlsx::Book book;
        QByteArray bytes;
        ExcelExport::buildBook(g, QStringLiteral("Лист"), ExcelExport::Layout::List, &book);
        book.build(&bytes);
        total += double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["alone_ms"] = alone * 1e3;
    // Mean time per iteration over the best time of libxlsxwriter alone, so a mean of 0.3 s
    // against 0.1 s reports 3.
    state.counters["x_alone"] = total / double(state.iterations()) / alone;
}

} // namespace

// Milliseconds, since one document of 20 000 rows takes far longer than a microsecond-scale read.
BENCHMARK(BM_WordExport20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcelExport20000)->Unit(benchmark::kMillisecond);
