/*
 * Turns pasted HTML into editor elements. A worker parses the page into a styled tree, takes the
 * copy id from its body and lists the pictures to load; when that id matches the copy cache, the
 * cached elements can be returned without walking the page. Otherwise the pictures are loaded one
 * after another, and a worker walks the tree with an explicit stack into a flat element list,
 * which can then be grouped into blocks by line ends. These steps share one PreparedPaste, whose
 * raw node pointers are valid only while its tree lives.
 */
#include "zorv_editor/html_paste.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/image_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_html/css_parser.h"
#include "zorv_html/html_document.h"
#include "zorv_html/html_parser.h"
#include "zorv_html/replaced_element.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <cstring>
#include <limits>

#include <functional>

namespace zorv::editor {

using html::StyledElement;
using html::TextContentElement;

namespace {

// An element whose name is not in this set counts as a block, so its last text ends a line: "div"
// and "td" do, "span" does not.
const QSet<QString> &inlineTagNames() {
    static const QSet<QString> names{
        QStringLiteral("a"),    QStringLiteral("b"),     QStringLiteral("code"),   QStringLiteral("em"),
        QStringLiteral("font"), QStringLiteral("label"), QStringLiteral("i"),      QStringLiteral("input"),
        QStringLiteral("span"), QStringLiteral("strong"), QStringLiteral("textarea"), QStringLiteral("pre"),
        QStringLiteral("u"),    QStringLiteral("empty")};
    return names;
}

bool isTextLeaf(const StyledElement &node) { return dynamic_cast<const TextContentElement *>(&node) != nullptr; }

// Gives 3 for "h3"; "hr" and "h7" fail the digit range and give none.
std::optional<int> headingLevel(const QString &name) {
    if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6')
        return name.at(1).unicode() - u'0';
    return std::nullopt;
}

// A plain prefix test: "data:" and "file:" sources and addresses starting with "//" are refused.
bool pasteWebSource(const QString &source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

void pasteLog(const QString &line) { LogUtil::print(QStringLiteral("[HtmlPaste] ") + line); }

// A text element carrying the record's fields.
std::unique_ptr<ZovTextElement> styledText(const QString &text, const ZovElementStyle &record, bool newLine) {
    auto element = std::make_unique<ZovTextElement>(text);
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
    element->newLine = newLine;
    return element;
}

// The record is taken by value, so changes for this leaf do not reach its siblings. A decoration
// in the leaf's style replaces both flags, even with false. Each line becomes its own element:
// "a\nb" gives "a" with newLine true and "b" with false, and the enclosing node may later change
// the last one. split returns at least one piece, so back() is valid even for an empty leaf.
void walkTextLeaf(const TextContentElement &leaf, ZovElementStyle record, ElementList &out) {
    const html::Style &style = leaf.style.get();
    if (style.textDecoration) {
        record.underline = style.textDecoration->contains(html::TextDecoration::underline());
        record.lineThrough = style.textDecoration->contains(html::TextDecoration::lineThrough());
    }
    if (style.color)
        record.color = qint64(style.color->argb);
    for (const QString &piece : leaf.text.split(u'\n'))
        out.push_back(styledText(piece, record, true));
    out.back()->newLine = false;
}

// A decimal attribute of the editor's own HTML; a value that does not parse is skipped.
std::optional<qint64> decimalAttribute(const StyledElement &node, const QString &name) {
    const QString value = node.node.attribute(name);
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = value.trimmed().toLongLong(&ok);
    if (!ok) {
        pasteLog(QStringLiteral("FormatException: Invalid number (") + name + QStringLiteral("): ") + value);
        return std::nullopt;
    }
    return parsed;
}

// One open node on the walk's stack, standing in for a recursive call. The record holds the
// formatting passed down to the children, and next is the index of the child to visit when the
// walk comes back to this frame.
struct WalkFrame {
    const StyledElement *node;
    ZovElementStyle record;
    ElementList *target; // where this node's children put their elements
    std::size_t next = 0;
    bool isBlock = false;
    // Set for a heading only, and not owning: the title element belongs to the parent's target
    // list.
    ZovTextElement *title = nullptr;
    // Receives a heading's content until leaveElement moves it into the title. It lives on the
    // heap because target points to it, and that address must survive when the stack vector moves
    // its frames.
    std::unique_ptr<ElementList> collected;
};

// Steps 4 to 8 for an element that is not a leaf: the frame whose children are
// walked next, or none when the node is done.
std::optional<WalkFrame> enterElement(const StyledElement &node, ZovElementStyle record, ElementList &target,
                                      const PastedImages &images) {
    const QString &name = node.name;
    if (name == QLatin1String("img")) {
        // The pictures were loaded before the walk, so this is just a lookup. A node without an
        // entry, or with a null one, adds nothing. The element is cloned because the map is const
        // here.
        const auto found = images.find(&node);
        if (found != images.end() && found->second)
            target.push_back(found->second->clone());
        return std::nullopt;
    }
    if (name == QLatin1String("video") || name == QLatin1String("svg"))
        return std::nullopt;
    if (const std::optional<int> level = headingLevel(name)) {
        record.type = QStringLiteral("title");
        record.level = *level;
        // Drops bold inherited from outside the heading.
        record.bold.reset();
    } else if (name == QLatin1String("pre")) {
        const QString lang = node.node.attribute(QStringLiteral("lang"));
        // The subtree is flattened to its text and not walked, so markup inside a code block
        // leaves no formatting.
        target.push_back(
            std::make_unique<ZovCodeElement>(htmlElementText(node), lang.isNull() ? QStringLiteral("text") : lang));
        return std::nullopt;
    } else {
        const html::Style &style = node.style.get();
        // Only a weight of exactly 700 counts as bold. Another set weight, such as 400, writes
        // false and so ends bold inherited from the parent, while an unset one keeps the inherited
        // value.
        if (style.fontWeight)
            record.bold = *style.fontWeight == 700;
        if (style.fontStyle)
            record.italic = *style.fontStyle == html::FontStyle::Italic;
        record.type = QStringLiteral("text");
    }
    if (name == QLatin1String("a")) {
        const QString href = node.node.attribute(QStringLiteral("href"));
        record.href = href.isNull() ? std::nullopt : std::optional<QString>(href);
        // A link with text becomes a single element and its children are not walked, so formatting
        // and pictures inside it are dropped. A link without text, for example one around a
        // picture, is walked like any other node, but its address is cleared so that it is not
        // passed down.
        const QString text = htmlElementText(node);
        if (!text.isEmpty()) {
            auto link = std::make_unique<ZovTextElement>(text);
            link->url = record.href;
            target.push_back(std::move(link));
            return std::nullopt;
        }
        record.href.reset();
    }
    // These attributes can only switch a flag on; any value but "true" leaves it alone. They come
    // after the style checks, so bold="true" wins over a font weight of 400.
    for (const char *flag : {"linethrough", "bold", "italic", "underline"}) {
        if (node.node.attribute(QString::fromLatin1(flag)) != QLatin1String("true"))
            continue;
        if (std::strcmp(flag, "linethrough") == 0)
            record.lineThrough = true;
        else if (std::strcmp(flag, "bold") == 0)
            record.bold = true;
        else if (std::strcmp(flag, "italic") == 0)
            record.italic = true;
        else
            record.underline = true;
    }
    if (const auto color = decimalAttribute(node, QStringLiteral("color")))
        record.color = *color;
    if (const auto background = decimalAttribute(node, QStringLiteral("background")))
        record.background = *background;
    if (const auto indent = decimalAttribute(node, QStringLiteral("indent"))) {
        // Narrowed, a value past the range would come back as another indent.
        if (*indent >= std::numeric_limits<int>::min() && *indent <= std::numeric_limits<int>::max())
            record.indent = int(*indent);
        else
            pasteLog(QStringLiteral("RangeError: Invalid number (indent): ") + QString::number(*indent));
    }
    const QString itemType = node.node.attribute(QStringLiteral("itemtype"));
    if (!itemType.isNull())
        record.itemType = itemType;

    WalkFrame frame{&node, std::move(record), &target};
    frame.isBlock = !inlineTagNames().contains(name);
    // The title goes into the parent's list at once, which fixes its place in document order,
    // while the children are sent to a separate list. The raw pointer stays valid because the list
    // holds the element through a unique_ptr.
    if (frame.record.type == QLatin1String("title")) {
        auto title = std::make_unique<ZovTextElement>();
        title->type = QStringLiteral("title");
        title->level = frame.record.level.value_or(0);
        title->itemType = frame.record.itemType;
        frame.title = title.get();
        target.push_back(std::move(title));
        frame.collected = std::make_unique<ElementList>();
        frame.target = frame.collected.get();
    }
    return frame;
}

// Steps 10 and 11 once the node's children are done.
void leaveElement(WalkFrame &frame) {
    // For "<div>x</div>" the leaf leaves "x" with newLine false and the div then sets it to true.
    // A childless node that finds its target still empty adds an empty text, so an empty paragraph
    // at the start is kept; "empty" is the exception.
    ElementList &target = *frame.target;
    if (!target.empty())
        target.back()->newLine = frame.isBlock;
    else if (frame.node->children.empty() && frame.node->name != QLatin1String("empty"))
        target.push_back(styledText(QString(), frame.record, frame.isBlock));
    if (frame.title) {
        // A title holds text only, so other kinds collected under a heading are dropped here. The
        // length is computed last, once the children are in place.
        for (auto &element : *frame.collected)
            if (element->kind() == ElementKind::text)
                frame.title->children.push_back(std::move(static_cast<ZovTextElement &>(*element)));
        frame.title->calcLength();
    }
}

struct PreparedPaste {
    HtmlPasteTree tree;
    std::optional<QString> copyId;
    std::vector<const StyledElement *> images;
};

// Gathers everything that needs the whole tree in one pass off the UI thread. Without a body, the
// id and the picture list stay empty.
std::shared_ptr<PreparedPaste> preparePaste(const QString &html) {
    auto prepared = std::make_shared<PreparedPaste>();
    prepared->tree = buildHtmlPasteTree(html);
    if (const StyledElement *body = prepared->tree.body) {
        const QString id = body->node.attribute(QStringLiteral("copyid"));
        if (!id.isNull())
            prepared->copyId = id;
        prepared->images = pastedImageNodes(*body);
    }
    return prepared;
}

// The HTML is taken by value because a coroutine may outlive the caller's string; the closure
// keeps a copy of its own for the worker.
QCoro::Task<std::shared_ptr<PreparedPaste>> preparePasteOnWorker(QString html) {
    std::function<std::shared_ptr<PreparedPaste>()> prepare = [html] { return preparePaste(html); };
    std::shared_ptr<PreparedPaste> prepared = co_await zorv::onWorker(prepare);
    co_return prepared;
}

QCoro::Task<std::optional<ElementList>> cachedCopy(CopyService &copyService, std::optional<QString> copyId) {
    if (!copyId)
        co_return std::nullopt;
    // The id already in memory is tried first, and the cache folder is read only on a mismatch.
    // The second comparison is needed because the folder may hold another copy, or none; the
    // caller then falls back to the HTML.
    if (copyService.copyId() != copyId)
        co_await copyService.readCopyCache(copyService.folder());
    if (copyService.copyId() != copyId)
        co_return std::nullopt;
    co_return copyService.cloneCopyElements();
}

// The picture of one "img" node: a known asset by its id, else a picture fetched
// from its http(s) source; none when neither gives one.
QCoro::Task<std::unique_ptr<ZovImageElement>> pastedImage(const StyledElement *node,
                                                          ZorvAssetsFileManager &assetsManager) {
    const QString idAttribute = node->node.attribute(QStringLiteral("id"));
    const QString id = idAttribute.isNull() ? QString() : idAttribute;
    const std::optional<ZorvAssetsFile> known = co_await assetsManager.getFileInfo(id);
    // A known id counts only if its file still exists; otherwise the src attribute is tried. In
    // both cases the size is read from the file itself, not from the width and height in the HTML.
    if (known && known->path && QFileInfo(*known->path).isFile()) {
        const ImageSize size = co_await readImageFileSize(*known->path);
        co_return std::make_unique<ZovImageElement>(id, *known->path, size.width, size.height);
    }
    const QString source = node->node.attribute(QStringLiteral("src"));
    if (source.isNull())
        co_return std::unique_ptr<ZovImageElement>();
    // Pasted HTML may come from anywhere: it names no local file.
    if (!pasteWebSource(source)) {
        pasteLog(QStringLiteral("picture not taken in, not an http(s) address: ") + source);
        co_return std::unique_ptr<ZovImageElement>();
    }
    std::optional<ZorvAssetsFile> stored;
    try {
        stored = co_await assetsManager.parseFile(source);
    } catch (const AssetFetchError &e) {
        // One picture that cannot be fetched does not lose the paste.
        pasteLog(QStringLiteral("picture not fetched: ") + source + QStringLiteral(", ") + QString::fromUtf8(e.what()));
        co_return std::unique_ptr<ZovImageElement>();
    }
    if (!stored || !stored->path || stored->path->isEmpty())
        co_return std::unique_ptr<ZovImageElement>();
    const ImageSize size = co_await readImageFileSize(*stored->path);
    co_return std::make_unique<ZovImageElement>(stored->uuid, *stored->path, size.width, size.height);
}

// A large page's tree is torn down on a worker, not on the UI thread.
void releaseOnWorker(std::shared_ptr<PreparedPaste> prepared) {
    QThreadPool::globalInstance()->start([prepared = std::move(prepared)]() mutable { prepared.reset(); });
}

// The elements of a prepared page, grouped into blocks when asked; the walk and
// the grouping run on a worker.
QCoro::Task<ElementList> readPreparedPaste(std::shared_ptr<PreparedPaste> prepared,
                                           ZorvAssetsFileManager *assetsManager, bool grouped) {
    if (!prepared->tree.body)
        co_return ElementList();
    auto images = std::make_shared<PastedImages>();
    for (const StyledElement *node : prepared->images) {
        // Without an assets manager no picture is loaded, and the walk then drops the img nodes.
        if (!assetsManager)
            break;
        std::unique_ptr<ZovImageElement> image = co_await pastedImage(node, *assetsManager);
        (*images)[node] = std::move(image);
    }
    // The closure shares ownership of the tree and the pictures, so both outlive the worker's run.
    // The result travels in a shared_ptr because a list of unique_ptr elements cannot be copied.
    std::function<std::shared_ptr<ElementList>()> walk = [prepared, images, grouped] {
        ElementList elements = htmlTreeToElements(*prepared->tree.body, *images);
        return std::make_shared<ElementList>(grouped ? groupPastedElements(std::move(elements)) : std::move(elements));
    };
    std::shared_ptr<ElementList> elements = co_await zorv::onWorker(walk);
    // Drops the closure's hold on the tree. If it stayed, the last reference could be this one,
    // and the tree would be torn down here instead of on the worker.
    walk = nullptr;
    releaseOnWorker(std::move(prepared));
    ElementList result = std::move(*elements);
    co_return result;
}

} // namespace

HtmlPasteTree::HtmlPasteTree() = default;
HtmlPasteTree::HtmlPasteTree(HtmlPasteTree &&) noexcept = default;
HtmlPasteTree &HtmlPasteTree::operator=(HtmlPasteTree &&) noexcept = default;
HtmlPasteTree::~HtmlPasteTree() = default;

const QStringList &htmlPasteTags() {
    // The pieces join into one string before the split, so a piece followed by another must end in
    // a space: without it "span" and "strike" would fuse into "spanstrike". The last piece has
    // none, as a trailing space would add an empty tag.
    static const QStringList tags = QStringLiteral(
        // styled
        "abbr acronym address b bdi bdo big cite code data del dfn em font i ins kbd mark q rt s samp small span "
        "strike strong sub sup time tt u var wbr article aside blockquote body center dd div dl dt figcaption "
        "figure footer h1 h2 h3 h4 h5 h6 header hr html li main nav noscript ol p pre section summary ul "
        // interactive, replaced, layout, table cells, table definitions
        "a audio br iframe img svg template video rp rt ruby math details table tr tbody tfoot thead th td "
        "col colgroup").split(u' ');
    return tags;
}

// The style attributes are merged before anything reads the tree, since the walk looks at the
// merged style alone. body points into root and is null when the page has no body element.
HtmlPasteTree buildHtmlPasteTree(const QString &html) {
    HtmlPasteTree tree;
    tree.document = html::HtmlDocument::parse(html);
    tree.root = html::HtmlParser::lexDomTree(tree.document, QStringList(), htmlPasteTags(), html::TextStyle());
    applyInlineStyles(*tree.root);
    tree.body = htmlBodyElement(*tree.root);
    return tree;
}

// Joins the leaf texts in document order with no separator. An explicit stack keeps deeply nested
// pages from exhausting the call stack. Children are pushed in reverse so that the first is popped
// first: for children A and B, B goes in before A.
QString htmlElementText(const StyledElement &node) {
    QString text;
    std::vector<const StyledElement *> pending{&node};
    while (!pending.empty()) {
        const StyledElement *current = pending.back();
        pending.pop_back();
        if (const auto *leaf = dynamic_cast<const TextContentElement *>(current)) {
            text += leaf->text;
            continue;
        }
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return text;
}

// Returns the first body in document order, which may be the given node itself.
const StyledElement *htmlBodyElement(const StyledElement &node) {
    std::vector<const StyledElement *> pending{&node};
    while (!pending.empty()) {
        const StyledElement *current = pending.back();
        pending.pop_back();
        if (current->name == QLatin1String("body"))
            return current;
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

// Each node merges only its own style attribute, so the visiting order does not matter and the
// children can be pushed unreversed. A style that does not parse leaves the node as it was.
void applyInlineStyles(StyledElement &node) {
    std::vector<StyledElement *> pending{&node};
    while (!pending.empty()) {
        StyledElement *current = pending.back();
        pending.pop_back();
        const QString css = current->node.attribute(QStringLiteral("style"));
        if (!css.isNull())
            if (const std::optional<html::Style> parsed = html::inlineCssToStyle(css))
                current->style = current->style->merge(*parsed);
        for (auto &child : current->children)
            pending.push_back(child.get());
    }
}

// Must skip the same subtrees as enterElement, or pictures would be fetched that the walk never
// places: code blocks, videos, drawings and links with text are not walked, and a heading keeps
// only text. When a rule changes there, it has to change here too.
std::vector<const StyledElement *> pastedImageNodes(const StyledElement &body) {
    std::vector<const StyledElement *> found;
    std::vector<const StyledElement *> pending{&body};
    while (!pending.empty()) {
        const StyledElement *node = pending.back();
        pending.pop_back();
        const QString &name = node->name;
        if (isTextLeaf(*node) || name == QLatin1String("video") || name == QLatin1String("svg") ||
            name == QLatin1String("pre") || headingLevel(name))
            continue;
        if (name == QLatin1String("img")) {
            found.push_back(node);
            continue;
        }
        if (name == QLatin1String("a") && !htmlElementText(*node).isEmpty())
            continue;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return found;
}

// Walks depth first. A frame stays on the stack until its children are used up, then leaveElement
// closes it. Each child gets a copy of the parent's record, so formatting flows down but not
// sideways. Picture nodes must come from the same tree as body, since the map is keyed by node
// address.
ElementList htmlTreeToElements(const StyledElement &body, const PastedImages &images) {
    ElementList out;
    std::vector<WalkFrame> stack;
    if (const auto *leaf = dynamic_cast<const TextContentElement *>(&body)) {
        walkTextLeaf(*leaf, ZovElementStyle(), out);
        return out;
    }
    if (std::optional<WalkFrame> first = enterElement(body, ZovElementStyle(), out, images))
        stack.push_back(std::move(*first));
    while (!stack.empty()) {
        WalkFrame &frame = stack.back();
        if (frame.next >= frame.node->children.size()) {
            leaveElement(frame);
            stack.pop_back();
            continue;
        }
        const StyledElement &child = *frame.node->children[frame.next++];
        if (const auto *leaf = dynamic_cast<const TextContentElement *>(&child)) {
            walkTextLeaf(*leaf, frame.record, *frame.target);
            continue;
        }
        std::optional<WalkFrame> entered = enterElement(child, frame.record, *frame.target, images);
        if (entered)
            stack.push_back(std::move(*entered)); // may move the vector: `frame` is not used after this
    }
    return out;
}

// Text pieces are gathered until one ends a line, then become the children of one text block: a, b
// with newLine, c gives the blocks [a b] and [c]. Titles, pictures and code first flush what is
// pending, which keeps the order, and then stand as blocks of their own. Other kinds are dropped.
ElementList groupPastedElements(ElementList elements) {
    ElementList blocks;
    std::vector<ZovTextElement> pending;
    const auto flush = [&] {
        if (pending.empty())
            return;
        blocks.push_back(std::make_unique<ZovTextElement>(std::nullopt, std::move(pending)));
        pending.clear();
    };
    for (auto &element : elements) {
        switch (element->kind()) {
        case ElementKind::text: {
            auto &text = static_cast<ZovTextElement &>(*element);
            if (text.type == QLatin1String("title")) {
                flush();
                blocks.push_back(std::move(element));
                break;
            }
            const bool endsLine = text.newLine;
            pending.push_back(std::move(text));
            if (endsLine)
                flush();
            break;
        }
        case ElementKind::image:
        case ElementKind::code:
            flush();
            blocks.push_back(std::move(element));
            break;
        default:
            break;
        }
    }
    // The last line may have no line end, so what is still pending becomes the final block.
    flush();
    return blocks;
}

QCoro::Task<std::optional<ElementList>> parseCopyIdElement(CopyService &copyService, QString html) {
    std::shared_ptr<PreparedPaste> prepared = co_await preparePasteOnWorker(html);
    // Copied out first, because the next line gives the tree away.
    const std::optional<QString> copyId = prepared->copyId;
    releaseOnWorker(std::move(prepared));
    std::optional<ElementList> cached = co_await cachedCopy(copyService, copyId);
    co_return cached;
}

QCoro::Task<ElementList> parseHtmlToBlockElement(QString html, ZorvAssetsFileManager *assetsManager) {
    std::shared_ptr<PreparedPaste> prepared = co_await preparePasteOnWorker(html);
    ElementList elements = co_await readPreparedPaste(std::move(prepared), assetsManager, false);
    co_return elements;
}

QCoro::Task<ElementList> parseHtmlBlock(CopyService &copyService, ZorvAssetsFileManager *assetsManager, QString html) {
    std::shared_ptr<PreparedPaste> prepared = co_await preparePasteOnWorker(html);
    // The cache is asked before any picture is loaded, so pasting the editor's own copy fetches
    // nothing. None means the id was absent or did not match, and the HTML is read instead.
    std::optional<ElementList> cached = co_await cachedCopy(copyService, prepared->copyId);
    if (cached) {
        releaseOnWorker(std::move(prepared));
        ElementList copies = std::move(*cached);
        co_return copies;
    }
    ElementList blocks = co_await readPreparedPaste(std::move(prepared), assetsManager, true);
    co_return blocks;
}

} // namespace zorv::editor
