/*
 * Holds a paragraph of rich text as a small tree, own text first and styled child runs after it,
 * and turns it into JSON, CRDT types, display spans, plain text, Markdown and HTML. Positions
 * count UTF-16 units through own text and children in order, but a formula or image counts as one.
 * Each element caches its offset and length; calcLength refreshes them and drops children without
 * text. Splitting, deleting and position lookup rely on current offsets, so methods that change
 * the text finish by calling calcLength. Inserting is a split followed by two merges.
 */
#include "zorv_editor/entity/zov_text_element.h"

#include "commons/entity/element_json_read.h"
#include "commons/entity/element_json_write.h"
#include "zorv_editor/entity/element_export.h"

#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"

#include <algorithm>

namespace zorv::editor {

using namespace detail;

namespace {

// Largest number of "#" a Markdown heading takes; deeper levels would only make text.
constexpr int kMaxMarkdownHeadingMarks = 6;
// The toolkit's light blue, for links without a colour of their own.
constexpr quint32 kLinkColor = 0xFF03A9F4u;
// Background colours paint at 80 % opacity.
constexpr quint32 kBackgroundAlpha = 204u;

// A cut index that falls between the halves of a surrogate pair moves before the pair.
qsizetype runCutBefore(const QString &s, qsizetype i) {
    // With the letter a, an emoji and b, the emoji takes indices 1 and 2, so a cut at 2 becomes 1
    // here and 3 in runCutAfter. Clamping first lets callers pass negative or too large indices,
    // and the range test keeps both at() calls inside the string.
    i = std::clamp<qsizetype>(i, 0, s.size());
    if (i > 0 && i < s.size() && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate())
        --i;
    return i;
}

// ... or after it.
qsizetype runCutAfter(const QString &s, qsizetype i) {
    i = std::clamp<qsizetype>(i, 0, s.size());
    if (i > 0 && i < s.size() && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate())
        ++i;
    return i;
}

// [from, to) of a run's text, widened to whole characters.
QString runSlice(const QString &s, qsizetype from, qsizetype to) {
    // Both ends move outwards: for a, an emoji and b, the range [2, 3) becomes [1, 3) and yields
    // the whole emoji instead of a lone low surrogate.
    from = runCutBefore(s, from);
    to = runCutAfter(s, to);
    return to > from ? s.mid(from, to - from) : QString(QLatin1String(""));
}

// The run's text without [from, to), widened to whole characters.
QString runWithout(const QString &s, qsizetype from, qsizetype to) {
    // Widens exactly as runSlice does, so the same range names the same characters in both.
    // Removing [2, 3) from a, an emoji and b leaves "ab".
    from = runCutBefore(s, from);
    to = runCutAfter(s, to);
    if (to <= from)
        return s;
    QString out = s;
    out.remove(from, to - from);
    return out;
}

// Unset and explicitly false both read as off. Code that must tell them apart looks at the
// optional itself.
bool isFlagSet(const std::optional<bool> &b) { return b && *b; }

// Tests whether the child has a value, not whether that value is true: a run with bold set to
// false inside a bold parent stays not bold.
template <typename T>
std::optional<T> childOrParent(const std::optional<T> &child, const std::optional<T> &parent) {
    return child ? child : parent;
}

} // namespace

// Inside the initialisers the parameters hide the members of the same name, so each member is
// filled by moving from its parameter. Measuring here means a new element has valid offsets at
// once and holds no child without text.
ZovTextElement::ZovTextElement(std::optional<QString> text, std::vector<ZovTextElement> children)
    : ZovElement(QStringLiteral("text")), text(std::move(text)), children(std::move(children)) {
    calcLength();
}

// The children are held by value, so the copy constructor copies the whole tree and the clone
// shares no run with this element.
std::unique_ptr<ZovElement> ZovTextElement::clone() const { return std::make_unique<ZovTextElement>(*this); }

// ---- JSON ----

Json ZovTextElement::getAllAttributes() const {
    // An unset optional leaves its key out, while a flag set to false is written, so the output
    // still tells "not bold" from "not stated". A new field has to be added here, in appendJson
    // and in getYMap.
    Json out = Json::object();
    writeBaseKeys(out);
    if (text)
        out["text"] = text->toStdString();
    if (color)
        out["color"] = *color;
    if (background)
        out["background"] = *background;
    if (bold)
        out["bold"] = *bold;
    if (italic)
        out["italic"] = *italic;
    if (lineThrough)
        out["lineThrough"] = *lineThrough;
    if (underline)
        out["underline"] = *underline;
    if (remark)
        out["remark"] = *remark;
    if (itemType)
        out["itemType"] = itemType->toStdString();
    if (checked)
        out["checked"] = *checked;
    return out;
}

// Each child writes only its own attributes. Style taken from the parent is not filled in, so the
// tree reads back with the same unset values.
Json ZovTextElement::toJson() const {
    Json out = getAllAttributes();
    if (!children.empty()) {
        Json list = Json::array();
        for (const auto &child : children)
            list.push_back(child.toJson());
        out["children"] = std::move(list);
    }
    return out;
}

// Writes the object into one growing string instead of building a Json tree first, and the
// children append to that same string. appendBaseKeys has to leave the object open, since only the
// closing brace is added here.
void ZovTextElement::appendJson(std::string &out) const {
    appendBaseKeys(out);
    if (text) {
        appendJsonKey(out, "text");
        appendJsonString(out, *text);
    }
    if (color) {
        appendJsonKey(out, "color");
        appendJsonInt(out, *color);
    }
    if (background) {
        appendJsonKey(out, "background");
        appendJsonInt(out, *background);
    }
    // Pointers to the members let one loop write the flags without copying them, in the order
    // getAllAttributes uses.
    const std::pair<const char *, const std::optional<bool> *> flags[] = {
        {"bold", &bold}, {"italic", &italic}, {"lineThrough", &lineThrough}, {"underline", &underline}, {"remark", &remark}};
    for (const auto &[key, flag] : flags)
        if (*flag) {
            appendJsonKey(out, key);
            appendJsonBool(out, **flag);
        }
    if (itemType) {
        appendJsonKey(out, "itemType");
        appendJsonString(out, *itemType);
    }
    if (checked) {
        appendJsonKey(out, "checked");
        appendJsonBool(out, *checked);
    }
    if (!children.empty()) {
        appendJsonKey(out, "children");
        out += '[';
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i)
                out += ',';
            children[i].appendJson(out);
        }
        out += ']';
    }
    out += '}';
}

// ---- lengths ----

bool ZovTextElement::isLeafItem() const {
    // These two kinds take one position whatever their text holds, and the methods below never cut
    // through them.
    return itemType && (*itemType == QLatin1String("formula") || *itemType == QLatin1String("image"));
}

// Own text only, without the children. A formula whose text is "x^2" gives 1, not 3, and an unset
// text gives 0.
int ZovTextElement::elementTextLength() const {
    if (isLeafItem())
        return 1;
    return text ? int(text->size()) : 0;
}

// Lays out own text and children one after another from start. With start 0, own text "ab", a
// child "cd" and a formula with text, the children get offsets 2 and 4 and the length is 5.
int ZovTextElement::calcLength(int start) {
    offset = start;
    if (isLeafItem()) {
        length = 1;
        return length;
    }
    int total = elementTextLength();
    // total already covers everything before this child, so offset + total is where it begins.
    // Child offsets thus include this element's own offset.
    for (auto &child : children)
        total += child.calcLength(offset + total);
    length = total;
    // A plain run without text added 0 to the sum, so taking it out moves no other offset.
    removeEmptyChildren();
    return total;
}

// deleteRange, splitText and merge leave emptied runs behind and count on this to clear them.
// Erasing shifts the vector, so pointers into children, such as those from getElement, do not
// survive it.
void ZovTextElement::removeEmptyChildren() {
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const ZovTextElement &c) { return !c.text || c.text->isEmpty(); }),
                   children.end());
}

// ---- block map ----

std::vector<ZovTextElement> ZovTextElement::getElements() const {
    // Flattens the tree into independent runs with their style filled in, so a caller can use a
    // run without knowing its parent. The own text passes on no itemType, whereas a child does.
    std::vector<ZovTextElement> runs;
    runs.reserve(children.size() + 1);
    if (text) {
        ZovTextElement run(text);
        run.color = color;
        run.background = background;
        run.bold = bold;
        run.italic = italic;
        run.lineThrough = lineThrough;
        run.underline = underline;
        run.url = url;
        runs.push_back(std::move(run));
    }
    for (const auto &child : children) {
        ZovTextElement run(child.text);
        run.itemType = child.itemType;
        run.color = childOrParent(child.color, color);
        run.background = childOrParent(child.background, background);
        run.bold = childOrParent(child.bold, bold);
        run.italic = childOrParent(child.italic, italic);
        run.lineThrough = childOrParent(child.lineThrough, lineThrough);
        run.underline = childOrParent(child.underline, underline);
        run.url = childOrParent(child.url, url);
        // The constructor measured the run before itemType was set. Without this second pass a
        // formula "x^2" would keep length 3 instead of 1.
        run.calcLength();
        runs.push_back(std::move(run));
    }
    return runs;
}

// Style for the own text only. Runs of children mix in the parent's values, so getYMap builds
// their attributes itself.
crdt::AttributeMap ZovTextElement::getTextAttributes() const {
    crdt::AttributeMap attributes;
    if (color)
        attributes.set(QStringLiteral("color"), crdt::YValue(std::int64_t(*color)));
    if (background)
        attributes.set(QStringLiteral("background"), crdt::YValue(std::int64_t(*background)));
    if (bold)
        attributes.set(QStringLiteral("bold"), *bold);
    if (italic)
        attributes.set(QStringLiteral("italic"), *italic);
    if (lineThrough)
        attributes.set(QStringLiteral("lineThrough"), *lineThrough);
    if (underline)
        attributes.set(QStringLiteral("underline"), *underline);
    if (url)
        attributes.set(QStringLiteral("url"), *url);
    return attributes;
}

std::shared_ptr<crdt::YMap> ZovTextElement::getYMap() const {
    // The entries of getAllAttributes, set directly.
    auto map = std::make_shared<crdt::YMap>();
    setBaseEntries(*map);
    if (text)
        map->set(QStringLiteral("text"), *text);
    if (color)
        map->set(QStringLiteral("color"), std::int64_t(*color));
    if (background)
        map->set(QStringLiteral("background"), std::int64_t(*background));
    if (bold)
        map->set(QStringLiteral("bold"), *bold);
    if (italic)
        map->set(QStringLiteral("italic"), *italic);
    if (lineThrough)
        map->set(QStringLiteral("lineThrough"), *lineThrough);
    if (underline)
        map->set(QStringLiteral("underline"), *underline);
    if (remark)
        map->set(QStringLiteral("remark"), *remark);
    if (itemType)
        map->set(QStringLiteral("itemType"), *itemType);
    if (checked)
        map->set(QStringLiteral("checked"), *checked);

    auto content = std::make_shared<crdt::YText>();
    // Replaces the string entry "text" in its place, or comes last.
    map->set(QStringLiteral("text"), crdt::YValue(content));
    // The runs of getElements, without building them: the own text with this element's
    // style, then each child with its style completed by this element's.
    std::int64_t position = 0;
    // For own text "ab", a formula and a child "cd", the inserts go to positions 0, 2 and 3.
    if (text) {
        content->insert(position, *text, getTextAttributes());
        position += text->size();
    }
    for (const auto &child : children) {
        // An unset itemType compares unequal to a string, so plain runs pass this test by. The
        // formula becomes one embedded object that carries its source text and no style
        // attributes.
        if (child.itemType == QLatin1String("formula")) {
            const Json embed = {{"itemType", "formula"}, {"text", child.text.value_or(QString()).toStdString()}};
            content->insertEmbed(position, crdt::YValue(embed), crdt::AttributeMap());
            position += 1;
            continue;
        }
        // An explicit (possibly empty) attribute set: a run without style must not take
        // the style of the run before it. The position moves by what was inserted, so an
        // inline image run, which counts as one position in the element, cannot make the
        // next run land inside its text.
        if (!child.text || child.text->isEmpty())
            continue;
        crdt::AttributeMap attributes;
        if (const auto c = childOrParent(child.color, color))
            attributes.set(QStringLiteral("color"), std::int64_t(*c));
        if (const auto b = childOrParent(child.background, background))
            attributes.set(QStringLiteral("background"), std::int64_t(*b));
        if (const auto b = childOrParent(child.bold, bold))
            attributes.set(QStringLiteral("bold"), *b);
        if (const auto i = childOrParent(child.italic, italic))
            attributes.set(QStringLiteral("italic"), *i);
        if (const auto l = childOrParent(child.lineThrough, lineThrough))
            attributes.set(QStringLiteral("lineThrough"), *l);
        if (const auto u = childOrParent(child.underline, underline))
            attributes.set(QStringLiteral("underline"), *u);
        // Both branches are members of the same type, so the reference binds to the chosen one and
        // no string is copied.
        if (const auto &u = child.url ? child.url : url)
            attributes.set(QStringLiteral("url"), *u);
        content->insert(position, *child.text, std::move(attributes));
        position += child.text->size();
    }
    return map;
}

// ---- run operations ----

ZovTextElement ZovTextElement::copyStyle(std::optional<QString> newText, std::vector<ZovTextElement> newChildren) const {
    // Makes a new element with the given text and children and this one's look and paragraph
    // settings. The remark and checked values are not carried over.
    ZovTextElement element(std::move(newText), std::move(newChildren));
    element.color = color;
    element.background = background;
    element.bold = bold;
    element.italic = italic;
    element.underline = underline;
    element.lineThrough = lineThrough;
    element.type = type;
    element.level = level;
    element.url = url;
    element.itemType = itemType;
    element.alignment = alignment;
    element.indent = indent;
    // itemType was set after the constructor had measured the element, so a copied formula or
    // image needs measuring again to count as one.
    element.calcLength();
    return element;
}

ZovTextElement ZovTextElement::subElement(int start, int end) const {
    // A leaf cannot be cut. A range that covers its single position 0 returns it whole, and
    // another range gives a blank element without its style or itemType.
    if (isLeafItem()) {
        if (start < 1 && end > 0)
            return copyStyle(text, children);
        return ZovTextElement();
    }
    // For own text "abc" and a child "def" at offset 3, the range [2, 5) takes "c" from the own
    // text and "de" from the child. Own text is counted from 0 and children by their offsets,
    // which agree when this element's offset is 0.
    const int own = elementTextLength();
    QString head = QLatin1String("");
    if (start < own)
        head = runSlice(text.value_or(QString()), std::max(start, 0), std::max(start, std::min(end, own)));
    std::vector<ZovTextElement> pieces;
    for (const auto &child : children) {
        const int childLength = child.elementTextLength();
        // Turns the range into the child's own positions, cut to [0, childLength]. When from
        // reaches to, the range misses the child.
        const int from = std::max(start - child.offset, 0);
        const int to = std::max(0, std::min(childLength, end - child.offset));
        if (from >= to)
            continue;
        std::optional<QString> piece;
        // A leaf touched by the range goes in whole, because its text has no positions of its own
        // to cut at.
        if (child.isLeafItem())
            piece = child.text;
        else if (child.text)
            piece = runSlice(*child.text, from, to);
        pieces.push_back(child.copyStyle(std::move(piece), {}));
    }
    return copyStyle(head, std::move(pieces));
}

ZovTextElement ZovTextElement::splitText(int position) {
    // Position 1 lies after the leaf, so the leaf stays here and the tail is blank. Any other
    // position moves text and itemType to the tail and leaves this element empty.
    if (isLeafItem()) {
        ZovTextElement tail;
        tail.type = type;
        tail.indent = indent;
        if (position != 1) {
            tail.text = text;
            tail.itemType = itemType;
            text.reset();
            itemType.reset();
            calcLength(offset);
        }
        tail.calcLength();
        return tail;
    }

    const int own = elementTextLength();
    // The cut falls among the children: those before it stay, those after it move to the tail, and
    // a text run across it is divided. If no child reaches the position, everything stays here and
    // the tail is empty.
    if (position > own) {
        std::vector<ZovTextElement> kept;
        std::vector<ZovTextElement> tailChildren;
        bool found = false;
        for (auto &child : children) {
            if (found) {
                tailChildren.push_back(std::move(child));
                continue;
            }
            if (!child.isLeafItem()) {
                const int childLength = child.elementTextLength();
                // With a child "def" at offset 3, position 5 keeps "de" here and sends "f" to the
                // tail. A position at the end of the run sends an empty piece, which the tail
                // drops when it is measured.
                if (child.offset + childLength >= position) {
                    const QString childText = child.text.value_or(QString());
                    const qsizetype cut = runCutBefore(childText, position - child.offset);
                    tailChildren.push_back(child.copyStyle(childText.mid(cut), {}));
                    if (child.text)
                        child.text = childText.left(cut);
                    found = true;
                }
                kept.push_back(std::move(child));
                continue;
            }
            // For a formula at offset 3, position 4 is just behind it: the formula stays on this
            // side, and the children that follow go to the tail.
            if (child.offset + 1 >= position) {
                found = true;
                if (child.offset == position) {
                    tailChildren.push_back(std::move(child));
                    continue;
                }
            }
            kept.push_back(std::move(child));
        }
        children = std::move(kept);
        // Passing the current offset back in keeps this element in its place, while the detached
        // tail is measured on its own.
        calcLength(offset);
        ZovTextElement tail(std::nullopt, std::move(tailChildren));
        tail.indent = indent;
        tail.itemType = itemType;
        tail.type = type;
        tail.calcLength();
        return tail;
    }

    std::optional<QString> tailText;
    if (text) {
        // The cut falls in the own text or at its end, so the children move to the tail undivided.
        // "abcd" cut at 1 leaves "a" here and puts "bcd" in front of them.
        const qsizetype cut = runCutBefore(*text, std::max(position, 0));
        tailText = text->mid(cut);
        text = text->left(cut);
    }
    ZovTextElement tail(std::move(tailText), std::move(children));
    tail.type = type;
    tail.indent = indent;
    tail.itemType = itemType;
    tail.calcLength();
    // A moved-from vector has no guaranteed content, so it is cleared before calcLength walks it.
    children.clear();
    calcLength(offset);
    return tail;
}

// The other element's own text becomes a child, followed by its children on the same level.
// Merging "cd" with a child "e" into "ab" keeps "ab" as own text and adds the children "cd" and
// "e".
void ZovTextElement::merge(const ZovTextElement &element) {
    // Copied first: the element may be this one.
    std::vector<ZovTextElement> added;
    added.reserve(element.children.size() + 1);
    added.push_back(element.copyStyle(element.text, {}));
    added.insert(added.end(), element.children.begin(), element.children.end());
    children.insert(children.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    calcLength(offset);
}

void ZovTextElement::insertElement(int position, const ZovTextElement &element) {
    // The argument may be this element or one of its children, which splitText changes or moves,
    // so it is copied before the split.
    const ZovTextElement inserted = element;
    // Inserting "X" at 2 into "abcd" leaves "ab" here and "cd" in the tail; the two merges then
    // add "X" and "cd" as children, in that order.
    ZovTextElement tail = splitText(position);
    merge(inserted);
    merge(tail);
}

// Removes [start, end). From own text "abc" and a child "def", the range [2, 5) leaves "ab" and
// "f".
void ZovTextElement::deleteRange(int start, int end) {
    if (!isLeafItem()) {
        const int own = elementTextLength();
        if (own > start && text)
            text = runWithout(*text, std::max(start, 0), std::min(end, own));
    } else if (start < 1 && end > 0) {
        // Without its itemType the element is no leaf any more, so calcLength measures it as empty
        // text instead of one position.
        text.reset();
        itemType.reset();
    }
    for (auto &child : children) {
        if (child.isLeafItem()) {
            // end is exclusive: a leaf at offset 4 goes with [4, 5) but stays with [2, 4).
            // Clearing its text marks it for removal by calcLength.
            if (child.offset >= start && child.offset <= end - 1) {
                child.text.reset();
                child.itemType.reset();
            }
            continue;
        }
        const int childLength = child.elementTextLength();
        if (start < child.offset + childLength && child.offset < end && child.text)
            child.text = runWithout(*child.text, std::max(start - child.offset, 0), std::min(childLength, end - child.offset));
    }
    // Has to come after the loop, which compares the range with the offsets from before the
    // deletion. Measuring earlier would shift later children and delete the wrong characters.
    calcLength(offset);
}

// A position on the border of two runs belongs to just one of them. Between runs covering [0, 3)
// and [3, 6), position 3 is on the first with upstream affinity and on the second with downstream.
bool ZovTextElement::positionOnRun(TextPosition position) const {
    const int p = position.offset;
    const int endOffset = offset + elementTextLength();
    return (offset < p && p < endOffset) || (p == offset && position.affinity == TextAffinity::downstream) ||
           (p == endOffset && position.affinity == TextAffinity::upstream);
}

const ZovTextElement *ZovTextElement::getElement(TextPosition position) const {
    // Finds the link under a position. Children are asked first, and an element answers for itself
    // only if it has its own url, so null means that no link was hit. The result points into this
    // tree.
    for (const auto &child : children)
        if (const ZovTextElement *run = child.getElement(position))
            return run;
    if (url && positionOnRun(position))
        return this;
    return nullptr;
}

unsigned ZovTextElement::hoverCheck(TextPosition position) const {
    return positionOnRun(position) ? decorationUnderline : decorationNone;
}

ElementSpan ZovTextElement::getSpan(const std::vector<TextPosition> &hoverPositions) const {
    ElementSpan span;
    if (isLeafItem()) {
        // The span keeps a pointer to this element, so the element has to outlive the span and
        // stay where it is in memory.
        span.placeholder = this;
        return span;
    }
    unsigned decoration = decorationNone;
    if (isFlagSet(lineThrough))
        decoration |= decorationLineThrough;
    if (isFlagSet(underline))
        decoration |= decorationUnderline;
    // Only links react to hovering. The flag is combined with the others, so an underline set by
    // the style remains when the pointer leaves.
    if (url)
        for (const auto &hover : hoverPositions)
            decoration |= hoverCheck(hover);
    // Keeps the low 24 bits and replaces the stored alpha: 0xFFFF0000 becomes 0xCCFF0000.
    if (background)
        span.style.backgroundColor = (quint32(quint64(*background)) & 0x00FFFFFFu) | (kBackgroundAlpha << 24);
    if (color)
        span.style.color = quint32(quint64(*color));
    else if (url)
        span.style.color = kLinkColor;
    span.style.fontSize = fontSize;
    if (isFlagSet(bold))
        span.style.fontWeight = 700;
    span.style.italic = isFlagSet(italic);
    span.style.lineHeight = 1.2;
    span.style.decoration = decoration;
    span.text = text.value_or(QString());
    span.children.reserve(children.size());
    for (const auto &child : children)
        span.children.push_back(child.getSpan(hoverPositions));
    return span;
}

// ---- export ----

QString ZovTextElement::getText() const {
    // A formula or image among the children gives one space, which matches its length of 1, so
    // indices into this string agree with the positions used by the run operations.
    QString out = text.value_or(QString());
    for (const auto &child : children)
        out += child.isLeafItem() ? QStringLiteral(" ") : child.text.value_or(QString());
    return out;
}

QString ZovTextElement::getMarkDown(const FilePathBuilder &filePathBuilder) const {
    return getMarkDown(filePathBuilder, true);
}

QString ZovTextElement::getMarkDown(const FilePathBuilder &filePathBuilder, bool root) const {
    // The root writes the line prefix and its own text without style marks; the marks below are
    // for child runs.
    if (root) {
        QString prefix;
        if (itemType == QLatin1String("li"))
            prefix = QStringLiteral("- ");
        else if (itemType == QLatin1String("check"))
            prefix = isFlagSet(checked) ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
        // The heading marks go before the list mark: level 2 on an "li" element gives "## - " and
        // then the text. Level 8 is cut to six marks.
        if (level != 0)
            prefix = QString(std::clamp(level, 0, kMaxMarkdownHeadingMarks), QLatin1Char('#')) + QLatin1Char(' ') + prefix;
        QString out = prefix + text.value_or(QString());
        for (const auto &child : children)
            out += child.getMarkDown(filePathBuilder, false);
        return out;
    }
    QString out = text.value_or(QString());
    // The url is tested first, so a formula that has one is written as a link without dollar
    // signs.
    if (url)
        out = QLatin1Char('[') + out + QLatin1String("](") + *url + QLatin1Char(')');
    else if (itemType == QLatin1String("formula"))
        out = QLatin1Char('$') + out + QLatin1Char('$');
    // Each step wraps the result of the one before, so the order fixes the nesting: text a with
    // bold, lineThrough and italic becomes *~~**a**~~*.
    if (isFlagSet(bold))
        out = QLatin1String("**") + out + QLatin1String("**");
    if (isFlagSet(lineThrough))
        out = QLatin1String("~~") + out + QLatin1String("~~");
    if (isFlagSet(italic))
        out = QLatin1Char('*') + out + QLatin1Char('*');
    if (isFlagSet(underline))
        out = QLatin1String("<u>") + out + QLatin1String("</u>");
    if (color)
        out = QLatin1String("<span style='color: ") + colorToHexWeb(*color) + QLatin1String("'>") + out +
              QLatin1String("</span>");
    return out;
}

QString ZovTextElement::getHtml() const { return getHtml(true); }

QString ZovTextElement::getHtml(bool isRoot) const {
    // open grows at its end and close at its front, so tags close in reverse order. A coloured
    // link in a paragraph opens p, a, font and closes font, a, p.
    QString open;
    QString close;
    if (isRoot) {
        QString attributes;
        if (itemType)
            attributes += QLatin1String(" itemType='") + htmlAttributeEscape(*itemType) + QLatin1Char('\'');
        if (indent)
            attributes += QLatin1String(" indent='") + QString::number(*indent) + QLatin1Char('\'');
        if (level < 1) {
            open += QLatin1String("<p") + attributes + QLatin1Char('>');
            close = QLatin1String("</p>");
        } else {
            const QString tag = QLatin1Char('h') + QString::number(level);
            open += QLatin1Char('<') + tag + attributes + QLatin1Char('>');
            close = QLatin1String("</") + tag + QLatin1Char('>');
        }
    }
    if (url) {
        open += QLatin1String("<a href='") + htmlAttributeEscape(*url) + QLatin1String("'>");
        close = QLatin1String("</a>") + close;
    }
    // A flag set to false opens no font tag. Colours are written as the decimal value of the
    // stored number, unlike in getMarkDown, which converts them with colorToHexWeb.
    if (color || background || isFlagSet(lineThrough) || isFlagSet(underline)) {
        QString font;
        if (color)
            font += QLatin1String(" color='") + QString::number(*color) + QLatin1Char('\'');
        if (isFlagSet(lineThrough))
            font += QLatin1String(" lineThrough='true'");
        if (isFlagSet(underline))
            font += QLatin1String(" underline='true'");
        if (background)
            font += QLatin1String(" background='") + QString::number(*background) + QLatin1Char('\'');
        open += QLatin1String("<font ") + font + QLatin1Char('>');
        close = QLatin1String("</font>") + close;
    }
    QString body = htmlSerializeEscape(text.value_or(QString()));
    // A child without text is left out, even an image or formula. Passing false keeps paragraph
    // and heading tags to the outermost element.
    for (const auto &child : children)
        if (child.text)
            body += child.getHtml(false);
    return open + body + close;
}

} // namespace zorv::editor
