/*
 * Turns the paragraphs and tables collected in a Document into the XML parts of a .docx package
 * and zips them. typeText and setTabStops fill the pending paragraph, endParagraph moves it into
 * m_body, and addTable ends a non-empty pending paragraph before appending a Table. build writes
 * document.xml in one pass through XmlOut, whose buffer is presized by estimatedSize, then adds
 * the styles part carrying the font, the content types and two relationship parts, and hands all
 * five to ZipPackage::build. Progress runs from 0 to 500 of 1000 over table rows through
 * RowProgress, then from 500 to 1000 while packing.
 */
#include "DocxDocument.h"

#include "XmlChars.h"
#include "ZipPackage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Docx {
namespace {

// A4 in twentieths of a point, and the margins of a new document of the word processor.
constexpr int PageShort = 11906, PageLong = 16838;
constexpr int DefaultTop = 1134, DefaultBottom = 1134, DefaultLeft = 1701, DefaultRight = 850;

// Points to twentieths of a point, rounded to the nearest: 12.5 points gives 250.
int twips(double points)
{
    return int(std::lround(points * 20));
}

// The document's XML, written once from start to end into one UTF-8 buffer that grows by
// doubling; the bytes are copied in directly (appending to the array piece by piece costs more
// than the copying itself).
class XmlOut
{
public:
    // At least 256 bytes are reserved even for a tiny or zero estimate, so the first puts rarely
    // need to grow the buffer.
    explicit XmlOut(QByteArray &out, qsizetype expected = 256)
        : m_out(out)
    {
        m_out.resize(std::max<qsizetype>(expected, 256));
        m_at = m_out.data();
        m_end = m_at + m_out.size();
    }
    // The buffer ends where the writing did.
    void finish() { m_out.truncate(m_at - m_out.constData()); }

    XmlOut &operator<<(const char *markup)
    {
        put(markup, qsizetype(std::strlen(markup)));
        return *this;
    }
    XmlOut &operator<<(const QByteArray &markup)
    {
        put(markup.constData(), markup.size());
        return *this;
    }
    XmlOut &operator<<(int number)
    {
        char digits[16];
        // Sixteen bytes hold any int in decimal: at most eleven characters with the sign, plus the
        // terminating null.
        const int n = std::snprintf(digits, sizeof digits, "%d", number);
        put(digits, n);
        return *this;
    }

    // Text as element content or attribute value: markup characters escaped; characters XML
    // cannot carry are dropped rather than breaking the document.
    void text(QStringView text)
    {
        const char16_t *p = text.utf16();
        const char16_t *end = p + text.size();
        while (p < end) {
            const char16_t c = *p;
            // ASCII goes out as itself unless it is markup, a line end or a character XML cannot
            // carry; every other branch encodes UTF-16 to UTF-8 by hand.
            if (c < 0x80) {
                switch (c) {
                case '&':
                    put("&amp;", 5);
                    break;
                case '<':
                    put("&lt;", 4);
                    break;
                case '>':
                    put("&gt;", 4);
                    break;
                case '"':
                    put("&quot;", 6);
                    break;
                default:
                    // Line ends are paragraphs of their own, made by typeText().
                    if (XmlChars::carried(c) && c != '\n' && c != '\r') {
                        const char one = char(c);
                        put(&one, 1);
                    }
                }
                ++p;
            } else if (c < 0x800) {
                // Two-byte UTF-8: U+0416 gives 0xD0 0x96 (0x416 >> 6 is 0x10, 0x416 & 0x3F is
                // 0x16).
                const char two[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
                put(two, 2);
                ++p;
            } else if (!QChar::isSurrogate(c)) {
                if (!XmlChars::carried(c)) {
                    ++p;
                    continue;
                }
                const char three[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
                put(three, 3);
                ++p;
            } else {
                // A pair is one character; a half alone is none and is dropped.
                const qsizetype n = QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]) ? 2 : 1;
                if (n == 2)
                    *this << QStringView(p, n).toUtf8();
                p += n;
            }
        }
    }

private:
    void put(const char *bytes, qsizetype n)
    {
        // Grows to double the size, or to exactly what is needed if that is more: 256 bytes with
        // 250 used and 10 to add becomes 512. m_at and m_end are re-derived because the resize may
        // move the data.
        if (m_end - m_at < n) {
            const qsizetype used = m_at - m_out.constData();
            m_out.resize(std::max(2 * m_out.size(), used + n));
            m_at = m_out.data() + used;
            m_end = m_out.data() + m_out.size();
        }
        std::memcpy(m_at, bytes, size_t(n));
        m_at += n;
    }

    QByteArray &m_out;
    char *m_at;
    char *m_end;
};

// One paragraph of plain text; TABs become tab characters of the word processor.
void paragraph(XmlOut &out, QStringView text, const std::vector<int> &tabStops = {})
{
    // A paragraph with neither text nor stops is written self-closing; stops without text still
    // get a properties block.
    if (text.isEmpty() && tabStops.empty()) {
        out << "<w:p/>";
        return;
    }
    out << "<w:p>";
    if (!tabStops.empty()) {
        out << "<w:pPr><w:tabs>";
        for (const int at : tabStops)
            out << "<w:tab w:val=\"left\" w:pos=\"" << at << "\"/>";
        out << "</w:tabs></w:pPr>";
    }
    if (text.isEmpty()) {
        out << "</w:p>";
        return;
    }
    out << "<w:r>";
    bool first = true;
    // Each TAB becomes a tab element between parts and empty parts write nothing: "a\t\tb" gives
    // a, tab, tab, b, and "\tx" gives tab, x.
    for (const QStringView part : text.tokenize(u'\t')) {
        if (!first)
            out << "<w:tab/>";
        first = false;
        if (!part.isEmpty()) {
            out << "<w:t xml:space=\"preserve\">";
            out.text(part);
            out << "</w:t>";
        }
    }
    out << "</w:r></w:p>";
}

// Rows written so far of all the document's rows, told as the first half of the build.
struct RowProgress
{
    const Progress &progress;
    qint64 total = 0;
    qint64 done = 0;
    // total is above zero whenever this runs, since it counts every row of every table. With 1024
    // rows the 256th row reports 125 of 1000.
    void row()
    {
        // Every 256th row: a report may paint the window.
        if (progress && (++done & 0xff) == 0)
            report(progress, int(done * 500 / total), 1000);
    }
};

// Column widths worked through: on A4 portrait with default margins the text width is 9355. With
// three columns of preferred 100 pt, none and 50 pt, wanted is 2000, 3118 and 1000, summing to
// 6118. The first two scale to 3058 and 4768, and the last takes 9355 - 7826 = 1529.
void table(XmlOut &out, const Table &t, int textWidth, RowProgress &rows)
{
    // A table needs a cell at least; an empty grid gives no table.
    if (t.rows() == 0 || t.cols() == 0)
        return;
    const char *const line = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"";
    // A new table of the word processor divides the line evenly; preferred widths then win, and
    // the whole is fitted to the text width with the proportions kept.
    const int even = textWidth / t.cols();
    std::vector<double> wanted;
    double sum = 0;
    for (int c = 0; c < t.cols(); ++c) {
        const auto w = t.preferredWidth(c);
        // Negative preferred widths count as zero; if every wanted width is zero, sum stays 0 and
        // each column but the last gets the even share.
        wanted.push_back(w ? std::max(0.0, *w * 20) : double(even));
        sum += wanted.back();
    }
    std::vector<int> widths;
    int given = 0;
    for (int c = 0; c < t.cols(); ++c) {
        // The last column takes what rounding left over, so the columns add up to the text width.
        const int w = c + 1 < t.cols() ? int(std::lround(sum > 0 ? wanted[size_t(c)] * textWidth / sum : even))
                                       : std::max(0, textWidth - given);
        widths.push_back(w);
        given += w;
    }
    out << "<w:tbl><w:tblPr><w:tblW w:w=\"" << textWidth << "\" w:type=\"dxa\"/><w:tblBorders>";
    for (const char *side : {"top", "left", "bottom", "right"})
        out << "<w:" << side << (t.outsideBorders() ? " " : "") << (t.outsideBorders() ? line : " w:val=\"nil\"") << "/>";
    for (const char *side : {"insideH", "insideV"})
        out << "<w:" << side << (t.insideBorders() ? " " : "") << (t.insideBorders() ? line : " w:val=\"nil\"") << "/>";
    // Fixed layout keeps the computed widths instead of letting the word processor resize columns
    // to their content.
    out << "</w:tblBorders><w:tblLayout w:type=\"fixed\"/>";
    if (const auto margins = t.cellMargins()) {
        const QByteArray twips = QByteArray::number(std::lround(*margins * 20));
        out << "<w:tblCellMar><w:left w:w=\"" << twips << "\" w:type=\"dxa\"/><w:right w:w=\"" << twips
            << "\" w:type=\"dxa\"/></w:tblCellMar>";
    }
    out << "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    // Each column's cell opening, with its width, is built once here and reused for every row.
    std::vector<QByteArray> cellStarts;
    for (int c = 0; c < t.cols(); ++c) {
        out << "<w:gridCol w:w=\"" << widths[size_t(c)] << "\"/>";
        cellStarts.push_back("<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(widths[size_t(c)])
                             + "\" w:type=\"dxa\"/></w:tcPr>");
    }
    out << "</w:tblGrid>";
    for (int r = 0; r < t.rows(); ++r) {
        // Rows with index below headerRows are marked as header rows; with zero, no row is.
        out << (r < t.headerRows() ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>");
        for (int c = 0; c < t.cols(); ++c) {
            out << cellStarts[size_t(c)];
            // A cell holds one paragraph without tab stops; its line breaks are dropped by
            // XmlOut::text, so a cell's text runs on one line.
            paragraph(out, t.cell(r, c));
            out << "</w:tc>";
        }
        out << "</w:tr>";
        rows.row();
    }
    out << "</w:tbl>";
}

const char *const Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char *const WordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

} // namespace

// Negative counts become zero; cells are stored row by row, so cell (r, c) sits at r * cols + c.
Table::Table(int rows, int cols)
    : m_rows(std::max(0, rows))
    , m_cols(std::max(0, cols))
    , m_widths(size_t(m_cols))
    , m_cells(size_t(m_rows) * size_t(m_cols))
{
}

// A column outside the table is ignored, as is a cell outside it in setCell.
void Table::setPreferredWidth(int col, double points)
{
    if (col >= 0 && col < m_cols)
        m_widths[size_t(col)] = points;
}

void Table::setBorders(bool inside, bool outside)
{
    m_inside = inside;
    m_outside = outside;
}

void Table::setCell(int row, int col, const QString &text)
{
    if (row >= 0 && row < m_rows && col >= 0 && col < m_cols)
        m_cells[size_t(row) * size_t(m_cols) + size_t(col)] = text;
}

void Document::setFont(const QString &name, double points)
{
    m_fontName = name;
    m_fontSize = points;
}

void Document::typeText(const QString &text)
{
    QString normal = text;
    // CR LF is folded first so it makes one break, not two; a lone CR then counts as a break too.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    // Every line but the last ends a paragraph: "a\nb" ends a paragraph with "a" and leaves "b"
    // pending, while text ending in a break leaves an empty pending paragraph.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_pending.text += lines[i];
        if (i + 1 < lines.size())
            endParagraph();
    }
}

void Document::endParagraph()
{
    // The pending paragraph is copied, tab stops included; only its text is cleared afterwards.
    m_body.emplace_back(m_pending);
    // The next paragraph keeps the stops, as a new paragraph of the word processor does.
    m_pending.text.clear();
}

void Document::setTabStops(const std::vector<double> &points)
{
    m_pending.tabStops.clear();
    for (const double p : points)
        m_pending.tabStops.push_back(twips(p));
    // Stops are compared in twips, so 36 and 36.02 points both become 720 and only one stop is
    // kept.
    std::sort(m_pending.tabStops.begin(), m_pending.tabStops.end());
    m_pending.tabStops.erase(std::unique(m_pending.tabStops.begin(), m_pending.tabStops.end()), m_pending.tabStops.end());
}

double Document::textWidth() const
{
    const int width = m_landscape ? PageLong : PageShort;
    const int left = m_left ? twips(*m_left) : DefaultLeft;
    const int right = m_right ? twips(*m_right) : DefaultRight;
    // Default portrait A4 gives (11906 - 1701 - 850) / 20 = 467.75 points; margins wider than the
    // page give 0.
    return std::max(0, width - left - right) / 20.0;
}

Table &Document::addTable(int rows, int cols)
{
    // A table stands after the paragraph being typed, which it ends.
    if (!m_pending.text.isEmpty())
        endParagraph();
    m_body.emplace_back(Table(rows, cols));
    // The reference points into m_body and is invalidated by the next endParagraph or addTable,
    // which may reallocate the vector.
    return std::get<Table>(m_body.back());
}

qsizetype Document::estimatedSize() const
{
    // About 110 bytes of markup a cell and two bytes a character of Cyrillic text.
    qsizetype size = 4096;
    for (const auto &part : m_body) {
        if (const Table *t = std::get_if<Table>(&part)) {
            for (int r = 0; r < t->rows(); ++r) {
                for (int c = 0; c < t->cols(); ++c)
                    size += 110 + 2 * t->cell(r, c).size();
            }
        } else {
            const Paragraph &p = std::get<Paragraph>(part);
            size += 64 + 2 * p.text.size() + 40 * qsizetype(p.tabStops.size());
        }
    }
    return size;
}

Error Document::build(QByteArray *package, const Progress &progress) const
{
    RowProgress rows{progress};
    // The total of table rows is counted before writing so RowProgress can scale its reports.
    for (const auto &part : m_body) {
        if (const Table *t = std::get_if<Table>(&part))
            rows.total += t->rows();
    }
    report(progress, 0, 1000);
    const int width = m_landscape ? PageLong : PageShort;
    const int height = m_landscape ? PageShort : PageLong;
    const int left = m_left ? twips(*m_left) : DefaultLeft;
    const int right = m_right ? twips(*m_right) : DefaultRight;
    // The bottom margin is always the default; only top, left and right can be set.
    const int top = m_top ? twips(*m_top) : DefaultTop;
    const int lineWidth = std::max(0, width - left - right);

    QByteArray document;
    XmlOut out(document, estimatedSize());
    out << Xml << "<w:document xmlns:w=\"" << WordNs << "\"><w:body>";
    for (const auto &part : m_body) {
        if (const Paragraph *p = std::get_if<Paragraph>(&part))
            paragraph(out, p->text, p->tabStops);
        else
            table(out, std::get<Table>(part), lineWidth, rows);
    }
    // The body ends with a paragraph, also after a table: the one being typed, perhaps empty.
    paragraph(out, m_pending.text, m_pending.tabStops);
    out << "<w:sectPr><w:pgSz w:w=\"" << width << "\" w:h=\"" << height << "\""
        << (m_landscape ? " w:orient=\"landscape\"" : "") << "/><w:pgMar w:top=\"" << top << "\" w:right=\"" << right
        << "\" w:bottom=\"" << DefaultBottom << "\" w:left=\"" << left
        << "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    // Must run before document is used, or the unused tail of the presized buffer would stay in
    // the part.
    out.finish();

    QString defaults;
    if (!m_fontName.isEmpty()) {
        QByteArray fontBytes;
        // The font name passes through XmlOut so quotes and ampersands in it are escaped before it
        // goes into the attributes.
        XmlOut fontOut(fontBytes);
        fontOut.text(m_fontName);
        fontOut.finish();
        const QString font = QString::fromUtf8(fontBytes);
        // Sizes are written in half-points: 12 points gives 24, used for both the normal and the
        // complex-script size.
        const int halfPoints = int(std::lround(m_fontSize * 2));
        defaults = QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" "
                                  "w:eastAsia=\"%1\" w:cs=\"%1\"/><w:sz w:val=\"%2\"/><w:szCs w:val=\"%2\"/>"
                                  "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" "
                                  "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>")
                       .arg(font)
                       .arg(halfPoints);
    }
    // The docDefaults block appears only when a font was set; the Normal and TableNormal styles
    // are always written.
    const QByteArray styles = QByteArray(Xml) + "<w:styles xmlns:w=\"" + WordNs + "\">" + defaults.toUtf8()
        + "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
          "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
          "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
          "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" "
          "w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style></w:styles>";

    const QByteArray contentTypes = QByteArray(Xml)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "<Override PartName=\"/word/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
          "</Types>";
    // The root relationship points at word/document.xml; the next one links the document to
    // styles.xml.
    const QByteArray rels = QByteArray(Xml)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>";
    const QByteArray documentRels = QByteArray(Xml)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>";

    return ZipPackage::build({{QStringLiteral("[Content_Types].xml"), contentTypes},
                              {QStringLiteral("_rels/.rels"), rels},
                              {QStringLiteral("word/document.xml"), document},
                              {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
                              {QStringLiteral("word/styles.xml"), styles}},
                             package,
                             progress ? Progress([&progress](int done, int total) {
                                 // Packing fills the second half: 3 of 5 files gives 500 + 300 =
                                 // 800, and max(total, 1) keeps an empty total from dividing by
                                 // zero.
                                 return report(progress, 500 + done * 500 / std::max(total, 1), 1000);
                             })
                                      : Progress());
}

} // namespace Docx
