/*
 * Turns a DOM element into one of the replaced-element types, chosen by tag name.
 * parseReplacedElement reads the tag and, for audio and video, first asks hasUsableSource whether
 * a source is given; without one an empty element takes the place of the player. The constructors
 * fix a name and a style and pass the rest on to StyledElement. The block and line-break styles
 * are built once and shared by the elements that use them.
 */
#include "zorv_html/replaced_element.h"

#include "element_parsers.h"

namespace zorv::html {

ReplacedElement::ReplacedElement(QString elementId, QString name, SharedStyle style, StyledElementList children,
                                 DomElement node)
    : StyledElement(std::move(name), std::move(elementId), QStringList(), std::move(children), std::move(style),
                    std::move(node))
{
}

// Gives one entry per source child, in document order, and skips other tags. A source whose src is
// null still takes a slot, as nullopt, so its position is kept: a track, a source without src and
// a source with a.mp4 give {nullopt, a.mp4}.
std::vector<std::optional<QString>> ReplacedElement::parseMediaSources(const std::vector<DomElement>& childElements)
{
    std::vector<std::optional<QString>> sources;
    for (const DomElement& child : childElements) {
        if (child.tagName() != QLatin1String("source"))
            continue;
        const QString src = child.attribute(QStringLiteral("src"));
        sources.push_back(src.isNull() ? std::nullopt : std::optional<QString>(src));
    }
    return sources;
}

TextContentElement::TextContentElement(QString text, SharedStyle style, DomElement node)
    : ReplacedElement(noElementId(), QStringLiteral("[text]"), std::move(style), {}, std::move(node)),
      text(std::move(text))
{
}

// Line feeds are escaped on a copy, so the stored text stays as it is. The text of a br comes out
// as four characters: quote, backslash, n, quote.
QString TextContentElement::headerText() const
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

EmptyContentElement::EmptyContentElement(QString name) : ReplacedElement(noElementId(), std::move(name), SharedStyle())
{
}

ImageContentElement::ImageContentElement(QString elementId, DomElement node)
    : ReplacedElement(std::move(elementId), QStringLiteral("img"), SharedStyle(), {}, std::move(node))
{
}

SvgContentElement::SvgContentElement(QString elementId, DomElement node)
    : ReplacedElement(std::move(elementId), QStringLiteral("svg"), SharedStyle(), {}, std::move(node))
{
}

AudioContentElement::AudioContentElement(QString elementId, DomElement node)
    : ReplacedElement(std::move(elementId), QStringLiteral("audio"), SharedStyle(), {}, std::move(node))
{
}

VideoContentElement::VideoContentElement(QString elementId, DomElement node)
    : ReplacedElement(std::move(elementId), QStringLiteral("video"), SharedStyle(), {}, std::move(node))
{
}

RubyElement::RubyElement(QString elementId, StyledElementList children)
    : ReplacedElement(std::move(elementId), QStringLiteral("ruby"), SharedStyle(), std::move(children))
{
}

namespace {

// The static is built on the first call and kept, so the reference stays valid for later elements.
// Display BLOCK also makes the Style constructor fill in a CenterLeft alignment.
const SharedStyle& blockStyle()
{
    static const SharedStyle style{Style({.display = Display::BLOCK})};
    return style;
}

const SharedStyle& lineBreakStyle()
{
    static const SharedStyle style{Style({.whiteSpace = WhiteSpace::PRE})};
    return style;
}

}  // namespace

MathElement::MathElement(QString elementId)
    : ReplacedElement(std::move(elementId), QStringLiteral("math"), blockStyle())
{
}

namespace {

// The element's own "src" followed by its child sources; usable only when the first is present.
bool hasUsableSource(const DomElement& element)
{
    std::vector<std::optional<QString>> sources;
    const QString src = element.attribute(QStringLiteral("src"));
    if (!src.isNull())
        sources.emplace_back(src);
    for (auto& source : ReplacedElement::parseMediaSources(element.childElements()))
        sources.push_back(std::move(source));
    // The element's own src, when there is one, is at the front and decides alone; otherwise the
    // first source child does, whatever later children hold.
    return !sources.empty() && sources.front().has_value();
}

}  // namespace

// The children are used for ruby alone; for other tags the list passed in is dropped.
std::unique_ptr<StyledElement> parseReplacedElement(const DomElement& element, StyledElementList children)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("audio")) {
        if (hasUsableSource(element))
            return std::make_unique<AudioContentElement>(elementIdOf(element), element);
        return std::make_unique<EmptyContentElement>();
    }
    if (tag == QLatin1String("br"))
        return std::make_unique<TextContentElement>(QStringLiteral("\n"), lineBreakStyle(), element);
    if (tag == QLatin1String("img"))
        return std::make_unique<ImageContentElement>(elementIdOf(element), element);
    if (tag == QLatin1String("video")) {
        if (hasUsableSource(element))
            return std::make_unique<VideoContentElement>(elementIdOf(element), element);
        return std::make_unique<EmptyContentElement>();
    }
    if (tag == QLatin1String("svg"))
        return std::make_unique<SvgContentElement>(elementIdOf(element), element);
    if (tag == QLatin1String("ruby"))
        return std::make_unique<RubyElement>(elementIdOf(element), std::move(children));
    if (tag == QLatin1String("math"))
        return std::make_unique<MathElement>(elementIdOf(element));
    // An unhandled tag still gives a non-null element, which keeps the tag as its name.
    return std::make_unique<EmptyContentElement>(tag);
}

}  // namespace zorv::html
