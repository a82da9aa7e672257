#include "zorv_html/html_document.h"

#include "gumbo_names.h"
#include "nesting_scanner.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace zorv::html {

namespace {

QString lowerAscii(const char* data, size_t length)
{
    QByteArray bytes(data, qsizetype(length));
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return QString::fromUtf8(bytes);
}

// The tree's memory comes from malloc, so the teardown may hand the parser arrays of its own.
void* gumboAllocate(void*, size_t size)
{
    return std::malloc(size);
}

void gumboFree(void*, void* pointer)
{
    std::free(pointer);
}

GumboOptions documentOptions()
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = gumboAllocate;
    options.deallocator = gumboFree;
    options.userdata = nullptr;
    // Recording parse errors copies the open-element stack for each error, which makes
    // deeply nested pages take quadratic memory; nothing here reads the errors.
    options.max_errors = 0;
    return options;
}

GumboVector* mutableChildren(GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

// The parser frees its tree recursively. Subtrees below a few levels are moved up to hang
// from the document, so that the teardown stays shallow however deep the tree is.
void flattenForTeardown(GumboNode* document)
{
    constexpr int shallowDepth = 32;
    std::vector<GumboNode*> moved;
    std::vector<std::pair<GumboNode*, int>> pending{{document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        GumboVector* children = mutableChildren(node);
        if (!children)
            continue;
        const bool cut = depth >= shallowDepth;
        for (unsigned i = 0; i < children->length; ++i) {
            auto* child = static_cast<GumboNode*>(children->data[i]);
            if (cut)
                moved.push_back(child);
            pending.emplace_back(child, cut ? 1 : depth + 1);
        }
        if (cut)
            children->length = 0;
    }
    if (moved.empty())
        return;
    GumboVector& top = document->v.document.children;
    const size_t total = size_t(top.length) + moved.size();
    auto** data = static_cast<void**>(std::malloc(total * sizeof(void*)));
    if (!data)
        return;  // out of memory: the moved subtrees leak rather than overflow the stack
    if (top.length > 0)
        std::memcpy(data, top.data, top.length * sizeof(void*));
    for (size_t i = 0; i < moved.size(); ++i) {
        moved[i]->parent = document;
        moved[i]->index_within_parent = unsigned(top.length + i);
        data[top.length + i] = moved[i];
    }
    std::free(top.data);
    top.data = data;
    top.length = unsigned(total);
    top.capacity = unsigned(total);
}

}  // namespace

QString gumboTagName(const GumboNode* node)
{
    static const std::array<QString, GUMBO_TAG_LAST + 1> knownNames = [] {
        std::array<QString, GUMBO_TAG_LAST + 1> names;
        for (int tag = 0; tag < GUMBO_TAG_UNKNOWN; ++tag)
            names[tag] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(tag)));
        return names;
    }();
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag < GUMBO_TAG_LAST)
        return knownNames[element.tag];
    auto tagText = element.original_tag;
    if (tagText.data == nullptr || tagText.length == 0)
        return QString();
    gumbo_tag_from_original_text(&tagText);
    return lowerAscii(tagText.data, tagText.length);
}

QString gumboAttribute(const GumboNode* node, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    if (!attribute)
        return QString();
    QString value = QString::fromUtf8(attribute->value);
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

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

HtmlDocument::HtmlDocument(Private, const QByteArray& source)
    : m_source(NestingScanner::bound(source, maxNestingDepth))
{
    // The nodes point into the buffer. A shared buffer stays as it is (a writer copies it
    // first); raw data, which has no capacity of its own, is copied.
    if (m_source.capacity() < m_source.size())
        m_source.detach();
    const GumboOptions options = documentOptions();
    m_output = gumbo_parse_with_options(&options, m_source.constData(), size_t(m_source.size()));
}

HtmlDocument::~HtmlDocument()
{
    if (!m_output)
        return;
    if (m_output->document)
        flattenForTeardown(m_output->document);
    const GumboOptions options = documentOptions();
    gumbo_destroy_output(&options, m_output);
}

std::shared_ptr<const HtmlDocument> HtmlDocument::parse(const QByteArray& utf8Html)
{
    return std::make_shared<HtmlDocument>(Private{}, utf8Html);
}

std::shared_ptr<const HtmlDocument> HtmlDocument::parse(const QString& html)
{
    return parse(html.toUtf8());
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
        if (gumboIsElement(child) && gumboTagName(child) == QLatin1String("html"))
            return DomElement(shared_from_this(), child);
    }
    return DomElement();
}

}  // namespace zorv::html
