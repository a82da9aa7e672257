#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace zorv::html {

class GumboArena;
class HtmlDocument;

// The HTML could not be read into a document: the parser gave up on it (some malformed pages
// make it fail its own checks). Nothing of the document is kept.
class HtmlParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A handle on one element of a parsed document. It keeps the document alive.
class DomElement {
public:
    DomElement() = default;
    DomElement(std::shared_ptr<const HtmlDocument> document, const GumboInternalNode* node);

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    // The tag name in lower case (custom and foreign tags as written, lowered).
    QString tagName() const;
    // The attribute's value; a null QString when the attribute is absent.
    QString attribute(const QString& name) const;
    // Built afresh on every call; empty for a null handle.
    QMap<QString, QString> attributes() const;

    DomElement parentElement() const;
    std::vector<DomElement> childElements() const;

    const std::shared_ptr<const HtmlDocument>& document() const { return m_document; }
    const GumboInternalNode* gumboNode() const { return m_node; }

    bool operator==(const DomElement& other) const { return m_node == other.m_node; }

private:
    std::shared_ptr<const HtmlDocument> m_document;
    const GumboInternalNode* m_node = nullptr;
};

// A DOM document parsed from HTML by the HTML5 parser.
class HtmlDocument : public std::enable_shared_from_this<HtmlDocument> {
public:
    // Elements nest at most this deep below the body, as in browsers: a start tag that would
    // nest deeper is left out with its end tag, and its content joins the enclosing element.
    static constexpr int maxNestingDepth = 512;

    // Throws HtmlParseError when the parser gives up on the text. Safe to call from several
    // threads at once.
    static std::shared_ptr<const HtmlDocument> parse(const QByteArray& utf8Html);
    static std::shared_ptr<const HtmlDocument> parse(const QString& html);
    // The text read as the content of a div (a pasted fragment): the fragment's nodes are the
    // children of the output's root. Nesting is bounded the same way.
    static std::shared_ptr<const HtmlDocument> parseFragment(const QByteArray& utf8Html);

    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // The first element named "html" among the document's children; null when there is none.
    DomElement htmlElement() const;

    const GumboInternalOutput* gumboOutput() const { return m_output; }
    const GumboInternalNode* gumboDocument() const;

private:
    struct Private {};

public:
    HtmlDocument(Private, const QByteArray& source, bool fragment = false);

private:
    QByteArray m_source;  // the parser's nodes point into this buffer
    std::unique_ptr<GumboArena> m_arena;  // holds the parser's tree
    GumboInternalOutput* m_output = nullptr;
};

}  // namespace zorv::html
