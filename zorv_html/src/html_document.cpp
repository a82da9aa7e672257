/*
 * Parses UTF-8 HTML with libgumbo and gives read access to the resulting element tree.
 * HtmlDocument holds the source bytes, the arena and the parser's output; its constructor bounds
 * the nesting, prepares the buffer and then parses inside the abort guard. A DomElement pairs a
 * node with a shared pointer to its document, which keeps the tree alive while the element is
 * held. Without a node it answers with empty values, so calls can be chained without tests.
 */
#include "zorv_html/html_document.h"

#include "abort_guard.h"
#include "gumbo_arena.h"
#include "gumbo_functions.h"
#include "gumbo_names.h"
#include "nesting_scanner.h"

#include <array>
#include <utility>
#include <vector>

namespace zorv::html {

namespace {

QString lowerAscii(const char* data, size_t length)
{
    QByteArray bytes(data, qsizetype(length));
    // Only A to Z change, so the bytes of multi-byte UTF-8 characters stay intact.
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return QString::fromUtf8(bytes);
}

struct GuardedParse {
    decltype(&gumbo_parse_with_options) parse;
    const GumboOptions* options;
    const char* text;
    size_t length;
    GumboOutput* output;
};

// Runs inside the abort guard: nothing here may need unwinding.
void runGuardedParse(void* context)
{
    auto* parse = static_cast<GuardedParse*>(context);
    parse->output = parse->parse(parse->options, parse->text, parse->length);
}

}  // namespace

QString gumboTagName(const GumboNode* node)
{
    static const std::array<QString, GUMBO_TAG_LAST + 1> knownNames = [] {
        std::array<QString, GUMBO_TAG_LAST + 1> names;
        for (int tag = 0; tag < GUMBO_TAG_UNKNOWN; ++tag)
            names[tag] = QString::fromLatin1(gumbo().gumbo_normalized_tagname(GumboTag(tag)));
        return names;
    }();
    // The node must be an element or template, since this union member is read without a test.
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag < GUMBO_TAG_LAST)
        return knownNames[element.tag];
    // A copy, because gumbo_tag_from_original_text narrows the piece in place: "<Foo a=1>" becomes
    // "Foo", which is then lowered to "foo".
    auto tagText = element.original_tag;
    if (tagText.data == nullptr || tagText.length == 0)
        return QString();
    gumbo().gumbo_tag_from_original_text(&tagText);
    return lowerAscii(tagText.data, tagText.length);
}

QString gumboAttribute(const GumboNode* node, const char* name)
{
    const GumboAttribute* attribute = gumbo().gumbo_get_attribute(&node->v.element.attributes, name);
    if (!attribute)
        return QString();
    QString value = QString::fromUtf8(attribute->value);
    // A null result is reserved for a missing attribute, so a present one must never return null.
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

// Null, text and comment nodes all become an element without a node.
DomElement::DomElement(std::shared_ptr<const HtmlDocument> document, const GumboInternalNode* node)
    : m_document(std::move(document)), m_node(gumboIsElement(node) ? node : nullptr)
{
}

QString DomElement::tagName() const
{
    return m_node ? gumboTagName(m_node) : QString();
}

QString DomElement::attribute(const QString& name) const
{
    // The temporary UTF-8 bytes live until the whole expression ends, which covers the lookup.
    return m_node ? gumboAttribute(m_node, name.toUtf8().constData()) : QString();
}

QMap<QString, QString> DomElement::attributes() const
{
    QMap<QString, QString> result;
    if (!m_node)
        return result;
    const GumboVector& attributes = m_node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        QString value = QString::fromUtf8(attribute->value);
        if (value.isNull())
            value = QLatin1String("");
        result.insert(QString::fromUtf8(attribute->name), value);
    }
    return result;
}

DomElement DomElement::parentElement() const
{
    // The parent of the top element is the document node, which is no element, so climbing ends
    // here.
    if (!m_node || !gumboIsElement(m_node->parent))
        return DomElement();
    return DomElement(m_document, m_node->parent);
}

std::vector<DomElement> DomElement::childElements() const
{
    std::vector<DomElement> result;
    if (!m_node)
        return result;
    const GumboVector& children = m_node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (gumboIsElement(child))
            result.emplace_back(m_document, child);
    }
    return result;
}

HtmlDocument::HtmlDocument(Private, const QByteArray& source, bool fragment)
    : m_source(NestingScanner::bound(source, maxNestingDepth, fragment)), m_arena(std::make_unique<GumboArena>())
{
    // The nodes point into the buffer. A shared buffer stays as it is (a writer copies it
    // first); raw data, which has no capacity of its own, is copied.
    if (m_source.capacity() < m_source.size())
        m_source.detach();
    GumboOptions options = m_arena->options();
    if (fragment) {
        // A fragment is parsed as if it stood inside a div.
        options.fragment_context = GUMBO_TAG_DIV;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    // The output starts as null and is filled in by the guarded function; it is taken over only
    // after the guard reports success.
    GuardedParse parse{gumbo().gumbo_parse_with_options, &options, m_source.constData(), size_t(m_source.size()), nullptr};
    // Some malformed pages make the parser fail one of its assertions. The half-built tree is
    // in the arena and goes with it.
    if (!AbortGuard::run(runGuardedParse, &parse))
        throw HtmlParseError("The HTML parser gave up on this document");
    m_output = parse.output;
}

// The tree lives in the arena: it goes as a whole, however deep it is.
HtmlDocument::~HtmlDocument() = default;

std::shared_ptr<const HtmlDocument> HtmlDocument::parse(const QByteArray& utf8Html)
{
    // Shared ownership is required, because htmlElement calls shared_from_this.
    return std::make_shared<HtmlDocument>(Private{}, utf8Html);
}

std::shared_ptr<const HtmlDocument> HtmlDocument::parse(const QString& html)
{
    return parse(html.toUtf8());
}

std::shared_ptr<const HtmlDocument> HtmlDocument::parseFragment(const QByteArray& utf8Html)
{
    return std::make_shared<HtmlDocument>(Private{}, utf8Html, true);
}

const GumboInternalNode* HtmlDocument::gumboDocument() const
{
    return m_output ? m_output->document : nullptr;
}

DomElement HtmlDocument::htmlElement() const
{
    const GumboNode* document = gumboDocument();
    if (!document)
        return DomElement();
    const GumboVector& children = document->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        // Comments can be children of the document too, so the element is found by name and not by
        // position.
        if (gumboIsElement(child) && gumboTagName(child) == QLatin1String("html"))
            return DomElement(shared_from_this(), child);
    }
    return DomElement();
}

}  // namespace zorv::html
