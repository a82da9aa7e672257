/*
 * Turns nodes into text with one line per node and one tab per level, and reads such text back
 * into trees. Writing walks each branch through getText; reading keeps a stack of open nodes to
 * find the parent of each line. The tab count stays on the node as a property, which ownLevel
 * prefers over depth.
 */
#include "zorv_mindmap/utils/mind_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>
#include <vector>

namespace zorv::mindmap {

namespace {

const QString &tabCountKey() {
    static const QString key = QStringLiteral("tabCount");
    return key;
}

// The two can differ: a first line with two tabs becomes a top node of depth 0 but keeps level 2.
int ownLevel(const MindNode &node) {
    const int *tabs = node.getProperty<int>(tabCountKey());
    return tabs ? *tabs : node.depth;
}

} // namespace

void getText(const MindNode &node, QString &buffer, int level) {
    // Iterative: a branch may be deeper than the stack allows.
    std::vector<std::pair<const MindNode *, int>> stack{{&node, level}};
    while (!stack.empty()) {
        const auto [current, at] = stack.back();
        stack.pop_back();
        buffer += QString(at, u'\t');
        buffer += current->info->content.value_or(QString());
        buffer += u'\n';
        // Pushed in reverse, so that the first child is popped first and the lines come out in the
        // order of the tree.
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            stack.emplace_back(it->get(), at + 1);
    }
}

QString nodesToText(const MindNodeList &nodes) {
    QString text;
    for (const MindNodePtr &node : nodes)
        if (node)
            getText(*node, text, 0);
    return text;
}

QCoro::Task<> writeTextClipboard(MindNodeList nodes) {
    const QString text = nodesToText(nodes);
    // With nothing to write, the clipboard keeps what it had.
    if (text.isEmpty())
        co_return;
    QGuiApplication::clipboard()->setText(text);
}

MindNodePtr getParentNode(const MindNodeList &earlierNodes, int level) {
    for (auto it = earlierNodes.rbegin(); it != earlierNodes.rend(); ++it)
        if (ownLevel(**it) < level)
            return *it;
    return nullptr;
}

MindNodeList parseClipboardText(const QString &text) {
    MindNodeList topLevel;
    // The nearest earlier node with a smaller level is the top of a stack whose
    // levels rise strictly: the same answer as getParentNode, without rescanning.
    std::vector<std::pair<MindNodePtr, int>> open;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        int tabs = 0;
        while (tabs < line.size() && line.at(tabs) == u'\t')
            ++tabs;
        // A line of tabs alone keeps the tabs as its content, at level 0.
        if (tabs == line.size())
            tabs = 0;
        auto info = std::make_shared<MindNodeInfo>();
        info->content = tabs == 0 ? line : line.mid(tabs);
        MindNodePtr node = MindNode::create(std::move(info));
        node->properties[tabCountKey()] = tabs;
        // For lines with 0, 2 and 1 tabs, the third removes the second and lands under the first.
        while (!open.empty() && open.back().second >= tabs)
            open.pop_back();
        if (open.empty()) {
            node->depth = 0;
            topLevel.push_back(node);
        } else {
            open.back().first->addNodeToChildren(node);
        }
        open.emplace_back(node, tabs);
    }
    return topLevel;
}

QCoro::Task<MindNodeList> readTextClipboard(std::optional<QString> text) {
    // A given text is used even when it is empty; only a missing one reads the clipboard.
    const QString source = text ? *text : QGuiApplication::clipboard()->text();
    co_return parseClipboardText(source);
}

} // namespace zorv::mindmap
