/*
 * Builds an .xlsx workbook in memory through libxlsxwriter. Sheet and Book only record requests:
 * cells, column widths, row heights, merges, page setup, and a style list without duplicates.
 * build() checks every sheet name, replays the records into a writer working in a scratch folder
 * and reads the finished file back. Rows given to autoFitRows get heights from an estimate: emsOf
 * guesses character widths, lineEms turns a column width into ems, wrappedLines counts lines and
 * lineHeight gives the points per line.
 */
#include "XlsxBook.h"

#include "MessageText.h"
#include "XmlChars.h"

#include <QFile>
#include <QStringTokenizer>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include <xlsxwriter.h>

namespace Xlsx {

void Sheet::setColumns(int firstCol, int lastCol, double width, int style)
{
    // Setters only record; nothing is checked or written until Book::build replays the lists.
    m_columns.push_back({firstCol, lastCol, width, style});
}

void Sheet::setRowHeight(int row, double points)
{
    m_rowHeights.emplace_back(row, points);
}

void Sheet::autoFitRows(int firstRow, int lastRow)
{
    // One range per sheet: a later call replaces it, and fittedHeights ignores it when last <
    // first.
    m_fitFirst = firstRow;
    m_fitLast = lastRow;
}

void Sheet::setCell(int row, int col, const QString &text, int style)
{
    m_cells.push_back({row, col, XmlChars::carriedOnly(text), style});
}

void Sheet::merge(int firstRow, int firstCol, int lastRow, int lastCol, int style)
{
    m_merges.push_back({firstRow, firstCol, lastRow, lastCol, style});
}

int Book::addStyle(const Style &style)
{
    // A linear search by Style's ==: adding an equal style again returns the first index, so cells
    // share one writer format per distinct style.
    for (size_t i = 0; i < m_styles.size(); ++i) {
        if (m_styles[i] == style)
            return int(i);
    }
    m_styles.push_back(style);
    return int(m_styles.size() - 1);
}

Sheet &Book::addSheet(const QString &name)
{
    m_sheets.emplace_back(name);
    return m_sheets.back();
}

Error Book::checkSheetName(const QString &name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    bool bad = name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\''))
        || name.endsWith(QLatin1Char('\''));
    for (const QChar c : name)
        bad = bad || forbidden.contains(c) || c.unicode() < 0x20;
    if (bad)
        return QStringLiteral("Имя листа \"") + MessageText::piece(name)
            + QStringLiteral("\" недопустимо в книге Excel: нужно от 1 до 31 знака без : \\ / ? * [ ].");
    return std::nullopt;
}

namespace {

// Width of a character in ems of its font, as a serif or sans font of an office suite has it:
// capitals and wide letters about 0.7, most small letters and digits 0.5, blanks and stops 0.3.
double emsOf(QChar c)
{
    static const QString narrow = QStringLiteral(" .,:;!|'\"()[]-/ilIjt1fr");
    static const QString wide = QStringLiteral("mwжшщыюМШЩЖЫЮ%@");
    if (narrow.contains(c))
        return 0.3;
    if (wide.contains(c) || c.isUpper())
        return 0.75;
    return 0.52;
}

double emsOf(QStringView s)
{
    double w = 0;
    for (const QChar c : s)
        w += emsOf(c);
    return w;
}

} // namespace

int wrappedLines(const QString &text, double lineEms)
{
    // The floor keeps at least one wide character's width per line, however narrow the column.
    const double cap = std::max(0.75, lineEms);
    const double blank = emsOf(QLatin1Char(' '));
    int lines = 0;
    // Each line break starts a paragraph that counts at least one line, so "a\nb" is two lines
    // even in a wide column; the max at the end keeps any text at one line or more.
    for (const QStringView paragraph : QStringTokenizer(text, u'\n')) {
        ++lines;
        double used = 0;
        for (const QStringView word : QStringTokenizer(paragraph, u' ', Qt::SkipEmptyParts)) {
            const double w = emsOf(word);
            // A blank counts only between words on the same line, and runs of spaces are skipped
            // as empty parts. With cap 10, words of 6 and 5 ems need 6 + 0.3 + 5 = 11.3, so the
            // second opens a new line: 2 lines.
            const double need = used == 0 ? w : used + blank + w;
            if (need <= cap) {
                used = need;
                continue;
            }
            if (used > 0) {
                ++lines; // the word starts a line of its own
                used = 0;
            }
            // A word wider than the column is broken where the line is full.
            for (const QChar c : word) {
                const double cw = emsOf(c);
                // The used > 0 test puts at least one character on each line, so a character wider
                // than cap still advances; what is left of the word stays in used for the next
                // word.
                if (used > 0 && used + cw > cap) {
                    ++lines;
                    used = 0;
                }
                used += cw;
            }
        }
    }
    return std::max(1, lines);
}

double lineEms(double width, double fontSize)
{
    // A column `width` characters wide is width * 7 + 5 pixels (the default font's digit is
    // 7 pixels wide); the cell keeps 3 pixels free on each side. An em of the font is its
    // size at 96 pixels to 72 points.
    const double pixels = width * 7 + 5 - 6;
    return pixels / (fontSize * 96.0 / 72.0);
}

double lineHeight(double fontSize)
{
    // The font's line with its spacing, rounded up to whole pixels (0.75 point) as spreadsheet
    // programs keep row heights: 15 for 11 points, 24 for 18.
    return std::ceil(fontSize * 1.3 / 0.75) * 0.75;
}

namespace {

uint8_t toLxw(HAlign a)
{
    switch (a) {
    case HAlign::Left:
        return LXW_ALIGN_LEFT;
    case HAlign::Center:
        return LXW_ALIGN_CENTER;
    case HAlign::Right:
        return LXW_ALIGN_RIGHT;
    case HAlign::General:
        break;
    }
    return LXW_ALIGN_NONE;
}

uint8_t toLxw(VAlign a)
{
    switch (a) {
    case VAlign::Top:
        return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center:
        return LXW_ALIGN_VERTICAL_CENTER;
    case VAlign::Bottom:
        break;
    }
    return LXW_ALIGN_VERTICAL_BOTTOM;
}

lxw_format *makeFormat(lxw_workbook *wb, const Style &s)
{
    lxw_format *f = workbook_add_format(wb);
    format_set_font_name(f, s.fontName.toUtf8().constData());
    format_set_font_size(f, s.fontSize);
    if (s.bold)
        format_set_bold(f);
    // The writer reads 0 as "no colour"; black has a code of its own.
    format_set_font_color(f, s.fontColor == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(s.fontColor));
    if (s.wrap)
        format_set_text_wrap(f);
    if (s.border)
        format_set_border(f, LXW_BORDER_THIN);
    if (s.textFormat)
        format_set_num_format_index(f, 49); // the built-in "@"
    if (s.hAlign != HAlign::General)
        format_set_align(f, toLxw(s.hAlign));
    format_set_align(f, toLxw(s.vAlign));
    return f;
}

// Heights of the rows autoFitRows asked for, from the texts, formats and column widths.
std::map<int, double> fittedHeights(int first, int last, const std::vector<Sheet::Columns> &columns,
                                    const std::vector<Sheet::Cell> &cells, const std::vector<Sheet::Range> &merges,
                                    const std::vector<Style> &styles)
{
    std::map<int, double> heights;
    if (last < first)
        return heights;
    constexpr double DefaultWidth = 8.43;
    std::vector<double> widths;
    for (const Sheet::Columns &c : columns) {
        // Columns that no Columns entry names keep DefaultWidth; a later entry overrides an
        // earlier one where they overlap.
        if (size_t(c.last) >= widths.size())
            widths.resize(size_t(c.last) + 1, DefaultWidth);
        for (int k = c.first; k <= c.last; ++k)
            widths[size_t(k)] = c.width;
    }
    const auto merged = [&](int row, int col) {
        for (const Sheet::Range &m : merges) {
            if (row >= m.firstRow && row <= m.lastRow && col >= m.firstCol && col <= m.lastCol)
                return true;
        }
        return false;
    };
    const Style plain;
    for (const Sheet::Cell &c : cells) {
        // A cell inside any merged range never raises its row's height.
        if (c.row < first || c.row > last || (!merges.empty() && merged(c.row, c.col)))
            continue;
        // A style index out of range is measured as a default Style.
        const Style &s = c.style >= 0 && size_t(c.style) < styles.size() ? styles[size_t(c.style)] : plain;
        const double width = size_t(c.col) < widths.size() ? widths[size_t(c.col)] : DefaultWidth;
        const int lines = s.wrap ? wrappedLines(c.text, lineEms(width, s.fontSize)) : 1;
        // The first use of a row inserts 0 and the tallest cell wins: a wrapped 11-point cell of 3
        // lines makes the row 45 points. Rows in range with no measured cell get no entry.
        double &h = heights[c.row];
        h = std::max(h, lines * lineHeight(s.fontSize));
    }
    return heights;
}

QString lxwText(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

Error Book::build(QByteArray *package) const
{
    for (const Sheet &s : m_sheets) {
        // All names are checked before the scratch folder or the writer exists, so a bad name
        // leaves nothing behind.
        if (Error e = checkSheetName(s.name()))
            return e;
    }
    // The writer works through files: a scratch folder of our own, gone with this call.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("Не удалось создать временную папку для книги Excel: ") + scratch.errorString();
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    // A non-const copy for the writer's tmpdir field; it lives until the end of the call, past
    // workbook_close.
    QByteArray tmpdir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        return QStringLiteral("Не удалось начать книгу Excel");

    std::vector<lxw_format *> formats;
    formats.reserve(m_styles.size());
    for (const Style &s : m_styles)
        formats.push_back(makeFormat(wb, s));
    // A negative or out-of-range index gives nullptr, which the writer takes as no format.
    auto format = [&](int style) { return style >= 0 && size_t(style) < formats.size() ? formats[size_t(style)] : nullptr; };

    // Only the first error is kept; the loops go on so the workbook is still closed and freed.
    lxw_error failed = LXW_NO_ERROR;
    for (const Sheet &s : m_sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name().toUtf8().constData());
        if (!ws) {
            // Closed before returning so the writer's memory is released; the half-built file goes
            // with the scratch folder.
            workbook_close(wb);
            return QStringLiteral("Не удалось добавить лист \"") + s.name() + QStringLiteral("\" в книгу Excel");
        }
        if (s.m_landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        if (s.m_a4)
            worksheet_set_paper(ws, 9);
        if (s.m_fitWide >= 0 && s.m_fitTall >= 0)
            worksheet_fit_to_pages(ws, uint16_t(s.m_fitWide), uint16_t(s.m_fitTall));
        if (s.m_repeatFirst >= 0) {
            const lxw_error e = worksheet_repeat_rows(ws, lxw_row_t(s.m_repeatFirst), lxw_row_t(s.m_repeatLast));
            failed = failed ? failed : e;
        }
        for (const Sheet::Columns &c : s.m_columns) {
            const lxw_error e = worksheet_set_column(ws, lxw_col_t(c.first), lxw_col_t(c.last), c.width, format(c.style));
            failed = failed ? failed : e;
        }
        const std::map<int, double> fitted =
            fittedHeights(s.m_fitFirst, s.m_fitLast, s.m_columns, s.m_cells, s.m_merges, m_styles);
        for (const auto &[row, height] : s.m_rowHeights) {
            // A row that the fitted range measured takes the fitted height; setRowHeight applies
            // only to rows the fit left out.
            if (fitted.count(row))
                continue;
            const lxw_error e = worksheet_set_row(ws, lxw_row_t(row), height, nullptr);
            failed = failed ? failed : e;
        }
        for (const auto &[row, height] : fitted) {
            const lxw_error e = worksheet_set_row(ws, lxw_row_t(row), height, nullptr);
            failed = failed ? failed : e;
        }
        for (const Sheet::Range &m : s.m_merges) {
            // The merged area keeps the text and format of its top left cell, written below.
            const lxw_error e = worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol),
                                                      lxw_row_t(m.lastRow), lxw_col_t(m.lastCol), "", format(m.style));
            failed = failed ? failed : e;
        }
        for (const Sheet::Cell &c : s.m_cells) {
            lxw_error e;
            // An empty text is written as a blank so its format, a border say, still shows.
            if (c.text.isEmpty())
                e = worksheet_write_blank(ws, lxw_row_t(c.row), lxw_col_t(c.col), format(c.style));
            else
                e = worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.text.toUtf8().constData(),
                                           format(c.style));
            // An empty cell without a format is simply not written; that is no failure.
            if (e != LXW_NO_ERROR && !(c.text.isEmpty() && !format(c.style)))
                failed = failed ? failed : e;
        }
    }
    // Closed whether or not a step failed, so the writer is freed; a build error is reported
    // before a close error.
    const lxw_error closed = workbook_close(wb);
    if (failed != LXW_NO_ERROR)
        return QStringLiteral("Ошибка при построении книги Excel: ") + lxwText(failed);
    if (closed != LXW_NO_ERROR)
        return QStringLiteral("Ошибка при записи книги Excel: ") + lxwText(closed);

    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось прочитать построенную книгу Excel: ") + f.errorString();
    *package = f.readAll();
    return std::nullopt;
}

} // namespace Xlsx
