// HTML from the clipboard as block-editor elements: the editor's own copy by its
// copy id, anything else walked from its styled tree with an inherited style.
#include "zorv_editor/copy_service.h"

#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_html/css_parser.h"
#include "zorv_html/html_parser.h"
#include "zorv_html/replaced_element.h"
#include "zorvline_shared/log_util.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <vector>

namespace zorv::editor {

namespace {

using html::StyledElement;

// The style a node hands down to its subtree; every child gets its own copy.
struct ZovElementStyle {
    // An empty optional means that no node on the path has set the value; styledText then falls
    // back to "text" for the type and 0 for the level.
    std::optional<QString> type;
    std::optional<int> level;
    std::optional<qint64> color;
    std::optional<qint64> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> lineThrough;
    std::optional<bool> underline;
    std::optional<QString> href;
    std::optional<int> indent;
    std::optional<QString> itemType;
};

// Tells whether a tag leaves the current line open. walkStyledNode treats a name outside this set
// as a block, whose last element ends its line. The match is exact, so names must come in lower
// case.
bool isInlineTag(const QString &name) {
    static const QSet<QString> names = {
        QStringLiteral("a"),     QStringLiteral("b"),      QStringLiteral("code"),     QStringLiteral("em"),
        QStringLiteral("font"),  QStringLiteral("label"),  QStringLiteral("i"),        QStringLiteral("input"),
        QStringLiteral("span"),  QStringLiteral("strong"), QStringLiteral("textarea"), QStringLiteral("pre"),
        QStringLiteral("u"),     QStringLiteral("empty")};
    return names.contains(name);
}

// Parses the text and applies each node's style attribute to the node itself. The returned root
// owns the whole tree, and pointers taken from it, such as the one from bodyOf, last only as long
// as it does.
std::unique_ptr<StyledElement> styledTreeOf(const QString &text) {
    const auto document = html::HtmlDocument::parse(text);
    auto root = html::HtmlParser::lexDomTree(document, {}, html::HtmlParser::allTags(), html::TextStyle{});
    // Inline CSS over each node's style; a text leaf carries its parent's attributes.
    std::vector<StyledElement *> stack{root.get()};
    while (!stack.empty()) {
        StyledElement *node = stack.back();
        stack.pop_back();
        // Kept in a local because css points into this map and is read after the lookup.
        const QMap<QString, QString> attributes = node->attributes();
        const auto css = attributes.constFind(QStringLiteral("style"));
        if (css != attributes.cend())
            if (const std::optional<html::Style> inlineStyle = html::inlineCssToStyle(*css))
                node->style = html::SharedStyle(node->style->merge(*inlineStyle));
        for (auto &child : node->children)
            stack.push_back(child.get());
    }
    return root;
}

// Finds the first body in document order, or null when there is none. Children are pushed in
// reverse so that the first child is popped first.
StyledElement *bodyOf(StyledElement *root) {
    std::vector<StyledElement *> stack{root};
    while (!stack.empty()) {
        StyledElement *node = stack.back();
        stack.pop_back();
        if (node->name == QLatin1String("body"))
            return node;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

// Joins the text of all leaves under the node in document order, with nothing between them: a leaf
// "ab" followed by a nested leaf "c" gives "abc".
QString elementTextOf(const StyledElement &node) {
    QString text;
    std::vector<const StyledElement *> stack{&node};
    while (!stack.empty()) {
        const StyledElement *current = stack.back();
        stack.pop_back();
        if (const auto *leaf = dynamic_cast<const html::TextContentElement *>(current))
            text += leaf->text;
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return text;
}

std::unique_ptr<ZovTextElement> styledText(const ZovElementStyle &record, QString text) {
    auto element = std::make_unique<ZovTextElement>(std::move(text));
    element->type = record.type.value_or(QStringLiteral("text"));
    element->level = record.level.value_or(0);
    element->italic = record.italic;
    element->bold = record.bold;
    element->underline = record.underline;
    element->lineThrough = record.lineThrough;
    element->color = record.color;
    element->background = record.background;
    element->indent = record.indent;
    element->itemType = record.itemType;
    element->url = record.href;
    return element;
}

// Reads a whole decimal number, allowing blanks around it: " 42 " gives 42, while "#ff0000" is
// logged and gives none. With none the caller keeps the inherited value, so one bad attribute does
// not stop the paste.
std::optional<qint64> decimalAttribute(const QMap<QString, QString> &attributes, const QString &name, bool &present) {
    const auto it = attributes.constFind(name);
    present = it != attributes.cend();
    if (!present)
        return std::nullopt;
    bool ok = false;
    const qint64 value = it->trimmed().toLongLong(&ok);
    if (!ok) {
        LogUtil::warn(QStringLiteral("HTML paste: \"%1\" is no integer: %2").arg(name, *it));
        return std::nullopt;
    }
    return value;
}

// Appends at most one image. An id that names a known asset reuses that asset's file without a new
// copy; otherwise the source goes through parseFile, which makes a new asset. Without a manager,
// images are left out.
QCoro::Task<> readPastedImage(const StyledElement &node, ElementList &out, ZorvAssetsFileManager *assets) {
    if (!assets)
        co_return;
    const QString id = node.node.attribute(QStringLiteral("id"));
    const QString src = node.node.attribute(QStringLiteral("src"));
    if (!id.isEmpty()) {
        std::optional<ZorvAssetsFile> known;
        try {
            // Only AssetPathError is taken as "not ours, try the source"; another exception from
            // the lookup ends the walk.
            known = co_await assets->getFileInfo(id);
        } catch (const AssetPathError &) {
            // Not an asset id of this program.
        }
        if (known && known->path && QFileInfo(*known->path).isFile()) {
            const QSize size = QImageReader(*known->path).size();
            out.push_back(std::make_unique<ZovImageElement>(id, *known->path, size.width(), size.height()));
            co_return;
        }
    }
    if (src.isEmpty())
        co_return;
    // A local source is taken in only when it is a picture: pasted HTML must not
    // copy other files of the device into the space.
    if (!src.startsWith(QLatin1String("http")) && !QImageReader(src).canRead())
        co_return;
    const std::optional<ZorvAssetsFile> taken = co_await assets->parseFile(src);
    if (!taken || !taken->path || taken->path->isEmpty())
        co_return;
    const QSize size = QImageReader(*taken->path).size();
    out.push_back(std::make_unique<ZovImageElement>(taken->uuid, *taken->path, size.width(), size.height()));
}

// Appends the elements of one node and its subtree to out, in document order. The record comes by
// value, so what a node changes reaches its descendants but not its siblings. node and out are
// held by reference across suspensions, so the caller must await the task while both are alive.
QCoro::Task<> walkStyledNode(const StyledElement &node, ElementList &out, ZovElementStyle record,
                             ZorvAssetsFileManager *assets) {
    // 1. Text: one element per line.
    if (const auto *leaf = dynamic_cast<const html::TextContentElement *>(&node)) {
        const html::Style &style = *leaf->style;
        // A decoration that is set replaces both flags, also with false; one that is unset leaves
        // what the ancestors gave.
        if (style.textDecoration) {
            record.underline = style.textDecoration->contains(html::TextDecoration::underline());
            record.lineThrough = style.textDecoration->contains(html::TextDecoration::lineThrough());
        }
        if (style.color)
            record.color = qint64(style.color->argb);
        // split returns at least one piece even for empty text, so out.back() below exists. "a\nb"
        // gives "a" with newLine true and "b" with newLine false.
        const QStringList pieces = leaf->text.split(u'\n');
        for (const QString &piece : pieces) {
            auto element = styledText(record, piece);
            element->newLine = true;
            out.push_back(std::move(element));
        }
        // Text does not end its own line after the last piece; the enclosing tag decides that in
        // step 10.
        out.back()->newLine = false;
        co_return;
    }
    const QString &name = node.name;
    // 2. Images by asset id, else from their source; 3. no video or svg.
    if (name == QLatin1String("img")) {
        co_await readPastedImage(node, out, assets);
        co_return;
    }
    if (name == QLatin1String("video") || name == QLatin1String("svg"))
        co_return;
    // 4. Headings, code, and the weight and slant of everything else.
    const bool heading = name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6';
    if (heading) {
        record.type = QStringLiteral("title");
        record.level = name.at(1).digitValue();
        // A bold set by an ancestor is not handed to the heading's runs.
        record.bold.reset();
    } else if (name == QLatin1String("pre")) {
        // The whole block becomes one code element and its children are not walked, so styles
        // inside it are dropped. Only a null lang is replaced by "text".
        const QString lang = node.node.attribute(QStringLiteral("lang"));
        out.push_back(std::make_unique<ZovCodeElement>(elementTextOf(node), lang.isNull() ? QStringLiteral("text") : lang));
        co_return;
    } else {
        const html::Style &style = *node.style;
        // A weight that is set decides bold both ways: 700 gives true and 400 gives false, even
        // under a bold ancestor. An unset weight keeps the inherited value.
        if (style.fontWeight)
            record.bold = *style.fontWeight == 700;
        if (style.fontStyle)
            record.italic = *style.fontStyle == html::FontStyle::Italic;
        // Resets the "title" inherited from a heading, so that a tag inside the heading does not
        // open a title of its own.
        record.type = QStringLiteral("text");
    }
    const QMap<QString, QString> attributes = node.attributes();
    // 5. Links with text are one run.
    if (name == QLatin1String("a")) {
        record.href = attributes.value(QStringLiteral("href"));
        const QString text = elementTextOf(node);
        // The run carries only its text and address, none of the inherited style, and the link's
        // children are not walked.
        if (!text.isEmpty()) {
            auto link = std::make_unique<ZovTextElement>(text);
            link->url = record.href;
            out.push_back(std::move(link));
            co_return;
        }
        // A link without text, such as one around an image, is walked like any other tag, and its
        // address is not passed down.
        record.href.reset();
    }
    // 6. Attributes of the editor's own HTML.
    const auto flag = [&](const char *key, std::optional<bool> &target) {
        if (attributes.value(QLatin1String(key)) == QLatin1String("true"))
            target = true;
    };
    flag("linethrough", record.lineThrough);
    flag("bold", record.bold);
    flag("italic", record.italic);
    flag("underline", record.underline);
    bool present = false;
    if (auto value = decimalAttribute(attributes, QStringLiteral("color"), present))
        record.color = value;
    if (auto value = decimalAttribute(attributes, QStringLiteral("background"), present))
        record.background = value;
    if (auto value = decimalAttribute(attributes, QStringLiteral("indent"), present))
        record.indent = int(*value);
    if (attributes.contains(QStringLiteral("itemtype")))
        record.itemType = attributes.value(QStringLiteral("itemtype"));
    // 7.
    const bool isBlock = !isInlineTag(name);
    // 8. A heading's runs are collected apart and become its children.
    ZovTextElement *title = nullptr;
    ElementList collected;
    if (record.type == QLatin1String("title")) {
        auto made = std::make_unique<ZovTextElement>();
        made->type = QStringLiteral("title");
        made->level = record.level.value_or(0);
        made->itemType = record.itemType;
        // This raw pointer stays valid while out grows, because moving the owning pointer does not
        // move the element.
        title = made.get();
        out.push_back(std::move(made));
    }
    ElementList &target = title ? collected : out;
    // Copies the collected text runs into the title. Elements of other kinds, such as images, do
    // not become children. The length is computed last, once the children are in place.
    const auto finishTitle = [&] {
        if (!title)
            return;
        std::vector<ZovTextElement> runs;
        for (auto &element : collected)
            if (auto *text = dynamic_cast<ZovTextElement *>(element.get()))
                runs.push_back(*text);
        title->children = std::move(runs);
        title->calcLength();
    };
    // 9.
    try {
        // Awaited one after another, so the elements keep document order even when an image has to
        // be fetched in between.
        for (const auto &child : node.children)
            co_await walkStyledNode(*child, target, record, assets);
    } catch (...) {
        // The title is already in out, so it receives the runs gathered before the failure.
        finishTitle();
        throw;
    }
    // 10.
    if (!target.empty()) {
        // The outermost tag to finish has the last word: for a p holding "one" and a b with "two",
        // the b sets newLine of "two" to false, then the p sets it to true.
        target.back()->newLine = isBlock;
    } else if (node.children.empty() && name != QLatin1String("empty")) {
        // A childless tag with nothing before it in target still yields an empty element, so an
        // empty paragraph at the start keeps its line.
        auto empty = styledText(record, QString());
        empty->newLine = isBlock;
        target.push_back(std::move(empty));
    }
    // 11.
    finishTitle();
}

} // namespace

// Returns clones of the editor's own copy when the body's copyid matches it, and nothing when
// there is no body, no id or no match. copies must outlive the task.
QCoro::Task<std::optional<ElementList>> parseCopyIdElement(CopyService &copies, QString text) {
    std::unique_ptr<StyledElement> root = styledTreeOf(text);
    StyledElement *body = bodyOf(root.get());
    if (!body)
        co_return std::nullopt;
    const QString id = body->node.attribute(QStringLiteral("copyid"));
    if (id.isNull())
        co_return std::nullopt;
    if (copies.copyId != id) {
        // Memory holds another copy or none, so the cache file is read and the ids are compared
        // again. This lets a copy made before a restart be pasted as long as the file still holds
        // it.
        co_await copies.readCopyCache(copies.cacheFolder());
        if (copies.copyId != id)
            co_return std::nullopt;
    }
    co_return copies.cloneCopyElements();
}

QCoro::Task<ElementList> parseHtmlToBlockElement(QString text, ZorvAssetsFileManager *assets) {
    // The root stays in the coroutine's frame because the walk refers to its nodes across
    // suspensions. Text without a body gives an empty list.
    std::unique_ptr<StyledElement> root = styledTreeOf(text);
    ElementList out;
    if (StyledElement *body = bodyOf(root.get()))
        co_await walkStyledNode(*body, out, ZovElementStyle{}, assets);
    co_return out;
}

} // namespace zorv::editor
