#pragma once

#include "zorv_html/styled_element.h"

#include <optional>

namespace zorv::html {

// Elements whose content is not a styled subtree: text, placeholders and media.
class ReplacedElement : public StyledElement {
public:
    ReplacedElement(QString elementId, QString name, SharedStyle style, StyledElementList children = {},
                    DomElement node = {});

    // The "src" of each child element named "source", in order (none where it has no "src").
    static std::vector<std::optional<QString>> parseMediaSources(const std::vector<DomElement>& childElements);
};

class TextContentElement : public ReplacedElement {
public:
    TextContentElement(QString text, SharedStyle style, DomElement node);
    QString text;
    QString headerText() const override;
};

// A placeholder for a dropped node (named "empty") or a tag kept without content.
class EmptyContentElement : public ReplacedElement {
public:
    explicit EmptyContentElement(QString name = QStringLiteral("empty"));
};

class ImageContentElement : public ReplacedElement {
public:
    ImageContentElement(QString elementId, DomElement node);
};

class SvgContentElement : public ReplacedElement {
public:
    SvgContentElement(QString elementId, DomElement node);
};

class AudioContentElement : public ReplacedElement {
public:
    AudioContentElement(QString elementId, DomElement node);
};

class VideoContentElement : public ReplacedElement {
public:
    VideoContentElement(QString elementId, DomElement node);
};

class RubyElement : public ReplacedElement {
public:
    RubyElement(QString elementId, StyledElementList children);
};

class MathElement : public ReplacedElement {
public:
    explicit MathElement(QString elementId);
};

}  // namespace zorv::html
