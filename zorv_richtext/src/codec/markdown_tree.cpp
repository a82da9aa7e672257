#include "zorv_richtext/codec/markdown_tree.h"

#include "codec/cmark_functions.h"
#include "codec/markdown_dollar_syntax.h"
#include "zorvline_shared/log_util.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace zorv::richtext {

bool MarkdownNode::isText() const { return _tree->data(_index).type.isEmpty(); }
const QString &MarkdownNode::type() const { return _tree->data(_index).type; }
const QString &MarkdownNode::text() const { return _tree->data(_index).text; }

std::optional<QString> MarkdownNode::attribute(const QString &name) const {
    for (const auto &[key, value] : _tree->data(_index).attributes)
        if (key == name)
            return value;
    return std::nullopt;
}

int MarkdownNode::childCount() const { return int(_tree->data(_index).children.size()); }

MarkdownNode MarkdownNode::child(int i) const { return {_tree, _tree->data(_index).children[std::size_t(i)]}; }

QString MarkdownNode::textContent() const {
    QString out;
    std::vector<int> pending{_index};
    while (!pending.empty()) {
        const MarkdownTree::Node &node = _tree->data(pending.back());
        pending.pop_back();
        if (node.type.isEmpty())
            out += node.text;
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            pending.push_back(*it);
    }
    return out;
}

MarkdownTree::MarkdownTree() { _nodes.push_back(Node{QStringLiteral("document"), {}, {}, {}}); }

int MarkdownTree::addElement(int parent, QString type, std::vector<std::pair<QString, QString>> attributes) {
    const int index = int(_nodes.size());
    _nodes.push_back(Node{std::move(type), {}, std::move(attributes), {}});
    _nodes[std::size_t(parent)].children.push_back(index);
    return index;
}

int MarkdownTree::addText(int parent, QString text, std::vector<std::pair<QString, QString>> attributes) {
    const int index = int(_nodes.size());
    _nodes.push_back(Node{{}, std::move(text), std::move(attributes), {}});
    _nodes[std::size_t(parent)].children.push_back(index);
    return index;
}

void walkMarkdown(const MarkdownNode &start, MarkdownNodeVisitor &visitor) {
    if (start.isText()) {
        visitor.visitText(start);
        return;
    }
    struct Frame {
        MarkdownNode element;
        int next;
    };
    std::vector<Frame> stack;
    if (!visitor.visitElementBefore(start))
        return;
    stack.push_back({start, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.element.childCount()) {
            const MarkdownNode done = frame.element;
            stack.pop_back();
            visitor.visitElementAfter(done);
            continue;
        }
        const MarkdownNode child = frame.element.child(frame.next++);
        if (child.isText()) {
            visitor.visitText(child);
        } else if (visitor.visitElementBefore(child)) {
            stack.push_back({child, 0});
        }
    }
}

namespace markdown_detail {

const CmarkFunctions &cmark() {
    static LazyLibrary library("libcmark-gfm.so.0.29.0.gfm.6");
    static const CmarkFunctions functions(library);
    return functions;
}

const CmarkExtensionFunctions &cmarkExtensionFunctions() {
    static LazyLibrary library("libcmark-gfm-extensions.so.0.29.0.gfm.6");
    static const CmarkExtensionFunctions functions(library);
    return functions;
}

} // namespace markdown_detail

namespace {

struct CmarkExtensions {
    cmark_syntax_extension *table = nullptr;
    cmark_syntax_extension *tasklist = nullptr;
    cmark_syntax_extension *strikethrough = nullptr;
    cmark_syntax_extension *dollar = nullptr;
};

const CmarkExtensions &cmarkExtensions() {
    static std::once_flag once;
    static CmarkExtensions found;
    std::call_once(once, [] {
        markdown_detail::cmarkExtensionFunctions().cmark_gfm_core_extensions_ensure_registered();
        found.table = markdown_detail::cmark().cmark_find_syntax_extension("table");
        found.tasklist = markdown_detail::cmark().cmark_find_syntax_extension("tasklist");
        found.strikethrough = markdown_detail::cmark().cmark_find_syntax_extension("strikethrough");
        found.dollar = markdown_detail::dollarFormulaExtension();
    });
    return found;
}

QString cmarkText(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// One text of a leaf: its literal without the line end that closes a block.
QString blockLiteral(cmark_node *node) {
    QString literal = cmarkText(markdown_detail::cmark().cmark_node_get_literal(node));
    if (literal.endsWith(u'\n'))
        literal.chop(1);
    return literal;
}

// Where each source line starts, counted as the parser counts lines.
std::vector<qsizetype> markdownLineStarts(const QByteArray &source) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source.at(i);
        if (c == '\r' && i + 1 < source.size() && source.at(i + 1) == '\n')
            ++i;
        if (c == '\n' || c == '\r')
            starts.push_back(i + 1);
    }
    return starts;
}

// A heading written with leading hash marks: "#" to "######" then a blank or the
// line's end, at the node's start column (after blanks).
bool isAtxHeading(cmark_node *node, const QByteArray &source, const std::vector<qsizetype> &starts) {
    const int line = markdown_detail::cmark().cmark_node_get_start_line(node);
    const int column = markdown_detail::cmark().cmark_node_get_start_column(node);
    if (line < 1 || std::size_t(line) > starts.size() || column < 1)
        return false;
    qsizetype at = starts[std::size_t(line - 1)] + column - 1;
    while (at < source.size() && (source.at(at) == ' ' || source.at(at) == '\t'))
        ++at;
    int hashes = 0;
    while (at < source.size() && source.at(at) == '#') {
        ++hashes;
        ++at;
    }
    if (hashes < 1 || hashes > 6)
        return false;
    return at >= source.size() || source.at(at) == ' ' || source.at(at) == '\t' || source.at(at) == '\n' ||
           source.at(at) == '\r';
}

QString cmarkAlignmentName(char alignment) {
    switch (alignment) {
    case 'l': return QStringLiteral("left");
    case 'c': return QStringLiteral("center");
    case 'r': return QStringLiteral("right");
    default: return QString();
    }
}

bool isLeafType(cmark_node_type type) {
    switch (type) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
        return true;
    default:
        return false;
    }
}

class TreeBuilder {
public:
    TreeBuilder(MarkdownTree &tree, const QByteArray &source) : _tree(tree), _source(source), _starts(markdownLineStarts(source)) {}

    // Adds a leaf under the parent.
    void addLeaf(int parent, cmark_node *node) {
        switch (markdown_detail::cmark().cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            _tree.addText(parent, cmarkText(markdown_detail::cmark().cmark_node_get_literal(node)));
            return;
        case CMARK_NODE_HTML_INLINE:
            _tree.addText(parent, cmarkText(markdown_detail::cmark().cmark_node_get_literal(node)), {{QStringLiteral("html"), QStringLiteral("inline")}});
            return;
        case CMARK_NODE_SOFTBREAK:
            _tree.addText(parent, QStringLiteral("\n"), {{QStringLiteral("break"), QStringLiteral("soft")}});
            return;
        case CMARK_NODE_LINEBREAK:
            _tree.addText(parent, QStringLiteral("\n"), {{QStringLiteral("break"), QStringLiteral("hard")}});
            return;
        case CMARK_NODE_CODE:
            _tree.addText(_tree.addElement(parent, QStringLiteral("inlineCode")), cmarkText(markdown_detail::cmark().cmark_node_get_literal(node)));
            return;
        case CMARK_NODE_CODE_BLOCK: {
            int fenceLength = 0;
            int fenceOffset = 0;
            char fenceCharacter = 0;
            if (markdown_detail::cmark().cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceCharacter)) {
                std::vector<std::pair<QString, QString>> attributes;
                const QString info = cmarkText(markdown_detail::cmark().cmark_node_get_fence_info(node)).trimmed();
                qsizetype end = 0;
                while (end < info.size() && !info.at(end).isSpace())
                    ++end;
                const QString language = info.left(end);
                if (!language.isEmpty())
                    attributes.emplace_back(QStringLiteral("language"), language);
                const QString written = writtenFenceInfo(node, fenceLength);
                if (!written.isEmpty())
                    attributes.emplace_back(QStringLiteral("info"), written);
                _tree.addText(_tree.addElement(parent, QStringLiteral("fencedCodeBlock"), std::move(attributes)),
                              blockLiteral(node));
            } else {
                _tree.addText(_tree.addElement(parent, QStringLiteral("indentedCodeBlock")), blockLiteral(node));
            }
            return;
        }
        case CMARK_NODE_HTML_BLOCK:
            _tree.addText(_tree.addElement(parent, QStringLiteral("htmlBlock")), blockLiteral(node));
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            _tree.addElement(parent, QStringLiteral("thematicBreak"));
            return;
        default:
            return;
        }
    }

    // The element of a container node; `place` is its index among its parent's children.
    int addContainer(int parent, cmark_node *node, int place) {
        const cmark_node_type type = markdown_detail::cmark().cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_PARAGRAPH: {
            std::vector<std::pair<QString, QString>> attributes;
            if (const char box = taskBoxMissed(node))
                attributes.emplace_back(QStringLiteral("taskBox"), QString(QChar(box)));
            return _tree.addElement(parent, QStringLiteral("paragraph"), std::move(attributes));
        }
        case CMARK_NODE_HEADING: {
            const QString level = QString::number(markdown_detail::cmark().cmark_node_get_heading_level(node));
            return _tree.addElement(parent,
                                    isAtxHeading(node, _source, _starts) ? QStringLiteral("atxHeading")
                                                                         : QStringLiteral("setextHeading"),
                                    {{QStringLiteral("level"), level}});
        }
        case CMARK_NODE_BLOCK_QUOTE:
            return _tree.addElement(parent, QStringLiteral("blockquote"));
        case CMARK_NODE_LIST:
            return _tree.addElement(parent, markdown_detail::cmark().cmark_node_get_list_type(node) == CMARK_ORDERED_LIST
                                                ? QStringLiteral("orderedList")
                                                : QStringLiteral("bulletList"));
        case CMARK_NODE_ITEM: {
            std::vector<std::pair<QString, QString>> attributes;
            cmark_node *list = markdown_detail::cmark().cmark_node_parent(node);
            if (list && markdown_detail::cmark().cmark_node_get_list_type(list) == CMARK_ORDERED_LIST)
                attributes.emplace_back(QStringLiteral("number"),
                                        QString::number(qint64(markdown_detail::cmark().cmark_node_get_list_start(list)) + place));
            if (markdown_detail::cmark().cmark_node_get_syntax_extension(node) == cmarkExtensions().tasklist)
                attributes.emplace_back(QStringLiteral("taskListItem"),
                                        markdown_detail::cmarkExtensionFunctions().cmark_gfm_extensions_get_tasklist_item_checked(node)
                                            ? QStringLiteral("checked")
                                            : QStringLiteral("unchecked"));
            return _tree.addElement(parent, QStringLiteral("listItem"), std::move(attributes));
        }
        case CMARK_NODE_EMPH:
            return _tree.addElement(parent, QStringLiteral("emphasis"));
        case CMARK_NODE_STRONG:
            return _tree.addElement(parent, QStringLiteral("strongEmphasis"));
        case CMARK_NODE_LINK:
            return _tree.addElement(parent, QStringLiteral("link"),
                                    {{QStringLiteral("destination"), cmarkText(markdown_detail::cmark().cmark_node_get_url(node))}});
        case CMARK_NODE_IMAGE: {
            std::vector<std::pair<QString, QString>> attributes{
                {QStringLiteral("destination"), cmarkText(markdown_detail::cmark().cmark_node_get_url(node))}};
            const QString title = cmarkText(markdown_detail::cmark().cmark_node_get_title(node));
            if (!title.isEmpty())
                attributes.emplace_back(QStringLiteral("title"), title);
            return _tree.addElement(parent, QStringLiteral("image"), std::move(attributes));
        }
        default:
            break;
        }
        if (type == markdown_detail::formulaInlineNodeType())
            return _tree.addElement(parent, QStringLiteral("formula-inline"));
        if (type == markdown_detail::formulaBlockNodeType())
            return _tree.addElement(parent, QStringLiteral("formula-block"));
        const char *name = markdown_detail::cmark().cmark_node_get_type_string(node);
        if (std::strcmp(name, "table") == 0)
            return _tree.addElement(parent, QStringLiteral("table"));
        if (std::strcmp(name, "table_header") == 0 || std::strcmp(name, "table_row") == 0)
            return _tree.addElement(parent, QStringLiteral("tableRow"));
        if (std::strcmp(name, "table_cell") == 0)
            return addTableCell(parent, node, place);
        if (std::strcmp(name, "strikethrough") == 0)
            return _tree.addElement(parent, QStringLiteral("strikethrough"));
        return _tree.addElement(parent, QString::fromUtf8(name));
    }

    // Source lines as the parser counts them, an empty last line included.
    std::size_t lineCount() const { return _starts.size(); }

private:
    // The first paragraph of an item that is no task item although its source begins with
    // a task box ("[ ]", "[x]" or "[X]" and a blank), as in a quote, where the parser does
    // not take the box: the box's mark, or 0.
    char taskBoxMissed(cmark_node *paragraph) const {
        cmark_node *item = markdown_detail::cmark().cmark_node_parent(paragraph);
        if (!item || markdown_detail::cmark().cmark_node_get_type(item) != CMARK_NODE_ITEM || markdown_detail::cmark().cmark_node_first_child(item) != paragraph ||
            markdown_detail::cmark().cmark_node_get_syntax_extension(item) == cmarkExtensions().tasklist)
            return 0;
        const int line = markdown_detail::cmark().cmark_node_get_start_line(paragraph);
        const int column = markdown_detail::cmark().cmark_node_get_start_column(paragraph);
        if (line < 1 || std::size_t(line) > _starts.size() || column < 1)
            return 0;
        const qsizetype at = _starts[std::size_t(line - 1)] + column - 1;
        if (at + 3 >= _source.size() || _source.at(at) != '[' || _source.at(at + 2) != ']' ||
            (_source.at(at + 3) != ' ' && _source.at(at + 3) != '\t'))
            return 0;
        const char mark = _source.at(at + 1);
        return mark == ' ' || mark == 'x' || mark == 'X' ? mark : 0;
    }

    // The info text of a fence as written on its line (blanks kept); the parser's own
    // (trimmed, escapes and entities resolved) when the line says otherwise.
    QString writtenFenceInfo(cmark_node *node, int fenceLength) const {
        const QString parsed = cmarkText(markdown_detail::cmark().cmark_node_get_fence_info(node));
        const int line = markdown_detail::cmark().cmark_node_get_start_line(node);
        const int column = markdown_detail::cmark().cmark_node_get_start_column(node);
        if (line < 1 || std::size_t(line) > _starts.size() || column < 1)
            return parsed;
        qsizetype at = _starts[std::size_t(line - 1)] + column - 1;
        while (at < _source.size() && (_source.at(at) == ' ' || _source.at(at) == '\t'))
            ++at;
        at += fenceLength;
        qsizetype end = at;
        while (end < _source.size() && _source.at(end) != '\n' && _source.at(end) != '\r')
            ++end;
        if (at > end)
            return parsed;
        const QString written = QString::fromUtf8(_source.constData() + at, end - at);
        return written.trimmed() == parsed ? written : parsed;
    }

    int addTableCell(int parent, cmark_node *cell, int column) {
        cmark_node *row = markdown_detail::cmark().cmark_node_parent(cell);
        cmark_node *table = row ? markdown_detail::cmark().cmark_node_parent(row) : nullptr;
        const bool head = row && std::strcmp(markdown_detail::cmark().cmark_node_get_type_string(row), "table_header") == 0;
        std::vector<std::pair<QString, QString>> attributes;
        if (table) {
            const uint8_t *alignments = markdown_detail::cmarkExtensionFunctions().cmark_gfm_extensions_get_table_alignments(table);
            if (alignments && column < markdown_detail::cmarkExtensionFunctions().cmark_gfm_extensions_get_table_columns(table)) {
                const QString name = cmarkAlignmentName(char(alignments[column]));
                if (!name.isEmpty())
                    attributes.emplace_back(QStringLiteral("textAlign"), name);
            }
        }
        return _tree.addElement(parent, head ? QStringLiteral("tableHeadCell") : QStringLiteral("tableBodyCell"),
                                std::move(attributes));
    }

    MarkdownTree &_tree;
    const QByteArray &_source;
    std::vector<qsizetype> _starts;
};

// ---- Inputs the parser reads in more than linear time ----
//
// The parser's time grows with the square of some shapes of input: a line that opens
// thousands of quotes or list items followed by lines that go on inside them (each of them
// walks every open one), and a table whose header has thousands of columns (every row is
// filled out to that width) or whose rows hold thousands of cells. Before parsing, a
// backslash goes in where such a shape would start, so that the rest reads as text: after 32
// quote and list markers on a line whose markers times the lines after it (up to a blank
// line) pass 10,000,000, and before the alignment row of a table that would hold more than
// 100,000 cells or cost more than 100,000,000 steps (the sum over its lines of the square of
// their cells). Ordinary text has no such place and is parsed as it is.

constexpr int kBoundsMarkersPerLine = 32;
constexpr qint64 kBoundsNestingWork = 10000000;
constexpr qint64 kBoundsTableCells = 100000;
constexpr qint64 kBoundsTableWork = 100000000;

qsizetype boundsLineEnd(const QByteArray &s, qsizetype at) {
    while (at < s.size() && s.at(at) != '\n' && s.at(at) != '\r')
        ++at;
    return at;
}

qsizetype boundsNextLine(const QByteArray &s, qsizetype end) {
    if (end + 1 < s.size() && s.at(end) == '\r' && s.at(end + 1) == '\n')
        return end + 2;
    return end + 1;
}

bool boundsBlank(char c) { return c == ' ' || c == '\t'; }

// The start of a line's content past blanks and quote markers.
qsizetype boundsContent(const QByteArray &s, qsizetype at, qsizetype end) {
    while (at < end && (boundsBlank(s.at(at)) || s.at(at) == '>'))
        ++at;
    return at;
}

// Blank, also inside a quote.
bool boundsBlankLine(const QByteArray &s, qsizetype start, qsizetype end) { return boundsContent(s, start, end) >= end; }

bool boundsFence(const QByteArray &s, qsizetype start, qsizetype end) {
    const qsizetype at = boundsContent(s, start, end);
    return end - at >= 3 && (s.at(at) == '`' || s.at(at) == '~') && s.at(at + 1) == s.at(at) &&
           s.at(at + 2) == s.at(at);
}

// Three or more of one of "-", "*", "_" and nothing but blanks: a divider, however many.
bool boundsDivider(const QByteArray &s, qsizetype start, qsizetype end) {
    char mark = 0;
    int count = 0;
    for (qsizetype i = start; i < end; ++i) {
        const char c = s.at(i);
        if (boundsBlank(c))
            continue;
        if ((c != '-' && c != '*' && c != '_') || (mark && c != mark))
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

// The quote and list markers that start the line; `escape` is where a backslash makes the
// ones past the bound text (-1 when there are no more).
qint64 boundsMarkers(const QByteArray &s, qsizetype start, qsizetype end, qsizetype &escape) {
    qint64 markers = 0;
    escape = -1;
    qsizetype at = start;
    for (;;) {
        while (at < end && boundsBlank(s.at(at)))
            ++at;
        if (at >= end)
            return markers;
        const char c = s.at(at);
        qsizetype mark = -1;
        qsizetype after = -1;
        if (c == '>') {
            mark = at;
            after = at + 1;
        } else if ((c == '-' || c == '+' || c == '*') && (at + 1 >= end || boundsBlank(s.at(at + 1)))) {
            mark = at;
            after = at + 1;
        } else if (c >= '0' && c <= '9') {
            qsizetype d = at;
            while (d < end && d - at < 9 && s.at(d) >= '0' && s.at(d) <= '9')
                ++d;
            if (d < end && (s.at(d) == '.' || s.at(d) == ')') && (d + 1 >= end || boundsBlank(s.at(d + 1)))) {
                mark = d; // "1\." is the text "1."
                after = d + 1;
            }
        }
        if (mark < 0)
            return markers;
        if (++markers == kBoundsMarkersPerLine + 1)
            escape = mark;
        at = after;
    }
}

// A table's alignment row (blanks, "|", ":" and "-", with a "-" and a "|", inside quotes
// too): its number of columns, and where a backslash makes it text; 0 when it is none.
int boundsAlignmentColumns(const QByteArray &s, qsizetype start, qsizetype end, qsizetype &escape) {
    const qsizetype at = boundsContent(s, start, end);
    bool dash = false;
    int pipes = 0;
    for (qsizetype i = at; i < end; ++i) {
        const char c = s.at(i);
        if (c == '-')
            dash = true;
        else if (c == '|')
            ++pipes;
        else if (c != ':' && !boundsBlank(c))
            return 0;
    }
    if (!dash || pipes == 0)
        return 0;
    qsizetype last = end;
    while (last > at && boundsBlank(s.at(last - 1)))
        --last;
    escape = at;
    return pipes + 1 - (s.at(at) == '|' ? 1 : 0) - (s.at(last - 1) == '|' && last - 1 > at ? 1 : 0);
}

// The squared cells of a line, as the table parser's cost of it (at most just past the
// bound, so that sums of them never overflow).
qint64 boundsLineWork(const QByteArray &s, qsizetype start, qsizetype end) {
    qint64 pipes = 1;
    for (qsizetype i = start; i < end; ++i)
        pipes += s.at(i) == '|';
    return pipes > 20000 ? kBoundsTableWork + 1 : pipes * pipes;
}

// Offsets where a backslash goes in, in order.
std::vector<qsizetype> boundsEscapes(const QByteArray &s) {
    std::vector<qsizetype> escapes;
    bool inFence = false;
    qsizetype at = 0;
    while (at < s.size()) {
        // A run of lines up to a blank one: a table ends there at the latest.
        qsizetype runEnd = at;
        qint64 runWork = 0;
        int runLines = 0;
        while (runEnd < s.size()) {
            const qsizetype end = boundsLineEnd(s, runEnd);
            if (boundsBlankLine(s, runEnd, end))
                break;
            runWork += boundsLineWork(s, runEnd, end);
            ++runLines;
            runEnd = boundsNextLine(s, end);
        }
        qint64 before = 0; // the work of the run's lines before the current one
        qint64 previous = 0; // the work of the line before
        int line = 0;
        for (qsizetype start = at; start < runEnd && start < s.size(); ++line) {
            const qsizetype end = boundsLineEnd(s, start);
            const qint64 work = boundsLineWork(s, start, end);
            if (boundsFence(s, start, end)) {
                inFence = !inFence;
            } else if (!inFence) {
                qsizetype escape = -1;
                if (!boundsDivider(s, start, end)) {
                    const qint64 markers = boundsMarkers(s, start, end, escape);
                    if (escape >= 0 && markers * qint64(runLines - line - 1) > kBoundsNestingWork)
                        escapes.push_back(escape);
                }
                if (const int columns = line > 0 ? boundsAlignmentColumns(s, start, end, escape) : 0; columns > 0) {
                    const qint64 rows = runLines - line; // this line and the ones after it
                    const qint64 cells = qint64(columns) * rows;
                    const qint64 cost = runWork - before + previous + cells;
                    if (cells > kBoundsTableCells || cost > kBoundsTableWork)
                        escapes.push_back(escape);
                }
            }
            before += work;
            previous = work;
            start = boundsNextLine(s, end);
        }
        // The blank line ends the run; a fence stays open across it.
        at = runEnd < s.size() ? boundsNextLine(s, boundsLineEnd(s, runEnd)) : runEnd;
    }
    std::sort(escapes.begin(), escapes.end());
    escapes.erase(std::unique(escapes.begin(), escapes.end()), escapes.end());
    return escapes;
}

QByteArray boundsWithEscapes(const QByteArray &s, const std::vector<qsizetype> &escapes) {
    QByteArray out;
    out.reserve(s.size() + qsizetype(escapes.size()));
    qsizetype from = 0;
    for (const qsizetype at : escapes) {
        out.append(s.constData() + from, at - from);
        out.append('\\');
        from = at;
    }
    out.append(s.constData() + from, s.size() - from);
    return out;
}

// Without cmark-gfm the text stays as it is written: each line that is not blank a paragraph
// of its plain text. Said in the log once.
MarkdownTree markdownTreeWithoutReader(const QByteArray &utf8, const LazyLibraryError &why, bool *openAtEnd) {
    static std::once_flag told;
    std::call_once(told, [&] {
        LogUtil::error(QStringLiteral("[Markdown] read as plain text: ") + QString::fromUtf8(why.what()));
    });
    if (openAtEnd)
        *openAtEnd = false;
    MarkdownTree tree;
    for (const QString &line : QString::fromUtf8(utf8).split(u'\n'))
        if (!line.trimmed().isEmpty())
            tree.addText(tree.addElement(0, QStringLiteral("paragraph")), line.endsWith(u'\r') ? line.chopped(1) : line);
    return tree;
}

} // namespace

MarkdownTree parseMarkdownTree(const QString &text) { return parseMarkdownTreeUtf8(text.toUtf8()); }

MarkdownTree parseMarkdownTreeUtf8(const QByteArray &utf8, bool *openAtEnd) {
    try {
        markdown_detail::cmark();
        markdown_detail::cmarkExtensionFunctions();
        cmarkExtensions();
    } catch (const LazyLibraryError &e) {
        return markdownTreeWithoutReader(utf8, e, openAtEnd);
    }
    const std::vector<qsizetype> escapes = boundsEscapes(utf8);
    const QByteArray bounded = escapes.empty() ? QByteArray() : boundsWithEscapes(utf8, escapes);
    const QByteArray &source = escapes.empty() ? utf8 : bounded;
    const CmarkExtensions &ext = cmarkExtensions();
    std::unique_ptr<cmark_node, void (*)(cmark_node *)> document(nullptr, markdown_detail::cmark().cmark_node_free);
    {
        // The parser keeps the characters that start an extension's inline syntax ("~", "$")
        // in one table for the whole process, set while a parser reads inlines and cleared
        // when it is done: a parse on another thread meanwhile would miss them. One parse
        // at a time (the walk over the finished tree below needs no lock).
        static std::mutex parsing;
        const std::lock_guard<std::mutex> lock(parsing);
        std::unique_ptr<cmark_parser, void (*)(cmark_parser *)> parser(
            markdown_detail::cmark().cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, markdown_detail::cmark().cmark_get_default_mem_allocator()), markdown_detail::cmark().cmark_parser_free);
        for (cmark_syntax_extension *e : {ext.table, ext.tasklist, ext.strikethrough, ext.dollar})
            if (e)
                markdown_detail::cmark().cmark_parser_attach_syntax_extension(parser.get(), e);
        markdown_detail::cmark().cmark_parser_feed(parser.get(), source.constData(), std::size_t(source.size()));
        document.reset(markdown_detail::cmark().cmark_parser_finish(parser.get()));
    }

    MarkdownTree tree;
    TreeBuilder builder(tree, source);
    if (openAtEnd) {
        // A code or HTML block is closed only by its own end mark: one that reaches the text's
        // last line may go on in the lines after it.
        cmark_node *last = markdown_detail::cmark().cmark_node_last_child(document.get());
        const cmark_node_type type = last ? markdown_detail::cmark().cmark_node_get_type(last) : CMARK_NODE_NONE;
        *openAtEnd = (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK) &&
                     std::size_t(markdown_detail::cmark().cmark_node_get_end_line(last)) + 1 >= builder.lineCount();
        if (*openAtEnd)
            return tree;
    }
    std::unique_ptr<cmark_iter, void (*)(cmark_iter *)> iter(markdown_detail::cmark().cmark_iter_new(document.get()), markdown_detail::cmark().cmark_iter_free);
    std::vector<int> parents{0};
    // Children entered so far under each open parent: a node's place among its siblings,
    // counted while walking instead of by walking back over every earlier sibling.
    std::vector<int> entered{0};
    cmark_event_type event;
    while ((event = markdown_detail::cmark().cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = markdown_detail::cmark().cmark_iter_get_node(iter.get());
        if (node == document.get())
            continue;
        if (event == CMARK_EVENT_EXIT) {
            parents.pop_back();
            entered.pop_back();
            continue;
        }
        const int place = entered.back()++;
        if (isLeafType(markdown_detail::cmark().cmark_node_get_type(node))) {
            builder.addLeaf(parents.back(), node);
        } else {
            parents.push_back(builder.addContainer(parents.back(), node, place));
            entered.push_back(0);
        }
    }
    return tree;
}

} // namespace zorv::richtext
