/*
 * Holds a block of code with its language and writes it as JSON, as a shared map, as Markdown and
 * as HTML. toJson and appendJson have to list the same keys in the same order, since one builds a
 * value and the other writes its text directly. The shared map takes type, code, language and
 * indent, but no other base property.
 */
#include "zorv_editor/entity/zov_code_element.h"

#include "commons/entity/element_json_read.h"
#include "commons/entity/element_json_write.h"
#include "zorv_editor/entity/element_export.h"

#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"

namespace zorv::editor {

using namespace detail;

namespace {

// The longest run of backticks in the code.
int longestBacktickRun(const QString &code) {
    // For a``b` the run goes 0, 1, 2, 0, 1, so the result is 2; empty code gives 0.
    int longest = 0;
    int run = 0;
    for (const QChar c : code) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

ZovCodeElement::ZovCodeElement(QString code, QString language)
    : ZovElement(QStringLiteral("code")), code(std::move(code)), language(std::move(language)) {}

std::unique_ptr<ZovElement> ZovCodeElement::clone() const { return std::make_unique<ZovCodeElement>(*this); }

Json ZovCodeElement::toJson() const {
    Json out = Json::object();
    writeBaseKeys(out);
    out["code"] = code.toStdString();
    out["language"] = language.toStdString();
    return out;
}

void ZovCodeElement::appendJson(std::string &out) const {
    appendBaseKeys(out);
    appendJsonKey(out, "code");
    appendJsonString(out, code);
    appendJsonKey(out, "language");
    appendJsonString(out, language);
    // appendBaseKeys opened the object and left it open, so the closing brace belongs here, after
    // the last key.
    out += '}';
}

std::shared_ptr<crdt::YMap> ZovCodeElement::getYMap() const {
    auto map = std::make_shared<crdt::YMap>();
    map->set(QStringLiteral("type"), QStringLiteral("code"));
    // The code goes in as a shared text, which can be edited piece by piece; the language is a
    // plain value, replaced as a whole.
    map->set(QStringLiteral("code"), crdt::YValue(std::make_shared<crdt::YText>(code)));
    map->set(QStringLiteral("language"), language);
    // A code block inside a list item keeps its place in the item.
    if (indent)
        map->set(QStringLiteral("indent"), *indent);
    return map;
}

// Code holding a run of three backticks gets a fence of four; code with none gets the usual three.
QString ZovCodeElement::getMarkDown(const FilePathBuilder &) const {
    // A fence longer than any run of backticks in the code, so the code cannot close it.
    const QString fence(std::max(3, longestBacktickRun(code) + 1), QLatin1Char('`'));
    return fence + language + QLatin1Char('\n') + code + QLatin1Char('\n') + fence;
}

QString ZovCodeElement::getHtml() const {
    return QLatin1String("<pre lang=\"") + htmlAttributeEscape(language) + QLatin1String("\">") + htmlSerializeEscape(code) +
           QLatin1String("</pre>");
}

} // namespace zorv::editor
