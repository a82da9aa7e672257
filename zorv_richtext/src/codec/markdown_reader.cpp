/*
 * Turns Markdown text into a document by walking parsed trees and emitting a flat list of blocks.
 * The text is parsed piece by piece, and one BlockReader takes the trees in order, so block ids
 * and the block list run on across pieces. Quotes and lists become no blocks of their own: the
 * reader counts how many are open and writes that as the quoted flag and the indent of the blocks
 * inside. Leaf content goes through an InlineReader, which merges text into runs and places
 * pictures and formulas between them.
 */
#include "zorv_richtext/codec/markdown_codec.h"

#include "codec/markdown_reader.h"
#include "codec/markdown_text.h"
#include "core/text/white_space.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_tree.h"
#include "zorv_richtext/codec/markdown_tree_pieces.h"
#include "zorv_richtext/document_schema.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// Markdown is read as CommonMark tools read it (cmark-gfm with the table, strike-through
// and task-list extensions, through the tree the block editor's import reads too; bare
// addresses stay text, as the writer writes an address that is text), then the tree
// becomes blocks: what the model cannot hold is reduced to what it
// can. Raw HTML is text ("<u>…</u>" in one container is underline), soft line breaks are
// blanks and hard ones line feeds, code spans are their text, "$…$" is a formula. Quotes
// nested in quotes are one quote, and code, tables and dividers inside a quote are quoted
// text (or nothing). A list item is its first paragraph (an empty item when its first
// block is something else); its further blocks are indented one step below it. A
// paragraph of one picture is a picture block (a video when its alt text says so).
// Both walks below keep their own stacks: nesting 100,000 deep reads without recursion.

namespace zorv::richtext {
namespace {

QString trimmed(const QString &s) { return detail::trimmedWhiteSpace(s); }
QString trimmedStart(const QString &s) { return detail::trimmedWhiteSpaceStart(s); }

using codec::isAsciiPunctuation;

// The capture is the title: "Video: Trip" gives "Trip". The regex is built once and then shared.
const QRegularExpression &videoAltRegex() {
    static const QRegularExpression re(QStringLiteral("^video\\s*:\\s*(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
// The word boundary lets "zorv-video" stand alone or before ";", but keeps "zorv-videos" from
// matching.
const QRegularExpression &videoMetaRegex() {
    static const QRegularExpression re(QStringLiteral("^zorv-video\\b"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A backslash before ASCII punctuation escapes it (in video fields written by the writer).
QString unescapePunctuation(const QString &text) {
    // Without a backslash there is nothing to undo, so the text is returned as it is.
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a\;b" becomes "a;b"; a backslash before a letter, or as the last character, is kept.
        if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
            out += text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A number only when it parses, is above zero and is finite: "1.5" gives 1.5, while "0", "-2",
// "inf" and "abc" give nothing.
std::optional<double> positiveDouble(const QString &text) {
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && d > 0 && std::isfinite(d))
        return d;
    return std::nullopt;
}

// Splits at ";" but not at "\;", and leaves the backslashes in, since the caller still has to tell
// "\=" from "=". The text "a=1\;2;b=3" gives "a=1\;2" and "b=3"; an empty text gives one empty
// part.
QStringList splitEscaped(const QString &text) {
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            current += text[i];
            current += text[i + 1];
            ++i;
        } else if (text[i] == u';') {
            parts << current;
            current.clear();
        } else {
            current += text[i];
        }
    }
    parts << current;
    return parts;
}

// Reads the fields that a picture title may carry after the "zorv-video" marker. No marker gives
// nullopt, a marker without fields an empty map, and videoFromMarkdown treats the two differently.
// For example "zorv-video; title=A\;B; file=x" gives title "A;B" and file "x". When a key comes
// twice, the later value wins.
std::optional<std::map<QString, QString>> parseVideoMetadata(const QString &title) {
    const QString t = trimmed(title);
    const auto match = videoMetaRegex().match(t);
    if (t.isEmpty() || !match.hasMatch())
        return std::nullopt;
    QString rest = trimmedStart(t.mid(match.capturedEnd(0)));
    if (rest.startsWith(u';'))
        rest = trimmedStart(rest.mid(1));
    std::map<QString, QString> result;
    if (rest.isEmpty())
        return result;
    for (const QString &raw : splitEscaped(rest)) {
        const QString part = trimmed(raw);
        if (part.isEmpty())
            continue;
        qsizetype eq = -1;
        for (qsizetype i = 0; i < part.size(); ++i) {
            // Skips the escaped character too, so "\=" does not end the key.
            if (part[i] == u'\\') {
                ++i;
                continue;
            }
            if (part[i] == u'=') {
                eq = i;
                break;
            }
        }
        // A part without "=", or with nothing before it, is dropped.
        if (eq <= 0)
            continue;
        // Unescaping comes last: done before the split, an escaped ";" or "=" would cut the value
        // apart.
        result[trimmed(part.left(eq))] = unescapePunctuation(trimmed(part.mid(eq + 1)));
    }
    return result;
}

// Builds a video from a picture's alt text, address and title. The title field is taken from the
// metadata, else from a picture title that has no marker, else from the alt text after "video:".
// With a marker but no title key the alt text decides, so the marker itself is never shown as a
// title.
BlockPtr videoFromMarkdown(const QString &alt, const QString &id, const QString &source, const QString &title) {
    const auto meta = parseVideoMetadata(title);
    auto value = [&](const char *key) -> std::optional<QString> {
        if (!meta)
            return std::nullopt;
        auto it = meta->find(QString::fromLatin1(key));
        return it == meta->end() ? std::nullopt : std::optional<QString>(it->second);
    };
    VideoBlockFields f;
    if (auto t = value("title")) {
        f.title = *t;
    } else if (!meta && !trimmed(title).isEmpty()) {
        f.title = trimmed(title);
    } else {
        const auto m = videoAltRegex().match(trimmed(alt));
        f.title = m.hasMatch() ? trimmed(m.captured(1)) : QString();
    }
    f.assetId = value("assetId").value_or(QString());
    f.playbackUrl = value("playbackUrl").value_or(QString());
    f.file = value("file").value_or(QString());
    // When the metadata names the video, the picture's address is used only if it adds something:
    // with assetId "a1" and address "a1" the playback URL stays empty, with address "clip" it
    // becomes "clip". Without any of the three fields, the address is the asset id.
    if (!f.assetId.isEmpty() || !f.playbackUrl.isEmpty() || !f.file.isEmpty()) {
        if (f.playbackUrl.isEmpty() && !source.isEmpty() && source != f.assetId && source != f.file)
            f.playbackUrl = source;
    } else {
        f.assetId = source;
    }
    f.coverUrl = value("coverUrl").value_or(QString());
    f.description = value("description").value_or(QString());
    f.uploadError = value("uploadError").value_or(QString());
    // A ratio that is no positive number leaves the field unset.
    if (auto ratio = value("aspectRatio"))
        f.aspectRatio = positiveDouble(*ratio);
    if (auto status = value("uploadStatus"))
        f.uploadStatus = parseFileUploadStatus(Json(status->toStdString()));
    return VideoBlockNode::create(id, std::move(f));
}

// "Video" and "video: Trip" count, "videography" does not; letter case and blanks around the text
// do not matter.
bool isVideoAlt(const QString &alt) {
    const QString lowered = trimmed(alt).toLower();
    return lowered == QLatin1String("video") || lowered.startsWith(QLatin1String("video:"));
}

bool isType(const MarkdownNode &node, const char *type) { return node.type() == QLatin1String(type); }

// The text of a node's subtree with line breaks as blanks (alt text, formula sources).
QString flatText(const MarkdownNode &node) {
    QString text = node.textContent();
    text.replace(u'\n', u' ');
    return text;
}

QString imageAltOf(const MarkdownNode &image) { return flatText(image); }

// The task box at the start of an item's text that the parser left as text (in a quote):
// the box and the blanks after it go, and the item is checked when the box says so.
std::optional<bool> takeTaskBox(const MarkdownNode &paragraph, InlineList &content) {
    const auto box = paragraph.attribute(QStringLiteral("taskBox"));
    // No box, or a first inline that is not text starting with a bracketed character, leaves
    // content as it was.
    if (!box || content.isEmpty())
        return std::nullopt;
    const TextRun *run = content[0]->asTextRun();
    if (!run || run->text().size() < 3 || run->text()[0] != u'[' || run->text()[2] != u']')
        return std::nullopt;
    std::vector<InlinePtr> rest(content.begin(), content.end());
    // "[x] buy" becomes "buy". When the run held only the box, as in "[x] **buy**", the whole run
    // goes, so that no empty run is left in front.
    const QString after = trimmedStart(run->text().mid(3));
    if (after.isEmpty())
        rest.erase(rest.begin());
    else
        rest[0] = TextRun::create(after, run->attributes());
    content = InlineList(std::move(rest));
    return *box != QLatin1String(" ");
}

// Inline content of a leaf (paragraph, heading, table cell) as runs and embeds; neighbouring
// text of the same marks is one run. Hard breaks are line feeds where the block holds lines
// (paragraphs, items), blanks elsewhere (headings, table cells).
class InlineReader {
public:
    explicit InlineReader(bool lineFeeds) : _lineFeeds(lineFeeds) {}

    // Walks the container depth first with its own stack. Marks are handed down by value: each
    // element's frame holds the attributes its children start from, so leaving an element needs no
    // undo. The text gathers in _pending and reaches _nodes when the marks change, an embed comes
    // or the walk ends.
    InlineList read(const MarkdownNode &container) {
        struct Frame {
            MarkdownNode node;
            int next = 0;
            TextAttributes attributes; // what the children inherit, underline aside
            std::vector<char> underlineTags; // per child: 1 opens underline, 2 closes it
            int underline = 0;
        };
        std::vector<Frame> stack;
        auto push = [&](const MarkdownNode &node, TextAttributes attributes) {
            Frame frame{node, 0, std::move(attributes), underlineTags(node), 0};
            stack.push_back(std::move(frame));
        };
        push(container, TextAttributes());
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next >= frame.node.childCount()) {
                stack.pop_back();
                continue;
            }
            // Advanced before the child is handled, so the frame goes on with the next sibling
            // once the child's own frame is done.
            const int index = frame.next++;
            const MarkdownNode child = frame.node.child(index);
            TextAttributes current = frame.attributes;
            if (frame.underline > 0)
                current.underline = true;
            if (const char tag = frame.underlineTags.empty() ? 0 : frame.underlineTags[size_t(index)]) {
                // The tag itself gives no text. The count is a depth: in "<u>a<u>b</u>c</u>" it
                // runs 1, 2, 1, 0, so "c" is still underlined.
                frame.underline += tag == 1 ? 1 : -1;
                continue;
            }
            if (child.isText()) {
                if (const auto kind = child.attribute(QStringLiteral("break")))
                    addText(*kind == QLatin1String("hard") && _lineFeeds ? QStringLiteral("\n") : QStringLiteral(" "),
                            current);
                else
                    addText(child.text(), current);
                continue;
            }
            const QString &type = child.type();
            if (type == QLatin1String("inlineCode")) {
                // Marks around the code, such as bold or a link, still apply to its text.
                addText(flatText(child), current);
            } else if (type == QLatin1String("image")) {
                addImage(child, current);
            } else if (type == QLatin1String("formula-inline") || type == QLatin1String("formula-block")) {
                const QString source = trimmed(flatText(child));
                // A formula of blanks has no source to show, so "$ $" goes back to text with its
                // dollar signs.
                if (source.isEmpty()) {
                    const QString dollars = type == QLatin1String("formula-inline") ? QStringLiteral("$")
                                                                                     : QStringLiteral("$$");
                    addText(dollars + flatText(child) + dollars, current);
                } else {
                    // Of the marks around it a formula keeps the link alone; bold, italic and the
                    // others are dropped.
                    TextAttributes embedAttributes;
                    embedAttributes.url = current.url;
                    addEmbed(InlineEmbed::create(QStringLiteral("formula"),
                                                 formulaDataWithText(Json::object(), source),
                                                 std::move(embedAttributes)));
                }
            } else {
                if (type == QLatin1String("emphasis"))
                    current.italic = true;
                else if (type == QLatin1String("strongEmphasis"))
                    current.bold = true;
                else if (type == QLatin1String("strikethrough"))
                    current.lineThrough = true;
                else if (type == QLatin1String("link")) {
                    const QString url = child.attribute(QStringLiteral("destination")).value_or(QString());
                    // A link without a destination adds no mark; its text is read like the rest.
                    if (!url.isEmpty())
                        current.url = url;
                }
                // The push may move the stack's storage and leave frame dangling, so nothing may
                // use frame after it in this round.
                push(child, std::move(current));
            }
        }
        // Writes the last run, which no later change of marks or embed has pushed out.
        flush();
        return InlineList(std::move(_nodes));
    }

private:
    const bool _lineFeeds;
    std::vector<InlinePtr> _nodes;
    QString _pending;
    // The marks of the text in _pending; they mean something only while _pending is not empty.
    TextAttributes _pendingAttributes;

    // "<u>" and "</u>" among one element's children pair as brackets do; the ones that
    // pair are underline, the others stay text.
    static std::vector<char> underlineTags(const MarkdownNode &node) {
        // One entry per child, or none at all when no pair is found, which read() takes as no
        // tags. The pairing stays within one element: in "<u>*a</u>*" the closing tag is a child
        // of the emphasis, so both tags stay text.
        std::vector<char> tags;
        std::vector<int> open;
        const int n = node.childCount();
        for (int i = 0; i < n; ++i) {
            const MarkdownNode child = node.child(i);
            if (!child.isText() || !child.attribute(QStringLiteral("html")))
                continue;
            if (child.text() == QLatin1String("<u>")) {
                open.push_back(i);
            } else if (child.text() == QLatin1String("</u>") && !open.empty()) {
                if (tags.empty())
                    tags.assign(size_t(n), 0);
                // A closing tag pairs with the nearest open one. An opening tag is marked only
                // here, so one that is never closed keeps 0 and is read as text.
                tags[size_t(open.back())] = 1;
                tags[size_t(i)] = 2;
                open.pop_back();
            }
        }
        return tags;
    }

    void addText(const QString &text, const TextAttributes &attributes) {
        if (text.isEmpty())
            return;
        // Text with other marks closes the run so far; equal marks let it grow, so "a", a soft
        // break and "b" make the single run "a b".
        if (!_pending.isEmpty() && !(_pendingAttributes == attributes))
            flush();
        if (_pending.isEmpty())
            _pendingAttributes = attributes;
        _pending += text;
    }

    void flush() {
        if (_pending.isEmpty())
            return;
        _nodes.push_back(TextRun::create(std::move(_pending), std::move(_pendingAttributes)));
        // Set back by hand, since a moved-from string has no promised content and addText relies
        // on _pending being empty.
        _pending = QString();
        _pendingAttributes = TextAttributes();
    }

    void addEmbed(InlinePtr embed) {
        // The text before the embed must be written first to keep the reading order.
        flush();
        _nodes.push_back(std::move(embed));
    }

    void addImage(const MarkdownNode &image, const TextAttributes &current) {
        const QString source = image.attribute(QStringLiteral("destination")).value_or(QString());
        const QString alt = imageAltOf(image);
        if (source.isEmpty()) { // no picture to show: its text, as the writer writes it
            addText(QStringLiteral("![") + alt + QStringLiteral("]()"), current);
            return;
        }
        Json data = Json::object();
        // The alt text goes into both fields; the caption is set only when the picture has a
        // title.
        data["assetId"] = source;
        data["text"] = alt;
        data["altText"] = alt;
        if (const auto title = image.attribute(QStringLiteral("title")); title && !title->isEmpty())
            data["caption"] = *title;
        TextAttributes attributes;
        attributes.url = current.url; // a picture inside a link keeps the link
        addEmbed(InlineEmbed::create(QStringLiteral("image"), std::move(data), std::move(attributes)));
    }
};

InlineList readInline(const MarkdownNode &node) {
    return InlineReader(isType(node, "paragraph")).read(node);
}

// Blocks of the trees of one text's pieces, read one after the other.
class BlockReader {
public:
    // Called once for each piece. The stack is empty again at the end, and with it the quote and
    // list counts are back at zero, while _counter and _blocks carry on: ids stay unique and
    // blocks stay in order over the pieces.
    void read(const MarkdownTree &tree) {
        push(tree.root());
        while (!_stack.empty()) {
            Frame &frame = _stack.back();
            if (frame.next >= frame.node.childCount()) {
                leave();
                continue;
            }
            const MarkdownNode child = frame.node.child(frame.next++);
            if (child.isText())
                continue;
            // The first block of an item decides its text. A paragraph, heading or HTML block is
            // used up here, so a picture alone in it becomes an embed in the item and not a
            // picture block. With a different first block, such as a nested list, an empty item is
            // written and the block is then read as usual below it.
            if (frame.kind == Kind::item && !frame.itemWritten) {
                frame.itemWritten = true;
                if (isTextBlock(child)) {
                    InlineList content = textOfBlock(child);
                    const std::optional<bool> box = takeTaskBox(child, content);
                    addItem(frame, std::move(content), box);
                    continue;
                }
                addItem(frame, {});
            }
            const QString &type = child.type();
            if (type == QLatin1String("blockquote") || type == QLatin1String("bulletList") ||
                type == QLatin1String("orderedList") || type == QLatin1String("listItem")) {
                // Growing the stack may invalidate frame, so it is not touched again in this
                // round.
                push(child);
            } else {
                readLeaf(child);
            }
        }
    }

    // Moves the blocks out, so it belongs after the last read().
    std::vector<BlockPtr> take() { return std::move(_blocks); }

private:
    enum class Kind { document, quote, list, item };
    struct Frame {
        MarkdownNode node;
        Kind kind;
        int next = 0;
        // Whether the item's own block is out; leave() writes an empty one if it is not.
        bool itemWritten = false;
        std::size_t blocksAtStart = 0;
    };

    std::vector<Frame> _stack;
    std::vector<BlockPtr> _blocks;
    int _counter = 0;
    // Open quotes and open lists on the stack: push() raises them and leave() lowers them, so the
    // attributes need no walk up the stack.
    int _quotes = 0;
    int _lists = 0;

    // Asks the schema to clamp the largest int, which yields its limit without a second copy of
    // the number here.
    static int maxIndent() { return DocumentSchema::defaultSchema().clampIndent(std::numeric_limits<int>::max()); }

    // Ids follow the order of creation, such as "md-0-h" and then "md-1-p"; the number alone makes
    // them unique, the kind is there for reading.
    QString newId(const char *kind) { return QStringLiteral("md-%1-%2").arg(_counter++).arg(QLatin1String(kind)); }

    void push(const MarkdownNode &node) {
        const QString &type = node.type();
        // The root matches none of the types below and keeps this kind, which changes no count.
        Kind kind = Kind::document;
        if (type == QLatin1String("blockquote")) {
            kind = Kind::quote;
            ++_quotes;
        } else if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList")) {
            kind = Kind::list;
            ++_lists;
        } else if (type == QLatin1String("listItem")) {
            kind = Kind::item;
        }
        _stack.push_back(Frame{node, kind, 0, false, _blocks.size()});
    }

    void leave() {
        // A copy, because the frame is still needed after it is popped.
        Frame frame = _stack.back();
        _stack.pop_back();
        if (frame.kind == Kind::quote) {
            --_quotes;
            // An empty quote is an empty quoted paragraph.
            if (frame.node.childCount() == 0) {
                BlockAttributes a = blockAttributes();
                // Set by hand: this quote is already off the count, so blockAttributes() alone
                // would leave an outermost quote unquoted.
                a.quoted = true;
                _blocks.push_back(TextBlockNode::paragraph(newId("quote"), {}, a));
            }
        } else if (frame.kind == Kind::list) {
            --_lists;
        } else if (frame.kind == Kind::item && !frame.itemWritten) {
            // An item with no block in it still shows as an empty item. Its list is still on the
            // stack, so the indent comes out right.
            addItem(frame, {});
        }
    }

    bool quoted() const { return _quotes > 0; }

    // A block that is no item: indented one step below the items around it.
    BlockAttributes blockAttributes() const {
        BlockAttributes a;
        // In the second paragraph of an item in a list within a list, _lists is 2 and the indent
        // 2, while the item itself has 1. Deeper nesting stays at the schema's limit.
        if (_lists > 0)
            a.indent = qMin(_lists, maxIndent());
        if (quoted())
            a.quoted = true;
        return a;
    }

    static bool isTextBlock(const MarkdownNode &node) {
        return isType(node, "paragraph") || isType(node, "atxHeading") || isType(node, "setextHeading") ||
               isType(node, "htmlBlock");
    }

    // The inline content of a paragraph, heading or HTML block (its text, lines as line feeds).
    static InlineList textOfBlock(const MarkdownNode &node) {
        if (isType(node, "htmlBlock")) {
            // Raw HTML skips the inline reader, so its tags stay as text.
            const QString text = node.textContent();
            return text.isEmpty() ? InlineList{} : InlineList{TextRun::create(text)};
        }
        return readInline(node);
    }

    void addItem(const Frame &item, InlineList content, std::optional<bool> box = std::nullopt) {
        BlockAttributes a;
        // The outermost list counts as 1 but its items stand at indent 0, hence the one taken off.
        a.indent = qMin(qMax(0, _lists - 1), maxIndent());
        const bool ordered = item.node.attribute(QStringLiteral("number")).has_value();
        std::optional<bool> checked;
        // The parser's own task state goes first; the box found in the text serves only when there
        // is none.
        if (const auto task = item.node.attribute(QStringLiteral("taskListItem")))
            checked = *task != QLatin1String("unchecked");
        else
            checked = box;
        const char *kind = "li";
        // The number decides before the box: "1. [x] a" stays an ordered item and is checked as
        // well, and only an unnumbered item turns into a task.
        if (ordered) {
            kind = "oli";
            a.listType = QStringLiteral("ordered");
            a.checked = checked;
        } else if (checked) {
            kind = "task";
            a.listType = QStringLiteral("task");
            a.checked = checked;
        }
        if (quoted()) {
            a.quoted = true;
            // Inside a quote only the kind in the id changes; the list type and the checked state
            // stay.
            kind = "li";
        }
        _blocks.push_back(TextBlockNode::create(newId(kind), BlockType::listItem, std::move(content), a));
    }

    void readLeaf(const MarkdownNode &node) {
        const QString &type = node.type();
        if (type == QLatin1String("paragraph")) {
            readParagraph(node);
        } else if (type == QLatin1String("atxHeading") || type == QLatin1String("setextHeading")) {
            BlockAttributes a = blockAttributes();
            // A missing or unreadable level ends up as 1, and a level above 6 as 6.
            a.level = qBound(1, node.attribute(QStringLiteral("level")).value_or(QStringLiteral("1")).toInt(), 6);
            _blocks.push_back(TextBlockNode::create(newId("h"), BlockType::heading, readInline(node), a));
        } else if (type == QLatin1String("htmlBlock")) {
            const InlineList content = textOfBlock(node);
            if (!content.isEmpty())
                _blocks.push_back(TextBlockNode::paragraph(newId(quoted() ? "quote" : "p"), content, blockAttributes()));
        } else if (type == QLatin1String("fencedCodeBlock") || type == QLatin1String("indentedCodeBlock")) {
            const QString code = node.textContent();
            if (quoted()) {
                addQuotedText(code);
                return;
            }
            // The whole info string is the language, apart from the names that
            // isMermaidCodeLanguage accepts, which are stored as "mermaid".
            const QString info = node.attribute(QStringLiteral("info")).value_or(QString());
            const QString language = MarkdownCodec::isMermaidCodeLanguage(info) ? QStringLiteral("mermaid") : info;
            _blocks.push_back(CodeBlockNode::create(newId("code"), {code, language}, blockAttributes()));
        } else if (type == QLatin1String("thematicBreak")) {
            if (!quoted())
                _blocks.push_back(DividerBlockNode::create(newId("hr"), blockAttributes()));
        } else if (type == QLatin1String("table")) {
            readTable(node);
        } else {
            // A kind of block the model has no place for: its text.
            const QString text = trimmed(node.textContent());
            if (!text.isEmpty())
                _blocks.push_back(TextBlockNode::paragraph(newId(quoted() ? "quote" : "p"),
                                                           InlineList{TextRun::create(text)}, blockAttributes()));
        }
    }

    // Code or a table inside a quote: quoted text of its lines.
    void addQuotedText(const QString &text) {
        const QString plain = trimmed(text);
        // Code or a table with nothing but blanks leaves no block in the quote.
        if (plain.isEmpty())
            return;
        _blocks.push_back(TextBlockNode::paragraph(newId("quote"), InlineList{TextRun::create(plain)}, blockAttributes()));
    }

    void readParagraph(const MarkdownNode &node) {
        // One picture and nothing but blanks around it, outside a quote: a picture block.
        std::optional<MarkdownNode> image;
        // Inside a quote this starts false, so the loop is skipped and the picture is read as
        // inline content.
        bool alone = !quoted();
        for (int i = 0; i < node.childCount() && alone; ++i) {
            const MarkdownNode child = node.child(i);
            // Raw HTML beside the picture counts as content even when it shows nothing, as does a
            // second picture or an element such as a link around it.
            if (child.isText() && (child.attribute(QStringLiteral("html")) || !trimmed(child.text()).isEmpty()))
                alone = false;
            else if (!child.isText() && (image || !isType(child, "image")))
                alone = false;
            else if (!child.isText())
                image = child;
        }
        const QString source =
            image ? image->attribute(QStringLiteral("destination")).value_or(QString()) : QString();
        // A picture without an address falls through to the inline reader, which writes it as
        // text.
        if (alone && image && !source.isEmpty()) {
            const QString alt = imageAltOf(*image);
            const QString title = image->attribute(QStringLiteral("title")).value_or(QString());
            if (isVideoAlt(alt)) {
                // videoFromMarkdown knows nothing of the quotes and lists around the block, so
                // indent and quoting are added afterwards.
                _blocks.push_back(videoFromMarkdown(alt, newId("video"), source, title)->withAttributes(blockAttributes()));
                return;
            }
            ImageBlockFields f;
            f.assetId = source;
            f.altText = alt;
            f.caption = title;
            _blocks.push_back(ImageBlockNode::create(newId("image"), std::move(f), blockAttributes()));
            return;
        }
        InlineList content = readInline(node);
        // A paragraph that reads as nothing gives no block.
        if (content.isEmpty())
            return;
        _blocks.push_back(TextBlockNode::paragraph(newId(quoted() ? "quote" : "p"), std::move(content), blockAttributes()));
    }

    void readTable(const MarkdownNode &node) {
        std::vector<std::vector<InlineList>> rows;
        std::map<int, QString> alignments;
        for (int r = 0; r < node.childCount(); ++r) {
            const MarkdownNode row = node.child(r);
            if (!isType(row, "tableRow"))
                continue;
            std::vector<InlineList> cells;
            for (int c = 0; c < row.childCount(); ++c) {
                const MarkdownNode cell = row.child(c);
                // Alignments come from the first row alone, as no row is stored yet while it is
                // read. Columns without one get no entry in the map.
                if (rows.empty())
                    if (const auto align = cell.attribute(QStringLiteral("textAlign")))
                        alignments[int(cells.size())] = *align;
                cells.push_back(readInline(cell));
            }
            rows.push_back(std::move(cells));
        }
        // A quoted table becomes one paragraph with tabs between cells and line feeds between
        // rows: rows "a", "b" and "c", "d" give "a\tb\nc\td". Marks and alignments are lost.
        if (quoted()) {
            QStringList lines;
            for (const auto &cells : rows) {
                QStringList texts;
                for (const InlineList &cell : cells)
                    texts << inlinePlainText(cell);
                lines << texts.join(u'\t');
            }
            addQuotedText(lines.join(u'\n'));
            return;
        }
        const QString id = newId("table");
        std::vector<TableRow> tableRows;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<TableCellPtr> cells;
            for (size_t c = 0; c < rows[r].size(); ++c) {
                TableCellNode::Fields f;
                // Cell ids build on the table's id, with rows and columns from 0:
                // "md-4-table-r0-c1", and "-p" added for the paragraph inside.
                f.id = QStringLiteral("%1-r%2-c%3").arg(id).arg(r).arg(c);
                f.blocks = BlockVector{TextBlockNode::paragraph(f.id + QStringLiteral("-p"), std::move(rows[r][c]))};
                // The first row is the header row.
                f.isHeader = r == 0;
                cells.push_back(TableCellNode::create(std::move(f)));
            }
            tableRows.emplace_back(std::move(cells));
        }
        TableModel table;
        table.rows = SharedList<TableRow>(std::move(tableRows));
        table.columnAlignments = std::move(alignments);
        _blocks.push_back(TableBlockNode::create(id, std::move(table), blockAttributes()));
    }
};

} // namespace

// The piece size counts UTF-8 bytes, not QString characters, because the text is converted before
// it is cut.
DocumentPtr detail::decodeMarkdown(const QString &markdown, qsizetype pieceBytes) {
    // A piece at a time: a long text's parse is never held whole.
    MarkdownTreePieces pieces(markdown.toUtf8(), pieceBytes);
    // One reader for all pieces; a new one for each would start the ids at 0 again and repeat
    // them.
    BlockReader reader;
    while (!pieces.atEnd())
        reader.read(pieces.next());
    return RichTextDocument::create(1, BlockVector(reader.take()));
}

DocumentPtr MarkdownCodec::decode(const QString &markdown) {
    return detail::decodeMarkdown(markdown, MarkdownTreePieces::kPieceBytes);
}

} // namespace zorv::richtext
