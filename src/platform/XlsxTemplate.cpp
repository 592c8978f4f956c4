/*
 * Writes texts into cells of a template workbook's first worksheet and returns the package
 * rebuilt. fillFromTemplate reads the zip entries, and firstSheetPath follows the workbook part's
 * first sheet element, through its relation id, to the worksheet part, which pugixml then parses.
 * For each given cell, rowNode and cellNode find or insert the row and cell elements in ascending
 * order, and setInlineText swaps the cell's content for an inline string. New elements take the
 * namespace prefix of the part's root element. Only the worksheet entry is replaced; all other
 * entries are packed again as they were read.
 */
#include "XlsxTemplate.h"

#include "XmlChars.h"
#include "ZipPackage.h"

#include <pugixml.hpp>

#include <sstream>

namespace Xlsx {
namespace {

// Bijective base 26, with no zero digit: each step takes (c - 1) % 26 as the next letter leftwards
// and divides c - 1 by 26. Column 28 gives 27 % 26 = 1, so 'B', then c = 1, which gives 'A', for
// "AB". Columns below 1 give an empty string.
QString columnLetters(int col)
{
    QString letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

// Row and column (from 1) of an "A1" address; {0, 0} when it is none.
std::pair<int, int> parseAddress(const char *ref)
{
    // Letters are read the same bijective way, so "AB12" gives column 1 * 26 + 2 = 28 and row 12;
    // lower-case letters, a "$" or anything after the digits give {0, 0}.
    int col = 0;
    const char *p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p)
        col = col * 26 + (*p - 'A' + 1);
    int row = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        row = row * 10 + (*p - '0');
    if (*p || !row || !col)
        return {0, 0};
    return {row, col};
}

bool parse(pugi::xml_document &doc, const QByteArray &data)
{
    // parse_declaration keeps the part's declaration as a node so serialise writes it back.
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so a
    // cell holding just spaces survives.
    return bool(doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single));
}

QByteArray serialise(const pugi::xml_document &doc)
{
    std::ostringstream out;
    // The part's own declaration was kept by the parser.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Local name of an element, without its namespace prefix.
std::string_view localName(const pugi::xml_node &n)
{
    // "x:row" gives "row"; a name without a colon is returned whole.
    std::string_view name = n.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node &parent, std::string_view local)
{
    // A null parent yields no children, so nested calls such as child(child(...)) return a null
    // node when any level is missing.
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && localName(n) == local)
            return n;
    }
    return {};
}

// Path of the first worksheet inside the package, from the workbook part and its relations.
QString firstSheetPath(const std::vector<ZipPackage::Entry> &entries)
{
    auto find = [&](const QString &name) -> const QByteArray * {
        for (const auto &e : entries) {
            if (e.name == name)
                return &e.data;
        }
        return nullptr;
    };
    const QByteArray *book = find(QStringLiteral("xl/workbook.xml"));
    const QByteArray *rels = find(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!book || !rels)
        return {};
    pugi::xml_document bookDoc, relsDoc;
    if (!parse(bookDoc, *book) || !parse(relsDoc, *rels))
        return {};
    const pugi::xml_node sheet = child(child(bookDoc.document_element(), "sheets"), "sheet");
    if (!sheet)
        return {};
    std::string id;
    // The relation id is matched by any attribute whose name ends in ":id", because the prefix
    // bound to the relationships namespace can differ; the last such attribute wins.
    for (const pugi::xml_attribute a : sheet.attributes()) {
        const std::string_view n = a.name();
        if (n == "r:id" || (n.size() > 3 && n.substr(n.size() - 3) == ":id"))
            id = a.value();
    }
    for (pugi::xml_node r = relsDoc.document_element().first_child(); r; r = r.next_sibling()) {
        if (id == r.attribute("Id").value()) {
            const QString target = QString::fromUtf8(r.attribute("Target").value());
            // A Target beginning with "/" is from the package root, otherwise relative to xl/:
            // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return {};
}

// Rows stay in ascending "r" order: the scan stops at the first row numbered higher and the new
// row goes before it, or at the end. With rows 2 and 5, asking for 3 inserts r="3" before 5. A row
// without "r" reads as 0 and is passed over.
pugi::xml_node rowNode(pugi::xml_node sheetData, int row, const char *rowTag)
{
    pugi::xml_node before;
    for (pugi::xml_node r = sheetData.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || localName(r) != "row")
            continue;
        const int n = r.attribute("r").as_int();
        if (n == row)
            return r;
        if (n > row) {
            before = r;
            break;
        }
    }
    pugi::xml_node r = before ? sheetData.insert_child_before(rowTag, before) : sheetData.append_child(rowTag);
    r.append_attribute("r").set_value(row);
    return r;
}

// Same ordering within a row, by the column parsed from each cell's address; a cell whose address
// does not parse counts as column 0.
pugi::xml_node cellNode(pugi::xml_node rowNode, int row, int col, const char *cellTag)
{
    pugi::xml_node before;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || localName(c) != "c")
            continue;
        const auto [r, k] = parseAddress(c.attribute("r").value());
        if (k == col)
            return c;
        if (k > col) {
            before = c;
            break;
        }
    }
    pugi::xml_node c = before ? rowNode.insert_child_before(cellTag, before) : rowNode.append_child(cellTag);
    c.append_attribute("r").set_value(cellAddress(row, col).toUtf8().constData());
    return c;
}

// The tag of an element named like `local` in the prefix the part uses ("c" or "x:c").
std::string tagLike(const pugi::xml_node &sample, const char *local)
{
    // The root's prefix is taken for every new element: root "x:worksheet" with "row" gives
    // "x:row".
    std::string_view name = sample.name();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return local;
    return std::string(name.substr(0, colon + 1)) + local;
}

void setInlineText(pugi::xml_node cell, const QString &text, const std::string &isTag, const std::string &tTag)
{
    // The template's value, formula or shared string goes; the style attribute stays.
    while (pugi::xml_node n = cell.first_child())
        cell.remove_child(n);
    // Removing first keeps a single "t" attribute, since appending alone would add a second one
    // when the template cell already had a type.
    cell.remove_attribute("t");
    cell.append_attribute("t").set_value("inlineStr");
    pugi::xml_node t = cell.append_child(isTag.c_str()).append_child(tTag.c_str());
    // preserve keeps leading and trailing spaces and line breaks as written.
    t.append_attribute("xml:space").set_value("preserve");
    // The writer would put a control character in as a reference that no reader accepts.
    t.text().set(XmlChars::carriedOnly(text).toUtf8().constData());
}

} // namespace

QString cellAddress(int row, int col)
{
    // Row 3, column 28 gives "AB3".
    return columnLetters(col) + QString::number(row);
}

Error fillFromTemplate(const QByteArray &templateBook, const std::vector<CellText> &cells, QByteArray *book)
{
    std::vector<ZipPackage::Entry> entries;
    if (Error e = ZipPackage::read(templateBook, &entries))
        return e;
    const QString sheetPath = firstSheetPath(entries);
    auto sheet = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.name == sheetPath; });
    if (sheetPath.isEmpty() || sheet == entries.end())
        return QStringLiteral("В шаблоне нет первого листа книги");

    pugi::xml_document doc;
    if (!parse(doc, sheet->data))
        return QStringLiteral("Первый лист шаблона не читается");
    const pugi::xml_node root = doc.document_element();
    pugi::xml_node data = child(root, "sheetData");
    if (!data)
        return QStringLiteral("Первый лист шаблона не читается");
    const std::string rowTag = tagLike(root, "row"), cellTag = tagLike(root, "c"), isTag = tagLike(root, "is"),
                      tTag = tagLike(root, "t");
    // Cells are written in the order given; a cell given twice ends with the later text, because
    // cellNode finds the element made the first time.
    for (const CellText &c : cells) {
        // Addresses below 1 have no place in the sheet and are skipped silently.
        if (c.row < 1 || c.col < 1)
            continue;
        pugi::xml_node r = rowNode(data, c.row, rowTag.c_str());
        r.remove_attribute("spans"); // a hint of the row's cells, no longer true
        setInlineText(cellNode(r, c.row, c.col, cellTag.c_str()), c.text, isTag, tTag);
    }
    // The sheet iterator points into entries, so the new part lands in the same entry that is
    // packed below.
    sheet->data = serialise(doc);
    return ZipPackage::build(entries, book);
}

} // namespace Xlsx
