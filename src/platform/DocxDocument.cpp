#include "DocxDocument.h"

#include "ZipPackage.h"

#include <cmath>

namespace Docx {
namespace {

// A4 in twentieths of a point, and the margins of a new document of the word processor.
constexpr int PageShort = 11906, PageLong = 16838;
constexpr int DefaultTop = 1134, DefaultBottom = 1134, DefaultLeft = 1701, DefaultRight = 850;

int twips(double points)
{
    return int(std::lround(points * 20));
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            // Characters XML cannot carry are dropped rather than breaking the document.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                out += c;
        }
    }
    return out;
}

// One paragraph of plain text; TABs become tab characters of the word processor.
QString paragraph(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("<w:p/>");
    QString out = QStringLiteral("<w:p><w:r>");
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("<w:tab/>");
        if (!parts[i].isEmpty())
            out += QStringLiteral("<w:t xml:space=\"preserve\">") + escaped(parts[i]) + QStringLiteral("</w:t>");
    }
    return out + QStringLiteral("</w:r></w:p>");
}

QString tableXml(const Table &t, int textWidth)
{
    // A table needs a cell at least; an empty grid gives no table.
    if (t.rows() == 0 || t.cols() == 0)
        return {};
    const QString line = QStringLiteral("w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"");
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>");
    for (const char *side : {"top", "left", "bottom", "right"}) {
        out += QStringLiteral("<w:") + QLatin1String(side)
            + (t.outsideBorders() ? QLatin1Char(' ') + line : QStringLiteral(" w:val=\"nil\"")) + QStringLiteral("/>");
    }
    for (const char *side : {"insideH", "insideV"}) {
        out += QStringLiteral("<w:") + QLatin1String(side)
            + (t.insideBorders() ? QLatin1Char(' ') + line : QStringLiteral(" w:val=\"nil\"")) + QStringLiteral("/>");
    }
    out += QStringLiteral("</w:tblBorders><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>");
    // A new table of the word processor divides the line evenly; preferred widths then win.
    const int even = t.cols() > 0 ? textWidth / t.cols() : textWidth;
    std::vector<QString> cellWidths;
    for (int c = 0; c < t.cols(); ++c) {
        const auto w = t.preferredWidth(c);
        out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w ? twips(*w) : even);
        cellWidths.push_back(w ? QStringLiteral("<w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(twips(*w))
                               : QStringLiteral("<w:tcW w:w=\"0\" w:type=\"auto\"/>"));
    }
    out += QStringLiteral("</w:tblGrid>");
    for (int r = 0; r < t.rows(); ++r) {
        out += QStringLiteral("<w:tr>");
        for (int c = 0; c < t.cols(); ++c)
            out += QStringLiteral("<w:tc><w:tcPr>") + cellWidths[size_t(c)] + QStringLiteral("</w:tcPr>")
                + paragraph(t.cell(r, c)) + QStringLiteral("</w:tc>");
        out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

const char *const Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char *const WordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

} // namespace

Table::Table(int rows, int cols)
    : m_rows(std::max(0, rows))
    , m_cols(std::max(0, cols))
    , m_widths(size_t(m_cols))
    , m_cells(size_t(m_rows) * size_t(m_cols))
{
}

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
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_pending += lines[i];
        if (i + 1 < lines.size()) {
            m_body.emplace_back(m_pending);
            m_pending.clear();
        }
    }
}

Table &Document::addTable(int rows, int cols)
{
    // A table stands after the paragraph being typed, which it ends.
    if (!m_pending.isEmpty()) {
        m_body.emplace_back(m_pending);
        m_pending.clear();
    }
    m_body.emplace_back(Table(rows, cols));
    return std::get<Table>(m_body.back());
}

Error Document::build(QByteArray *package) const
{
    const int width = m_landscape ? PageLong : PageShort;
    const int height = m_landscape ? PageShort : PageLong;
    const int left = m_left ? twips(*m_left) : DefaultLeft;
    const int right = m_right ? twips(*m_right) : DefaultRight;
    const int top = m_top ? twips(*m_top) : DefaultTop;
    const int textWidth = std::max(0, width - left - right);

    QString body;
    for (const auto &part : m_body) {
        if (const QString *p = std::get_if<QString>(&part))
            body += paragraph(*p);
        else
            body += tableXml(std::get<Table>(part), textWidth);
    }
    // The body ends with a paragraph, also after a table: the one being typed, perhaps empty.
    body += paragraph(m_pending);
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"%3/>"
                           "<w:pgMar w:top=\"%4\" w:right=\"%5\" w:bottom=\"%6\" w:left=\"%7\" w:header=\"708\" "
                           "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>")
                .arg(width)
                .arg(height)
                .arg(m_landscape ? QStringLiteral(" w:orient=\"landscape\"") : QString())
                .arg(top)
                .arg(right)
                .arg(DefaultBottom)
                .arg(left);

    const QByteArray document = QByteArray(Xml) + "<w:document xmlns:w=\"" + WordNs + "\"><w:body>" + utf8(body)
        + "</w:body></w:document>";

    QString defaults;
    if (!m_fontName.isEmpty()) {
        const QString font = escaped(m_fontName);
        const int halfPoints = int(std::lround(m_fontSize * 2));
        defaults = QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" "
                                  "w:eastAsia=\"%1\" w:cs=\"%1\"/><w:sz w:val=\"%2\"/><w:szCs w:val=\"%2\"/>"
                                  "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" "
                                  "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>")
                       .arg(font)
                       .arg(halfPoints);
    }
    const QByteArray styles = QByteArray(Xml) + "<w:styles xmlns:w=\"" + WordNs + "\">" + utf8(defaults)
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
                             package);
}

} // namespace Docx
