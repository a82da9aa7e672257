/*
 * Holds a table as rows of owned cells, where rows may differ in length and a cell may be null,
 * and writes it as JSON, as a shared map, as Markdown, as HTML and as plain text. Each output
 * walks the rows and asks every present cell for the same kind of output, so nested elements write
 * themselves. Markdown and HTML widen short rows to columnCount and treat the first row as the
 * header; JSON and plain text keep each row at its own length. Copying a table clones its cells,
 * so two tables never share one.
 */
#include "zorv_editor/entity/zov_table_element.h"

#include "commons/entity/element_json_read.h"
#include "commons/entity/element_json_write.h"

#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"

#include <QStringList>

namespace zorv::editor {

using namespace detail;

namespace {

// Cells are held by owning pointers that cannot be copied, so each one is cloned. Null cells stay
// null, which keeps the cells after them in their columns.
std::vector<TableRow> cloneTableRows(const std::vector<TableRow> &rows) {
    std::vector<TableRow> out;
    out.reserve(rows.size());
    for (const auto &row : rows) {
        TableRow cells;
        cells.reserve(row.size());
        for (const auto &cell : row)
            cells.push_back(cell ? cell->clone() : nullptr);
        out.push_back(std::move(cells));
    }
    return out;
}

// Gives null both for a null cell and for a column past the end of a short row, so callers handle
// the two alike. The column must not be negative; callers count up from 0.
const ZovElement *tableCellAt(const TableRow &row, int column) {
    return column < int(row.size()) ? row[std::size_t(column)].get() : nullptr;
}

} // namespace

ZovTableElement::ZovTableElement(std::optional<std::vector<TableRow>> rows, std::optional<ColumnAlignments> alignments)
    : ZovElement(QStringLiteral("table")), alignments(std::move(alignments)), rows(std::move(rows)) {}

// The defaulted copy would not compile because of the owned cells. Unset rows stay unset, which is
// different from an empty list: the JSON then has no rows key.
ZovTableElement::ZovTableElement(const ZovTableElement &other) : ZovElement(other), alignments(other.alignments) {
    if (other.rows)
        rows = cloneTableRows(*other.rows);
}

ZovTableElement &ZovTableElement::operator=(const ZovTableElement &other) {
    if (this != &other) {
        ZovElement::operator=(other);
        alignments = other.alignments;
        // The clones are complete before the old rows are replaced.
        rows = other.rows ? std::optional<std::vector<TableRow>>(cloneTableRows(*other.rows)) : std::nullopt;
    }
    return *this;
}

std::unique_ptr<ZovElement> ZovTableElement::clone() const { return std::make_unique<ZovTableElement>(*this); }

// The length of the longest row: rows of 2 and 3 cells give 3. Unset rows, an empty list or only
// empty rows give 0.
int ZovTableElement::columnCount() const {
    std::size_t widest = 0;
    if (rows)
        for (const auto &row : *rows)
            widest = std::max(widest, row.size());
    return int(widest);
}

Json ZovTableElement::toJson() const {
    Json out = Json::object();
    writeBaseKeys(out);
    // Unset alignments leave out the key, while a set but empty collection still writes {}. The
    // same goes for rows, with [].
    if (alignments) {
        Json object = Json::object();
        // Columns are unique: appended without a search.
        auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
        members.reserve(alignments->size());
        // JSON keys are strings, so column 2 becomes "2".
        for (const auto &[column, value] : *alignments)
            members.emplace_back(std::to_string(column), value.toStdString());
        out["alignments"] = std::move(object);
    }
    if (rows) {
        Json list = Json::array();
        for (const auto &row : *rows) {
            Json cells = Json::array();
            // A null cell is written as null rather than skipped, so the position in the array is
            // still the column.
            for (const auto &cell : row)
                cells.push_back(cell ? cell->toJson() : Json(nullptr));
            list.push_back(std::move(cells));
        }
        out["rows"] = std::move(list);
    }
    return out;
}

// Has to give the same text as dumping toJson, so a change to the keys, their order or the
// handling of unset values belongs in both methods.
void ZovTableElement::appendJson(std::string &out) const {
    appendBaseKeys(out);
    if (alignments) {
        appendJsonKey(out, "alignments");
        out += '{';
        bool first = true;
        for (const auto &[column, value] : *alignments) {
            if (!first)
                out += ',';
            // Columns need not start at 0, so a flag decides on the comma and not the column
            // number: columns 1 and 3 give {"1":"left","3":"right"}.
            first = false;
            out += '"';
            appendJsonInt(out, column);
            out += "\":";
            appendJsonString(out, value);
        }
        out += '}';
    }
    if (rows) {
        appendJsonKey(out, "rows");
        out += '[';
        for (std::size_t r = 0; r < rows->size(); ++r) {
            if (r)
                out += ',';
            out += '[';
            const TableRow &row = (*rows)[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c)
                    out += ',';
                // The cell writes its complete object, braces included, into the same buffer.
                if (row[c])
                    row[c]->appendJson(out);
                else
                    out += "null";
            }
            out += ']';
        }
        out += ']';
    }
    out += '}';
}

// Unlike the JSON, the map has alignments and rows entries even when these are unset; they are
// then an empty map and an empty array. Of the base properties only type and indent go in.
std::shared_ptr<crdt::YMap> ZovTableElement::getYMap() const {
    auto alignmentMap = std::make_shared<crdt::YMap>();
    if (alignments)
        for (const auto &[column, value] : *alignments)
            alignmentMap->set(QString::number(column), value);
    auto rowArray = std::make_shared<crdt::YArray>();
    if (rows) {
        // Row values are collected first and put in with a single insert at 0, which keeps their
        // order; the cells of each row are handled the same way.
        crdt::YValueList rowValues;
        rowValues.reserve(rows->size());
        for (const auto &row : *rows) {
            auto cellArray = std::make_shared<crdt::YArray>();
            crdt::YValueList cells;
            cells.reserve(row.size());
            for (const auto &cell : row)
                if (cell)
                    cells.push_back(crdt::YValue(cell->getYMap()));
            if (!cells.empty())
                cellArray->insert(0, cells);
            rowValues.push_back(crdt::YValue(cellArray));
        }
        if (!rowValues.empty())
            rowArray->insert(0, rowValues);
    }
    auto map = std::make_shared<crdt::YMap>();
    map->set(QStringLiteral("type"), QStringLiteral("table"));
    map->set(QStringLiteral("alignments"), crdt::YValue(alignmentMap));
    map->set(QStringLiteral("rows"), crdt::YValue(rowArray));
    // A table inside a list item keeps its place in the item.
    if (indent)
        map->set(QStringLiteral("indent"), *indent);
    return map;
}

// The first row becomes the header line, followed by the delimiter line and the remaining rows.
// Two columns a and b with column 1 aligned right begin with |a|b| and then |:---|---:|. Without
// rows or columns there is no table to write, and the result is empty.
QString ZovTableElement::getMarkDown(const FilePathBuilder &filePathBuilder) const {
    const int columns = columnCount();
    if (!rows || rows->empty() || columns == 0)
        return QString();
    auto cellMarkdown = [&](const TableRow &row, int column) {
        // Missing cells come out as empty text, so every line has the same number of columns as
        // the delimiter line.
        const ZovElement *cell = tableCellAt(row, column);
        return cell ? cell->getMarkDown(filePathBuilder) : QString();
    };
    QString out = QStringLiteral("|");
    for (int column = 0; column < columns; ++column)
        out += cellMarkdown(rows->front(), column) + QLatin1Char('|');
    out += QLatin1String("\n|");
    for (int column = 0; column < columns; ++column) {
        // Unset alignments give an empty string, which, like any value other than right and
        // center, ends in the left-aligned form.
        const QString alignment = alignments ? alignments->value(column) : QString();
        if (alignment == QLatin1String("right"))
            out += QLatin1String("---:");
        else if (alignment == QLatin1String("center"))
            out += QLatin1String(":---:");
        else
            out += QLatin1String(":---");
        out += QLatin1Char('|');
    }
    out += QLatin1Char('\n');
    for (std::size_t r = 1; r < rows->size(); ++r) {
        for (int column = 0; column < columns; ++column)
            out += cellMarkdown((*rows)[r], column) + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    return out;
}

// Only a missing or empty row list gives an empty result; rows without cells still give a table
// with empty tr elements.
QString ZovTableElement::getHtml() const {
    if (!rows || rows->empty())
        return QString();
    const int columns = columnCount();
    QString out = QStringLiteral("<table>");
    for (std::size_t r = 0; r < rows->size(); ++r) {
        // Row 0 is the header and gets th cells, the others td.
        const QLatin1String open(r == 0 ? "<th>" : "<td>");
        const QLatin1String close(r == 0 ? "</th>" : "</td>");
        out += QLatin1String("<tr>");
        for (int column = 0; column < columns; ++column) {
            const ZovElement *cell = tableCellAt((*rows)[r], column);
            // The cell's output is already HTML and goes in as it is; escaping it here would show
            // its tags as text.
            out += open + (cell ? cell->getHtml() : QString()) + close;
        }
        out += QLatin1String("</tr>");
    }
    out += QLatin1String("</table>");
    return out;
}

// Cells are joined by tabs and rows by line breaks. A null cell adds an empty string to keep its
// column, so A, null, B gives A, two tabs, B; short rows are not widened.
QString ZovTableElement::getText() const {
    QStringList lines;
    if (rows)
        for (const auto &row : *rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells << (cell ? cell->getText() : QString());
            lines << cells.join(QLatin1Char('\t'));
        }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zorv::editor
