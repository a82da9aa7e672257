// Feeds arbitrary bytes through the HTML parser, the lexer and the inline CSS mapping.
#include "zorv_html/css_parser.h"
#include "zorv_html/html_document.h"
#include "zorv_html/html_parser.h"
#include "zorv_html/replaced_element.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace zorv::html;

namespace {

size_t walk(const StyledElement& root)
{
    size_t visited = 0;
    std::vector<const StyledElement*> pending{&root};
    while (!pending.empty()) {
        const StyledElement* element = pending.back();
        pending.pop_back();
        ++visited;
        const auto attributes = element->attributes();
        const auto style = attributes.constFind(QStringLiteral("style"));
        if (style != attributes.constEnd()) {
            if (const auto inline_ = inlineCssToStyle(*style))
                (void)element->style->merge(*inline_);
        }
        (void)element->headerText();
        for (const auto& child : element->children)
            pending.push_back(child.get());
    }
    return visited;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The whole input as a page, with a custom tag allowed.
    // Pages the parser gives up on (it fails one of its own assertions) end in the parse error.
    QStringList allowed = HtmlParser::allTags();
    allowed << QStringLiteral("x-note");
    std::shared_ptr<const HtmlDocument> document;
    try {
        document = HtmlDocument::parse(bytes);
    } catch (const HtmlParseError&) {
    }
    if (document) {
        const auto root = HtmlParser::lexDomTree(document, {QStringLiteral("x-note")}, allowed, TextStyle{});
        walk(*root);
        if (size < 512)
            (void)root->toString();
    }

    // The whole input as the text of a style attribute.
    (void)inlineCssToStyle(QString::fromUtf8(bytes));
    return 0;
}
