/*
 * Reads an Office Open XML zip package into plain view structs that tests can compare. readXlsx
 * collects shared strings and cell styles. For each sheet it collects page setup, print titles,
 * column widths, merges, custom row heights, cell style indices and cell values. readDocx walks
 * the body in order for paragraphs with their tab stops, tables with borders, widths and cell
 * text, and page size and margins, then reads the default font. strictXmlFault parses every .xml
 * and .rels part with QXmlStreamReader and returns the first error text. Each reader returns its
 * view with ok left false whenever a required part is missing or cannot be parsed.
 */
#include "OfficeFiles.h"

#include "ZipPackage.h"

#include <QXmlStreamReader>

#include <pugixml.hpp>

namespace {

using Parts = std::vector<ZipPackage::Entry>;

// Linear search by exact part name. The pointer refers into parts and is valid only while parts
// lives; nullptr means the part is absent, which load treats as failure.
const QByteArray *part(const Parts &parts, const QString &name)
{
    for (const auto &e : parts) {
        if (e.name == name)
            return &e.data;
    }
    return nullptr;
}

// parse_ws_pcdata keeps text nodes made only of whitespace, so a <t> that holds only spaces still
// yields those spaces.
bool load(pugi::xml_document &doc, const QByteArray *data)
{
    return data && doc.load_buffer(data->constData(), size_t(data->size()), pugi::parse_default | pugi::parse_ws_pcdata);
}

// pugixml gives "" for a missing attribute or child value, so absent data becomes an empty
// QString.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Text of a string item: <t> directly or the runs <r><t>.
QString itemText(const pugi::xml_node &si)
{
    QString out;
    for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
        if (QByteArrayView(n.name()) == "t")
            out += str(n.child_value());
        else if (QByteArrayView(n.name()) == "r")
            out += str(n.child("t").child_value());
    }
    return out;
}

} // namespace

XlsxView readXlsx(const QByteArray &bytes)
{
    XlsxView view;
    Parts parts;
    // ZipPackage::read reports failure with a true result; the view is then returned with ok
    // false.
    if (ZipPackage::read(bytes, &parts))
        return view;

    QStringList shared;
    // Shared strings are optional. Without them, every type-s cell reads as empty, because any
    // index is out of range.
    pugi::xml_document sst;
    if (load(sst, part(parts, QStringLiteral("xl/sharedStrings.xml")))) {
        for (pugi::xml_node si : sst.document_element().children("si"))
            shared.append(itemText(si));
    }

    pugi::xml_document styles;
    if (load(styles, part(parts, QStringLiteral("xl/styles.xml")))) {
        const pugi::xml_node ss = styles.document_element();
        std::vector<pugi::xml_node> fonts, borders;
        for (pugi::xml_node f : ss.child("fonts").children("font"))
            fonts.push_back(f);
        for (pugi::xml_node b : ss.child("borders").children("border"))
            borders.push_back(b);
        // One XlsxStyleView is pushed per xf in document order, so a cell's style index s selects
        // view.styles[s].
        for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
            XlsxStyleView s;
            // A fontId outside the font list leaves the font fields at their defaults.
            const size_t fi = xf.attribute("fontId").as_uint();
            if (fi < fonts.size()) {
                s.fontName = str(fonts[fi].child("name").attribute("val").value());
                s.fontSize = fonts[fi].child("sz").attribute("val").as_double();
                s.bold = bool(fonts[fi].child("b"));
            }
            const size_t bi = xf.attribute("borderId").as_uint();
            // A border is recorded only when the left edge is thin; the other edges are not read.
            s.border = bi < borders.size() && QByteArrayView(borders[bi].child("left").attribute("style").value()) == "thin";
            // textFormat is set only for number format id 49.
            s.textFormat = xf.attribute("numFmtId").as_int() == 49;
            const pugi::xml_node al = xf.child("alignment");
            s.wrap = al.attribute("wrapText").as_bool();
            s.hAlign = str(al.attribute("horizontal").value());
            s.vAlign = str(al.attribute("vertical").value());
            view.styles.push_back(s);
        }
    }

    pugi::xml_document book, rels;
    if (!load(book, part(parts, QStringLiteral("xl/workbook.xml")))
        || !load(rels, part(parts, QStringLiteral("xl/_rels/workbook.xml.rels"))))
        return view;
    for (pugi::xml_node sheet : book.document_element().child("sheets").children("sheet")) {
        XlsxSheetView sv;
        sv.name = str(sheet.attribute("name").value());
        // The sheet's relationship id is matched against every Relationship, and the last match
        // wins.
        const QByteArray id = sheet.attribute("r:id").value();
        QString target;
        for (pugi::xml_node r : rels.document_element().children("Relationship")) {
            if (id == r.attribute("Id").value())
                target = str(r.attribute("Target").value());
        }
        // An absolute target "/xl/worksheets/a.xml" loses its slash, and a relative
        // "worksheets/a.xml" becomes "xl/worksheets/a.xml".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        pugi::xml_document ws;
        // A sheet whose part is missing ends reading, returning the sheets gathered so far with ok
        // false.
        if (!load(ws, part(parts, target)))
            return view;
        const pugi::xml_node root = ws.document_element();
        const pugi::xml_node setup = root.child("pageSetup");
        sv.landscape = QByteArrayView(setup.attribute("orientation").value()) == "landscape";
        sv.paperSize = setup.attribute("paperSize").as_int();
        // Both fit values default to 1 when the attribute is absent.
        sv.fitToWidth = setup.attribute("fitToWidth").as_int(1);
        sv.fitToHeight = setup.attribute("fitToHeight").as_int(1);
        sv.fitToPage = root.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool();
        // A defined name's localSheetId is a position in the sheets list, which equals the number
        // of sheets already pushed.
        const int sheetIndex = int(view.sheets.size());
        for (pugi::xml_node n : book.document_element().child("definedNames").children("definedName")) {
            if (QByteArrayView(n.attribute("name").value()) == "_xlnm.Print_Titles"
                && n.attribute("localSheetId").as_int(-1) == sheetIndex)
                sv.printTitles = str(n.child_value());
        }
        for (pugi::xml_node c : root.child("cols").children("col")) {
            // A <col min="2" max="4" width="12"> sets widths 2, 3 and 4 to 12.
            for (int k = c.attribute("min").as_int(); k <= c.attribute("max").as_int(); ++k)
                sv.columnWidths[k] = c.attribute("width").as_double();
        }
        for (pugi::xml_node m : root.child("mergeCells").children("mergeCell"))
            sv.merges.append(str(m.attribute("ref").value()));
        for (pugi::xml_node row : root.child("sheetData").children("row")) {
            // Heights are kept only for rows marked customHeight, keyed by row number.
            if (row.attribute("customHeight").as_bool())
                sv.rowHeights[row.attribute("r").as_int()] = row.attribute("ht").as_double();
            for (pugi::xml_node c : row.children("c")) {
                const QString ref = str(c.attribute("r").value());
                // Every cell records its style index, 0 when s is absent, even when it has no
                // value.
                sv.cellStyles[ref] = c.attribute("s").as_int();
                const QByteArrayView t = c.attribute("t").value();
                if (t == "s") {
                    const int i = c.child("v").text().as_int();
                    sv.cells[ref] = i < shared.size() ? shared[i] : QString();
                } else if (t == "inlineStr") {
                    sv.cells[ref] = itemText(c.child("is"));
                } else if (c.child("v")) {
                    sv.cells[ref] = str(c.child("v").child_value());
                }
            }
        }
        view.sheets.push_back(sv);
    }
    view.ok = true;
    return view;
}

namespace {

// Joins the text of each run, turning each <w:tab> into a tab character. When textTabs is given,
// it adds the tab characters found inside <w:t> text, which do not include <w:tab> elements.
QString paragraphText(const pugi::xml_node &p, int *textTabs = nullptr)
{
    QString out;
    for (pugi::xml_node r : p.children("w:r")) {
        for (pugi::xml_node n = r.first_child(); n; n = n.next_sibling()) {
            if (QByteArrayView(n.name()) == "w:t") {
                const QString text = str(n.child_value());
                if (textTabs)
                    *textTabs += int(text.count(QLatin1Char('\t')));
                out += text;
            } else if (QByteArrayView(n.name()) == "w:tab") {
                out += QLatin1Char('\t');
            }
        }
    }
    return out;
}

// A missing node or attribute reads as "", so it counts as not single.
bool single(const pugi::xml_node &n)
{
    return QByteArrayView(n.attribute("w:val").value()) == "single";
}

} // namespace

DocxView readDocx(const QByteArray &bytes)
{
    DocxView view;
    Parts parts;
    if (ZipPackage::read(bytes, &parts))
        return view;
    pugi::xml_document doc, styles;
    // document.xml must parse, and the content types and package relationships parts must exist;
    // otherwise ok stays false.
    if (!load(doc, part(parts, QStringLiteral("word/document.xml"))) || !part(parts, QStringLiteral("[Content_Types].xml"))
        || !part(parts, QStringLiteral("_rels/.rels")))
        return view;
    const pugi::xml_node body = doc.document_element().child("w:body");
    // Paragraphs and tabStops grow together, one entry each per body paragraph, so index i of both
    // refers to the same paragraph.
    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling()) {
        const QByteArrayView name = n.name();
        if (name == "w:p") {
            view.paragraphs.append(paragraphText(n, &view.textTabs));
            std::vector<int> stops;
            for (pugi::xml_node t : n.child("w:pPr").child("w:tabs").children("w:tab"))
                stops.push_back(t.attribute("w:pos").as_int());
            view.tabStops.push_back(stops);
        } else if (name == "w:tbl") {
            DocxTableView t;
            const pugi::xml_node borders = n.child("w:tblPr").child("w:tblBorders");
            // Outside lines require all four edges single, and inside lines require both inner
            // directions single.
            t.outsideLines = single(borders.child("w:top")) && single(borders.child("w:left"))
                && single(borders.child("w:bottom")) && single(borders.child("w:right"));
            t.insideLines = single(borders.child("w:insideH")) && single(borders.child("w:insideV"));
            for (pugi::xml_node g : n.child("w:tblGrid").children("w:gridCol"))
                t.gridWidths.push_back(g.attribute("w:w").as_int());
            for (pugi::xml_node tr : n.children("w:tr")) {
                // headerRows counts every row marked as a repeating header, wherever it stands in
                // the table.
                if (tr.child("w:trPr").child("w:tblHeader"))
                    ++t.headerRows;
                QStringList cells;
                for (pugi::xml_node tc : tr.children("w:tc")) {
                    QStringList paras;
                    for (pugi::xml_node p : tc.children("w:p"))
                        paras.append(paragraphText(p));
                    // A cell's text is its paragraphs joined by newlines.
                    cells.append(paras.join(QLatin1Char('\n')));
                    // Widths come from the first row only. A dxa width is stored as "dxa:" plus
                    // its value, and any other type as the type alone.
                    if (t.rows.empty()) {
                        const pugi::xml_node w = tc.child("w:tcPr").child("w:tcW");
                        const QString type = str(w.attribute("w:type").value());
                        t.cellWidths.push_back(type == QLatin1String("dxa") ? type + QLatin1Char(':') + str(w.attribute("w:w").value()) : type);
                    }
                }
                t.rows.push_back(cells);
            }
            view.tables.push_back(t);
        } else if (name == "w:sectPr") {
            const pugi::xml_node size = n.child("w:pgSz");
            view.pageWidth = size.attribute("w:w").as_int();
            view.pageHeight = size.attribute("w:h").as_int();
            view.landscape = QByteArrayView(size.attribute("w:orient").value()) == "landscape";
            const pugi::xml_node m = n.child("w:pgMar");
            view.marginTop = m.attribute("w:top").as_int();
            view.marginLeft = m.attribute("w:left").as_int();
            view.marginRight = m.attribute("w:right").as_int();
            view.marginBottom = m.attribute("w:bottom").as_int();
        }
    }
    // Styles are optional; the default font is the ascii font of the document defaults and its
    // size in half-points.
    if (load(styles, part(parts, QStringLiteral("word/styles.xml")))) {
        const pugi::xml_node rpr = styles.document_element().child("w:docDefaults").child("w:rPrDefault").child("w:rPr");
        view.fontName = str(rpr.child("w:rFonts").attribute("w:ascii").value());
        view.fontHalfPoints = rpr.child("w:sz").attribute("w:val").as_int();
    }
    view.ok = true;
    return view;
}

QString strictXmlFault(const QByteArray &package)
{
    Parts parts;
    // A package that does not open is reported as text rather than as an empty result.
    if (ZipPackage::read(package, &parts))
        return QStringLiteral("not a package");
    for (const auto &e : parts) {
        if (!e.name.endsWith(QLatin1String(".xml")) && !e.name.endsWith(QLatin1String(".rels")))
            continue;
        QXmlStreamReader reader(e.data);
        // The reader runs to the end or to the first error, and the first part with an error is
        // reported by name. An empty result means every XML part parsed.
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            return e.name + QStringLiteral(": ") + reader.errorString();
    }
    return {};
}
