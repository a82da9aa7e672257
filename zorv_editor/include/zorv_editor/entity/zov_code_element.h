/*
 * Holds a code listing as a plain value and overrides the base element's JSON, block map,
 * Markdown, HTML and text forms.
 */
#pragma once
// A code block: its text and the language key of the code-language table ("text" when none is known).
#include "zorv_editor/entity/zov_element.h"

namespace zorv::editor {

class ZovCodeElement : public ZovElement {
public:
    // Not explicit, so a lone QString converts implicitly to an element whose language is "text".
    ZovCodeElement(QString code = QString(), QString language = QStringLiteral("text"));
    // Public here though protected in the base, so a copy needs the concrete type; through a base
    // pointer use clone().
    ZovCodeElement(const ZovCodeElement &) = default;
    ZovCodeElement &operator=(const ZovCodeElement &) = default;

    QString code;
    QString language;

    // Replaces the text alone; the inherited length keeps its earlier value.
    void setCode(QString value) { code = std::move(value); }
    void setLanguage(QString value) { language = std::move(value); }

    ElementKind kind() const override { return ElementKind::code; }
    std::unique_ptr<ZovElement> clone() const override;

    // Hides the base's fromJson and returns a value, not a unique_ptr.
    static ZovCodeElement fromJson(const Json &map);
    Json toJson() const override;
    void appendJson(std::string &out) const override;
    std::shared_ptr<crdt::YMap> getYMap() const override;
    QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const override;
    QString getHtml() const override;
    QString getText() const override { return code; }
};

} // namespace zorv::editor
