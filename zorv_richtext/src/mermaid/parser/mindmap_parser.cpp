/*
 * Builds a mindmap from indented lines, where a deeper line is a child of the nearest shallower
 * line above it. Each line is stripped of its icon and class marks, matched against the bracket
 * shapes and given an id that is unique in the map. The result is a flat list of nodes linked by
 * index, which parseTree folds into nested nodes and parse flattens into diagram nodes and edges.
 * One line that gives no node, or a second root, fails the whole map.
 */
#include "mermaid/parser/mindmap_parser.h"

#include "mermaid/parser/kanban_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace zorv::richtext::mermaid {

namespace {

// A line with its surrounding blanks removed and the width of its leading ones, as counted by
// indentationOf.
struct IndentedMindmapLine {
    int indentation = 0;
    QString text;
};

// The label may be empty only when there is an icon, whose name then also supplies the id.
struct ParsedMindmapNode {
    QString id;
    QString label;
    MindmapNodeShape shape = MindmapNodeShape::rectangle;
    std::optional<QString> className;
    std::optional<QString> icon;
};

// The tree while it is built: nodes in line order, children as indices (a child always
// comes after its parent), so deep trees are walked and freed without recursion.
struct MutableMindmapNode {
    int indentation = 0;
    ParsedMindmapNode content;
    // Positions in the node list, not pointers, so they hold when the list or its elements move.
    std::vector<int> children;
};

// Ids used so far, with the next suffix to try per generated base: a base repeated n times
// costs n steps in all, not n squared.
struct MindmapIds {
    // Written and generated ids share this set, so neither kind can repeat the other.
    QSet<QString> used;
    QHash<QString, int> nextSuffix;

    // "Big Idea" three times gives "big_idea", "big_idea_2" and "big_idea_3".
    QString generate(const QString &source) {
        // Lower case, every run of characters other than a-z and 0-9 one "_".
        const QString lower = source.trimmed().toLower();
        QString base;
        base.reserve(lower.size());
        bool inRun = false;
        for (const QChar c : lower) {
            const char16_t u = c.unicode();
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
                base.append(c);
                inRun = false;
            } else if (!inRun) {
                base.append(u'_');
                inRun = true;
            }
        }
        if (base.startsWith(u'_'))
            base.remove(0, 1);
        if (base.endsWith(u'_'))
            base.chop(1);
        // Text without a Latin letter or digit leaves nothing, so such nodes become "node",
        // "node_2" and so on.
        if (base.isEmpty())
            base = QStringLiteral("node");
        QString id = base;
        if (used.contains(id)) {
            int &n = nextSuffix[base];
            // A base new to the hash starts at 0; the first repeat is numbered 2.
            if (n < 2)
                n = 2;
            // The id is assigned inside the condition, so it holds the free name when the loop
            // ends. The loop is needed because a written id may already occupy a numbered name.
            while (used.contains(id = base + u'_' + QString::number(n)))
                ++n;
            ++n;
        }
        used.insert(id);
        return id;
    }

    // A written id is never renamed: if it is taken, even by an id generated from an earlier line,
    // the caller gives up on the map. Case is kept, so "A" and "a" are different ids.
    bool reserve(const QString &id) {
        if (used.contains(id))
            return false;
        used.insert(id);
        return true;
    }
};

// Capture 1 is the optional id, capture 2 the label; new patterns must keep these numbers.
struct ShapePattern {
    QRegularExpression expression;
    MindmapNodeShape shape;
};

// Order matters: the doubled brackets come before the single ones, since "((x))" also fits the
// single form and would become a rounded rectangle labelled "(x)". The list is built once, on
// first use.
const std::vector<ShapePattern> &mindmapShapePatterns() {
    static const std::vector<ShapePattern> patterns = [] {
        const QString id = QStringLiteral("^([A-Za-z_][A-Za-z0-9_-]*)?");
        std::vector<ShapePattern> p;
        p.push_back({QRegularExpression(id + QStringLiteral("\\)\\)(.+)\\(\\($")), MindmapNodeShape::bang});
        p.push_back({QRegularExpression(id + QStringLiteral("\\)(.+)\\($")), MindmapNodeShape::cloud});
        p.push_back({QRegularExpression(id + QStringLiteral("\\(\\((.+)\\)\\)$")), MindmapNodeShape::circle});
        p.push_back({QRegularExpression(id + QStringLiteral("\\{\\{(.+)\\}\\}$")), MindmapNodeShape::hexagon});
        p.push_back({QRegularExpression(id + QStringLiteral("\\[(.+)\\]$")), MindmapNodeShape::rectangle});
        p.push_back({QRegularExpression(id + QStringLiteral("\\((.+)\\)$")), MindmapNodeShape::roundedRect});
        return p;
    }();
    return patterns;
}

// An empty list means there is no map: an unclosed front-matter block, no header line, or no text
// from the header on.
std::vector<IndentedMindmapLine> mindmapContentLines(const QStringList &lines) {
    std::vector<IndentedMindmapLine> out;
    qsizetype header = 0;
    if (!lines.isEmpty() && lines.first().trimmed() == QLatin1String("---")) {
        const qsizetype end = KanbanParser::findConfigEnd(lines, 1);
        if (end < 0)
            return out;
        header = end + 1;
    }
    if (header >= lines.size())
        return out;
    const QString &headerLine = lines[header];
    // Only leading blanks are cut, so that the keyword's seven letters sit at the front for
    // mid(7).
    qsizetype lead = 0;
    while (lead < headerLine.size() && headerLine[lead].isSpace())
        ++lead;
    const QString headerText = headerLine.mid(lead);
    if (!headerText.toLower().startsWith(QLatin1String("mindmap")))
        return out;
    const QString rest = headerText.mid(7).trimmed();
    // Text after the keyword is the root, at the header line's own indentation: with "mindmap
    // Plan" at column 0, every later line must be indented.
    if (!rest.isEmpty())
        out.push_back({MindmapParser::indentationOf(headerLine), rest});
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QString text = lines[i].trimmed();
        if (!text.isEmpty())
            out.push_back({MindmapParser::indentationOf(lines[i]), text});
    }
    return out;
}

// Marks are peeled from the end until none is left. "root((Plan))::icon(star):::big" loses the
// class "big", then the icon "star", and "root((Plan))" remains: a circle with id "root" and label
// "Plan".
std::optional<ParsedMindmapNode> mindmapNodeContent(const QString &line, MindmapIds &ids) {
    static const QRegularExpression iconPattern(QStringLiteral("::icon\\(([^)]*)\\)\\s*$"));
    static const QRegularExpression classPattern(QStringLiteral(":::\\s*([A-Za-z0-9_\\- ]+)\\s*$"));
    QString text = line.trimmed();
    std::optional<QString> icon;
    std::optional<QString> classes;
    const auto chopTrailing = [](QString s) {
        qsizetype end = s.size();
        while (end > 0 && s[end - 1].isSpace())
            --end;
        s.truncate(end);
        return s;
    };
    for (;;) {
        // Most lines carry no decoration: the patterns run only where one may be.
        const QRegularExpressionMatch iconMatch =
            text.contains(QLatin1String("::icon(")) ? iconPattern.match(text) : QRegularExpressionMatch();
        if (iconMatch.hasMatch()) {
            // The scan runs from right to left, so the last icon on the line wins; earlier ones
            // are still cut from the text.
            if (!icon)
                icon = iconMatch.captured(1).trimmed();
            text = chopTrailing(text.left(iconMatch.capturedStart()));
            continue;
        }
        if (!text.contains(QLatin1String(":::")))
            break;
        const QRegularExpressionMatch classMatch = classPattern.match(text);
        if (!classMatch.hasMatch())
            break;
        const QString names = classMatch.captured(1).trimmed();
        // Names found later stand further left, so they go in front: "x:::a:::b" gives "a b", the
        // order of the source.
        if (!names.isEmpty())
            classes = classes && !classes->isEmpty() ? names + u' ' + *classes : names;
        text = chopTrailing(text.left(classMatch.capturedStart()));
    }
    ParsedMindmapNode node;
    node.className = classes;
    node.icon = icon;
    // An icon alone makes a node, while a line of class marks alone does not.
    if (text.isEmpty()) {
        if (!icon)
            return std::nullopt;
        node.id = ids.generate(*icon);
        return node;
    }
    // Every shape ends in a bracket.
    const QChar last = text.back();
    const bool bracketed = last == u')' || last == u'(' || last == u']' || last == u'}';
    for (const ShapePattern &pattern : mindmapShapePatterns()) {
        if (!bracketed)
            break;
        const QRegularExpressionMatch m = pattern.expression.match(text);
        if (!m.hasMatch())
            continue;
        // Quotes around nothing, as in [""], leave an empty label, which is accepted only with an
        // icon.
        node.label = MindmapParser::normalizeLabel(m.captured(2));
        if (node.label.isEmpty() && !icon)
            return std::nullopt;
        const QString explicitId = m.captured(1);
        if (!explicitId.isEmpty()) {
            if (!ids.reserve(explicitId))
                return std::nullopt;
            node.id = explicitId;
        } else {
            node.id = ids.generate(node.label.isEmpty() ? *icon : node.label);
        }
        node.shape = pattern.shape;
        return node;
    }
    // Reached by plain text and by text that ends in a bracket but fits no shape; the whole text
    // is the label and the shape stays a rectangle.
    node.label = MindmapParser::normalizeLabel(text);
    if (node.label.isEmpty() && !icon)
        return std::nullopt;
    node.id = ids.generate(node.label.isEmpty() ? *icon : node.label);
    return node;
}

// The tree of the lines in line order, or none.
std::optional<std::vector<MutableMindmapNode>> mindmapTree(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    const std::vector<IndentedMindmapLine> content = mindmapContentLines(lines);
    if (content.empty())
        return std::nullopt;
    MindmapIds ids;
    std::vector<MutableMindmapNode> nodes;
    nodes.reserve(content.size());
    // The path from the root to the latest node, with indentation growing strictly along it.
    std::vector<int> stack;
    for (const IndentedMindmapLine &line : content) {
        std::optional<ParsedMindmapNode> parsed = mindmapNodeContent(line.text, ids);
        if (!parsed)
            return std::nullopt;
        const int index = int(nodes.size());
        if (index > 0) {
            // Equal indentation pops too, which makes the lines siblings. For indentations 0, 2,
            // 4, 2 the last line removes the 4 and the first 2 and becomes a child of the root.
            while (!stack.empty() && nodes[std::size_t(stack.back())].indentation >= line.indentation)
                stack.pop_back();
            if (stack.empty())
                return std::nullopt; // a second root
            nodes[std::size_t(stack.back())].children.push_back(index);
        }
        nodes.push_back(MutableMindmapNode{line.indentation, std::move(*parsed), {}});
        stack.push_back(index);
    }
    return nodes;
}

} // namespace

// The label comes first, then the icon's name, then the id; parse uses the same order for its node
// labels.
QString MindmapNode::displayText() const {
    if (!label.isEmpty())
        return label;
    return icon ? *icon : id;
}

// A blank counts 1 and a tab 2, so a blank followed by a tab is 3. Any other character ends the
// count.
int MindmapParser::indentationOf(const QString &line) {
    int count = 0;
    for (QChar c : line) {
        if (c == u' ')
            count += 1;
        else if (c == u'\t')
            count += 2;
        else
            break;
    }
    return count;
}

QString MindmapParser::normalizeLabel(const QString &text) {
    QString label = text.trimmed();
    // Nested pairs come off one by one, so "'Plan'" ends as Plan. A lone quote is kept, because it
    // is too short to be a pair.
    while (label.size() >= 2) {
        const QChar first = label.front();
        if (first != label.back() || (first != u'"' && first != u'\'' && first != u'`'))
            break;
        label = label.mid(1, label.size() - 2).trimmed();
    }
    // Unescaping follows the loop, so a quote written with a backslash is not mistaken for an
    // outer one.
    label.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    label.replace(QStringLiteral("\\'"), QStringLiteral("'"));
    return label;
}

// Bang and cloud become the plain and the rounded rectangle, and share those shapes with the nodes
// written that way.
NodeShape MindmapParser::diagramShape(MindmapNodeShape shape) {
    switch (shape) {
    case MindmapNodeShape::rectangle:
    case MindmapNodeShape::bang:
        return NodeShape::rectangle;
    case MindmapNodeShape::roundedRect:
    case MindmapNodeShape::cloud:
        return NodeShape::roundedRect;
    case MindmapNodeShape::circle:
        return NodeShape::circle;
    case MindmapNodeShape::hexagon:
        return NodeShape::hexagon;
    }
    // Reached just for a value outside the enum; the switch itself covers each shape without a
    // default.
    return NodeShape::rectangle;
}

std::optional<MindmapNode> MindmapParser::parseTree(const QStringList &lines) {
    std::optional<std::vector<MutableMindmapNode>> tree = mindmapTree(lines);
    if (!tree)
        return std::nullopt;
    // Children come after their parents: built from the last line back, each node finds
    // its children done.
    std::vector<MindmapNode> built(tree->size());
    for (std::size_t i = tree->size(); i-- > 0;) {
        // The flat tree belongs to this call and is not read again, so its strings are moved out.
        MutableMindmapNode &m = (*tree)[i];
        MindmapNode &node = built[i];
        node.id = std::move(m.content.id);
        node.label = std::move(m.content.label);
        node.shape = m.content.shape;
        node.className = std::move(m.content.className);
        node.icon = std::move(m.content.icon);
        node.children.reserve(m.children.size());
        // A child's index is larger than its parent's, so its subtree is complete here and moves
        // in whole; its old place is left empty.
        for (int child : m.children)
            node.children.push_back(std::move(built[std::size_t(child)]));
    }
    // A tree that exists has at least one node, so the root is there.
    return std::move(built.front());
}

std::optional<std::pair<MermaidDiagramData, MindmapData>> MindmapParser::parse(const QStringList &lines) {
    std::optional<std::vector<MutableMindmapNode>> tree = mindmapTree(lines);
    if (!tree)
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::mindmap;
    data.direction = DiagramDirection::leftToRight;
    data.nodes.reserve(tree->size());
    // Each node but the root has one parent, so a tree of n nodes has n - 1 edges; it is never
    // empty here, and the subtraction cannot wrap.
    data.edges.reserve(tree->size() - 1);
    // Pre-order: a parent, then each child's subtree in source order, each edge just
    // before the subtree it leads to.
    std::vector<std::pair<int, int>> stack{{0, -1}}; // node, parent
    while (!stack.empty()) {
        // The pair is copied, not referenced, since pop_back ends the life of the element.
        const auto [index, parent] = stack.back();
        stack.pop_back();
        MutableMindmapNode &m = (*tree)[std::size_t(index)];
        if (parent >= 0) {
            MermaidEdge edge;
            // Ids are copied because a parent's id is needed again for each further child.
            edge.from = (*tree)[std::size_t(parent)].content.id;
            edge.to = m.content.id;
            edge.arrowType = ArrowType::none;
            data.edges.push_back(std::move(edge));
        }
        MermaidNode n;
        n.id = m.content.id;
        n.label = !m.content.label.isEmpty() ? m.content.label : m.content.icon ? *m.content.icon : m.content.id;
        n.shape = diagramShape(m.content.shape);
        n.className = m.content.className;
        data.nodes.push_back(std::move(n));
        // Pushed in reverse so that the first child is popped first. If node 0 has children 1 and
        // 3, and node 1 has child 2, the output order is 0, 1, 2, 3.
        for (auto it = m.children.rbegin(); it != m.children.rend(); ++it)
            stack.emplace_back(*it, index);
    }
    return std::make_pair(std::move(data), MindmapData{});
}

} // namespace zorv::richtext::mermaid
