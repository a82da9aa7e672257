/*
 * Reads flowchart text one statement per line and builds a diagram's nodes, edges and subgraphs.
 * parse() resets the state, takes the direction from the first line and passes the others to
 * parseLine(), which picks a handler by the leading keyword; a line without one is split at its
 * arrows into node texts and edges. The handlers share the node list with its id index, and the
 * open subgraph with the enclosing ones on a stack. Line order matters for style and subgraph
 * statements, while class styles wait until all lines are read.
 */
#include "mermaid/parser/flowchart_parser.h"

#include <QRegularExpression>

#include <cctype>
#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

// ASCII only, the same set that \w matches in the patterns below, so ids read by hand and by
// pattern agree.
bool isFlowchartWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

qsizetype flowchartWordRun(const QString &text) {
    qsizetype n = 0;
    while (n < text.size() && isFlowchartWordChar(text[n]))
        ++n;
    return n;
}

// The leading run of ASCII word characters, or the whole part when it has none.
QString extractFlowchartId(const QString &part) {
    // For "B{Ok?}" the run stops at the brace, so an edge refers to B and not to the shape text.
    const qsizetype n = flowchartWordRun(part);
    return n > 0 ? part.left(n) : part;
}

// The label is unset when no |...| follows the token, and set but empty for "||".
struct FlowchartArrow {
    QString token;
    std::optional<QString> label;
};

// Tried in this order at each position; white space around a token belongs to it.
const QRegularExpression &flowchartArrowPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\s*(==>|-->|---->|---|\.\.\.|====|===|-.->)\s*(?:\|([^|]*)\|)?)"));
    return pattern;
}

ArrowType flowchartArrowTypeOfToken(const QString &token) {
    // The letters are looked for before '>' because a token can hold both, and the head they name
    // must win.
    if (token.contains(u'x'))
        return ArrowType::cross;
    if (token.contains(u'o'))
        return ArrowType::circle;
    if (token.contains(u'>'))
        return ArrowType::arrow;
    return ArrowType::none;
}

// "==>" is thick, "-.->" and "..." are dotted, and "-->" and "---" are solid.
LineType flowchartLineTypeOfToken(const QString &token) {
    if (token.contains(u'='))
        return LineType::thick;
    if (token.contains(u'.'))
        return LineType::dotted;
    return LineType::solid;
}

struct FlowchartDelimiters {
    const char16_t *open;
    const char16_t *close;
    NodeShape shape;
};

// The first pair that fits wins, so the two-character forms must stay ahead of the single
// brackets: with "(" tried first, "((Go))" would become a rounded box labelled "(Go)" instead of a
// circle labelled "Go". Forms that share an opening, such as "[/", are told apart by their
// closing.
const FlowchartDelimiters kFlowchartDelimiters[] = {
    {u"((", u"))", NodeShape::circle},        {u"{{", u"}}", NodeShape::hexagon},
    {u"[[", u"]]", NodeShape::subroutine},    {u"[(", u")]", NodeShape::cylinder},
    {u"([", u"])", NodeShape::stadium},       {u"[/", u"/]", NodeShape::parallelogram},
    {u"[\\", u"\\]", NodeShape::parallelogramAlt}, {u"[/", u"\\]", NodeShape::trapezoid},
    {u"[\\", u"/]", NodeShape::trapezoidAlt}, {u">", u"]", NodeShape::asymmetric},
    {u"[", u"]", NodeShape::rectangle},       {u"(", u")", NodeShape::roundedRect},
    {u"{", u"}", NodeShape::diamond},
};

QString unescapeFlowchartLabel(QString label) {
    label.replace(QLatin1String("\\\""), QLatin1String("\""));
    label.replace(QLatin1String("\\'"), QLatin1String("'"));
    return label;
}

} // namespace

std::optional<MermaidDiagramData> FlowchartParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    // Everything from an earlier call goes first, so one parser can read several diagrams in turn.
    _nodes.clear();
    _nodeIndex.clear();
    _edges.clear();
    _subgraphs.clear();
    _classDefinitions.clear();
    _classAssignmentOrder.clear();
    _classAssignments.clear();
    _currentSubgraphId.reset();
    _current = SubgraphState();
    _subgraphStack.clear();
    _subgraphIds.clear();

    _direction = parseDirection(lines.first());
    for (qsizetype i = 1; i < lines.size(); ++i)
        parseLine(lines[i]);
    // Done after the last line, so a class statement may stand before both the node and the
    // classDef it names.
    applyClassStyles();

    MermaidDiagramData data;
    data.type = DiagramType::flowchart;
    data.nodes = std::move(_nodes);
    data.edges = std::move(_edges);
    data.direction = _direction;
    data.subgraphs = std::move(_subgraphs);
    // The moved-from lists are cleared to a known empty state, and the index with them, since its
    // positions refer to _nodes.
    _nodes.clear();
    _nodeIndex.clear();
    _edges.clear();
    _subgraphs.clear();
    return data;
}

// The blank before each code keeps it from matching inside the leading keyword. The first code
// found in this order wins, and a header without one runs top to bottom.
DiagramDirection FlowchartParser::parseDirection(const QString &headerLine) {
    const QString header = headerLine.trimmed().toLower();
    if (header.contains(QLatin1String(" td")) || header.contains(QLatin1String(" tb")))
        return DiagramDirection::topToBottom;
    if (header.contains(QLatin1String(" bt")))
        return DiagramDirection::bottomToTop;
    if (header.contains(QLatin1String(" lr")))
        return DiagramDirection::leftToRight;
    if (header.contains(QLatin1String(" rl")))
        return DiagramDirection::rightToLeft;
    return DiagramDirection::topToBottom;
}

void FlowchartParser::parseLine(const QString &rawLine) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty())
        return;
    // Each keyword includes its blank and "end" must be the whole line, so ids such as "classroom"
    // or "endpoint" still reach parseNodeOrEdge().
    if (line.startsWith(QLatin1String("classDef ")))
        parseClassDef(line);
    else if (line.startsWith(QLatin1String("class ")))
        parseClassAssignment(line);
    else if (line.startsWith(QLatin1String("style ")))
        parseStyle(line);
    else if (line.startsWith(QLatin1String("subgraph ")))
        startSubgraph(line);
    else if (line == QLatin1String("end"))
        endSubgraph();
    else
        parseNodeOrEdge(line);
}

void FlowchartParser::parseNodeOrEdge(const QString &statement) {
    std::vector<FlowchartArrow> arrows;
    QStringList parts;
    qsizetype cursor = 0;
    // Blank stretches are dropped, so an arrow at the very end of a line adds no part after it.
    auto addPart = [&](qsizetype from, qsizetype to) {
        const QString text = statement.mid(from, to - from).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    };
    QRegularExpressionMatchIterator it = flowchartArrowPattern().globalMatch(statement);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        addPart(cursor, match.capturedStart());
        FlowchartArrow arrow;
        arrow.token = match.captured(1);
        // The start offset tells an empty label from a missing one; the captured text is empty in
        // both cases.
        if (match.capturedStart(2) >= 0)
            arrow.label = match.captured(2);
        arrows.push_back(std::move(arrow));
        cursor = match.capturedEnd();
    }
    addPart(cursor, statement.size());

    // No complete edge here: the whole statement must parse as one node. Unlike a node in a chain,
    // it replaces a stored node of the same id unconditionally. An id already known as a subgraph
    // does not become a node.
    if (parts.size() < 2 || arrows.empty()) {
        std::optional<MermaidNode> node = parseNode(statement);
        if (!node || _subgraphIds.contains(node->id))
            return;
        const QString id = node->id;
        storeNode(std::move(*node));
        addToCurrentSubgraph(id);
        return;
    }

    // "A[One] -->|yes| B --> C" gives the parts "A[One]", "B" and "C" and two arrows. Arrow i
    // joins part i to part i + 1, so the edges are A to B, labelled "yes", and B to C.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString id = extractFlowchartId(parts[i]);
        if (!_subgraphIds.contains(id)) {
            if (std::optional<MermaidNode> node = parseNode(parts[i])) {
                // After "A[Start]", the bare A in "A --> B" fails all three tests and the stored
                // label survives; after a bare A, "A((Go))" replaces it. The pointer is used only
                // before storeNode(), which may move the nodes in memory.
                const MermaidNode *stored = storedNode(node->id);
                // A chain updates a stored node only with a real label or a real shape.
                const bool replace = !stored ||
                                     (stored->label == stored->id && node->label != node->id) ||
                                     (stored->shape == NodeShape::rectangle && node->shape != NodeShape::rectangle);
                // Copied first, because storeNode() takes the node's contents.
                const QString nodeId = node->id;
                if (replace)
                    storeNode(std::move(*node));
                addToCurrentSubgraph(nodeId);
            }
        }
        if (std::size_t(i) < arrows.size() && i + 1 < parts.size()) {
            const FlowchartArrow &arrow = arrows[std::size_t(i)];
            MermaidEdge edge;
            edge.from = id;
            edge.to = extractFlowchartId(parts[i + 1]);
            edge.label = arrow.label;
            edge.arrowType = flowchartArrowTypeOfToken(arrow.token);
            edge.lineType = flowchartLineTypeOfToken(arrow.token);
            // Only subgraphs opened up to this line are known here.
            edge.touchesSubgraph = _subgraphIds.contains(edge.from) || _subgraphIds.contains(edge.to);
            _edges.push_back(std::move(edge));
        }
    }
}

// Splits the text into an id and an optional bracketed label. An id alone becomes a rectangle
// labelled with itself; text without a leading id, or with a remainder that fits no bracket pair,
// gives no node.
std::optional<MermaidNode> FlowchartParser::parseNode(const QString &rawText) {
    const QString text = rawText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype idLength = flowchartWordRun(text);
    if (idLength == 0)
        return std::nullopt;
    MermaidNode node;
    node.id = text.left(idLength);
    if (idLength == text.size()) {
        node.label = node.id;
        node.shape = NodeShape::rectangle;
        return node;
    }
    const QStringView rest = QStringView(text).mid(idLength);
    for (const FlowchartDelimiters &form : kFlowchartDelimiters) {
        const QStringView open(form.open);
        const QStringView close(form.close);
        // The size test asks for at least one label character and stops opening and closing from
        // sharing one: "A[/]" is too short for the slanted forms and ends as a rectangle labelled
        // "/". The bracket must follow the id directly.
        if (rest.size() < open.size() + 1 + close.size() || !rest.startsWith(open) || !rest.endsWith(close))
            continue;
        node.label = unescapeFlowchartLabel(rest.mid(open.size(), rest.size() - open.size() - close.size()).toString());
        node.shape = form.shape;
        return node;
    }
    return std::nullopt;
}

void FlowchartParser::parseClassDef(const QString &line) {
    static const QRegularExpression pattern(QStringLiteral(R"(classDef\s+(\w+)\s+(.+))"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return;
    // A later definition of the same name replaces the earlier one.
    _classDefinitions.insert(match.captured(1), parseStyleString(match.captured(2)));
}

void FlowchartParser::parseClassAssignment(const QString &line) {
    static const QRegularExpression pattern(QStringLiteral(R"(class\s+(\S+)\s+(\w+))"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return;
    const QString className = match.captured(2);
    const QStringList ids = match.captured(1).split(u',');
    for (const QString &piece : ids) {
        const QString id = piece.trimmed();
        // The order list keeps each id once, at its first mention, while the map keeps the class
        // assigned last.
        if (!_classAssignments.contains(id))
            _classAssignmentOrder.append(id);
        _classAssignments.insert(id, className);
    }
}

void FlowchartParser::parseStyle(const QString &line) {
    static const QRegularExpression pattern(QStringLiteral(R"(style\s+(\w+)\s+(.+))"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return;
    // A style statement takes effect at once, so it reaches only nodes stored by earlier lines.
    MermaidNode *node = storedNode(match.captured(1));
    if (!node)
        return;
    // The new style replaces any earlier one entirely.
    MermaidNode copy = node->copyWith(parseStyleString(match.captured(2)));
    *node = std::move(copy);
}

void FlowchartParser::startSubgraph(const QString &line) {
    // The sizeof counts the terminating zero, hence the minus one. parseLine() has trimmed the
    // line, so some text always follows the keyword and the id below cannot be empty.
    const QString text = line.mid(int(sizeof("subgraph ") - 1)).trimmed();
    // An open subgraph is set aside with its node list and set until the inner one closes.
    if (_currentSubgraphId)
        _subgraphStack.push_back(std::move(_current));
    // "api [Public API]" gives the id "api" and the label "Public API"; without brackets, "Public
    // API" gives the id "Public" and keeps the full text as label.
    static const QRegularExpression titled(QStringLiteral(R"(^(\w+)\s*\[(.+)\]$)"));
    const QRegularExpressionMatch match = titled.match(text);
    _current = SubgraphState();
    if (match.hasMatch()) {
        _currentSubgraphId = match.captured(1);
        _current.label = match.captured(2);
    } else {
        static const QRegularExpression blank(QStringLiteral(R"(\s)"));
        const qsizetype cut = text.indexOf(blank);
        _currentSubgraphId = cut < 0 ? text : text.left(cut);
        _current.label = text;
    }
    _current.id = *_currentSubgraphId;
    _subgraphIds.insert(*_currentSubgraphId);
}

void FlowchartParser::endSubgraph() {
    // An "end" with no open subgraph is ignored.
    if (!_currentSubgraphId)
        return;
    // Inner subgraphs close first, so a nested entry refers to a smaller index than that of the
    // subgraph holding it.
    const int closed = int(_subgraphs.size());
    // The id set is not moved out here, since the merge below still needs it.
    _subgraphs.push_back(Subgraph{_current.id, _current.label, std::move(_current.nodeIds), std::move(_current.nested)});
    if (_subgraphStack.empty()) {
        _currentSubgraphId.reset();
        _current = SubgraphState();
        return;
    }
    // The nested entry records how many ids the outer list held at this point. If the outer names
    // A, an inner subgraph with B and C closes as index 0 and D follows, the outer list is A, D
    // with the nested entry (1, 0).
    SubgraphState saved = std::move(_subgraphStack.back());
    _subgraphStack.pop_back();
    // The closed subgraph's ids count as named in the one around it, repeats included
    // (the list is read through its nested entry). The smaller set joins the larger, so
    // deep nesting stays near linear.
    saved.nested.push_back(Subgraph::Nested{saved.nodeIds.size(), closed});
    if (saved.nodeIdSet.size() < _current.nodeIdSet.size())
        std::swap(saved.nodeIdSet, _current.nodeIdSet);
    for (const QString &id : std::as_const(_current.nodeIdSet))
        saved.nodeIdSet.insert(id);
    _current = std::move(saved);
    _currentSubgraphId = _current.id;
}

void FlowchartParser::applyClassStyles() {
    // Ids without a stored node and classes without a definition are passed over. The class name
    // goes along with the style into the copy.
    for (const QString &id : std::as_const(_classAssignmentOrder)) {
        MermaidNode *node = storedNode(id);
        if (!node)
            continue;
        const QString className = _classAssignments.value(id);
        const auto definition = _classDefinitions.constFind(className);
        if (definition == _classDefinitions.constEnd())
            continue;
        MermaidNode copy = node->copyWith(*definition, className);
        *node = std::move(copy);
    }
}

// Reads "fill:#f9f,stroke-width:4px" piece by piece. A piece without exactly one colon or with an
// unknown key is skipped, and for a repeated key the last one counts.
NodeStyle FlowchartParser::parseStyleString(const QString &text) {
    NodeStyle style;
    const QStringList pieces = text.split(u',');
    for (const QString &piece : pieces) {
        const QStringList pair = piece.split(u':');
        if (pair.size() != 2)
            continue;
        const QString key = pair[0].trimmed();
        const QString value = pair[1].trimmed();
        if (key == QLatin1String("fill")) {
            style.fillColor = parseColor(value);
        } else if (key == QLatin1String("stroke")) {
            style.strokeColor = parseColor(value);
        } else if (key == QLatin1String("stroke-width")) {
            QString number = value;
            number.remove(QLatin1String("px"));
            bool ok = false;
            const double width = number.trimmed().toDouble(&ok);
            style.strokeWidth = ok && std::isfinite(width) ? width : 1.0;
        } else if (key == QLatin1String("color")) {
            style.textColor = parseColor(value);
        }
    }
    return style;
}

std::optional<QRgb> FlowchartParser::parseColor(const QString &value) {
    if (value.startsWith(u'#')) {
        const QString digits = value.mid(1);
        const qsizetype count = digits.size();
        // Other lengths fall through to the names, none of which starts with '#', and so give no
        // colour.
        if (count == 3 || count == 6 || count == 8) {
            bool ok = false;
            const uint parsed = digits.toUInt(&ok, 16);
            // toUInt takes a sign or blanks as well: every character must be a digit.
            for (QChar c : digits)
                if (!isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
                    ok = false;
            if (!ok)
                return std::nullopt;
            // Multiplying by 0x11 doubles each hex digit: "#f93" becomes 0xFFFF9933.
            if (count == 3) {
                const uint r = (parsed >> 8) & 0xF, g = (parsed >> 4) & 0xF, b = parsed & 0xF;
                return 0xFF000000u | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
            }
            // Six digits are opaque. With eight, the last pair moves to the front, as QRgb keeps
            // alpha in its top byte: "#11223380" becomes 0x80112233.
            if (count == 6)
                return 0xFF000000u | parsed;
            // CSS #RRGGBBAA: the alpha comes last.
            return (parsed & 0xFFu) << 24 | (parsed >> 8);
        }
    }
    static const QHash<QString, QRgb> named = {
        {QStringLiteral("red"), 0xFFFF0000},       {QStringLiteral("green"), 0xFF00FF00},
        {QStringLiteral("blue"), 0xFF0000FF},      {QStringLiteral("white"), 0xFFFFFFFF},
        {QStringLiteral("black"), 0xFF000000},     {QStringLiteral("yellow"), 0xFFFFFF00},
        {QStringLiteral("orange"), 0xFFFFA500},    {QStringLiteral("purple"), 0xFF800080},
        {QStringLiteral("pink"), 0xFFFFC0CB},      {QStringLiteral("cyan"), 0xFF00FFFF},
        {QStringLiteral("gray"), 0xFF808080},      {QStringLiteral("grey"), 0xFF808080},
        {QStringLiteral("lightgray"), 0xFFD3D3D3}, {QStringLiteral("lightgrey"), 0xFFD3D3D3},
        {QStringLiteral("darkgray"), 0xFFA9A9A9},  {QStringLiteral("darkgrey"), 0xFFA9A9A9},
    };
    // The keys are lower case, so names match in any case.
    const auto it = named.constFind(value.toLower());
    if (it == named.constEnd())
        return std::nullopt;
    return *it;
}

// Replacing a node keeps its position, so the list stays in order of first mention and the index
// stays valid.
void FlowchartParser::storeNode(MermaidNode node) {
    const auto it = _nodeIndex.constFind(node.id);
    if (it != _nodeIndex.constEnd()) {
        _nodes[std::size_t(*it)] = std::move(node);
        return;
    }
    // The size before push_back() is the new node's position, and the id must be read before the
    // node is moved.
    _nodeIndex.insert(node.id, qsizetype(_nodes.size()));
    _nodes.push_back(std::move(node));
}

// Gives null for an unknown id. The pointer goes into _nodes, so it must not be kept across a
// storeNode() call.
MermaidNode *FlowchartParser::storedNode(const QString &id) {
    const auto it = _nodeIndex.constFind(id);
    return it == _nodeIndex.constEnd() ? nullptr : &_nodes[std::size_t(*it)];
}

// The set keeps a repeated id out of the list. After an inner subgraph closes, the set holds its
// ids too, so naming one of them again does not add it to the outer list.
void FlowchartParser::addToCurrentSubgraph(const QString &id) {
    if (!_currentSubgraphId || _current.nodeIdSet.contains(id))
        return;
    _current.nodeIdSet.insert(id);
    _current.nodeIds.append(id);
}

} // namespace zorv::richtext::mermaid
