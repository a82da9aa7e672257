/*
 * Implements the two kinds of inline node, text runs and embeds, along with helpers that merge
 * runs, extract plain text and read or write a formula's source. Nodes are const once created, so
 * copies and edits go through create, which also ensures that embed data is a JSON object. Block
 * embeds use the same formula helpers, which keeps inline and block formulas reading and writing
 * the same keys.
 */
#include "zorv_richtext/inline_node.h"

#include "zorv_richtext/model_enums.h"

#include "core/model/json_text.h"

namespace zorv::richtext {

// The casts here and in asEmbed rest on there being just two kinds of node. For any node exactly
// one of the two methods returns non-null, and a third subclass would be cast to the wrong type.
const TextRun *InlineNode::asTextRun() const { return isTextRun() ? static_cast<const TextRun *>(this) : nullptr; }
const InlineEmbed *InlineNode::asEmbed() const {
    return isTextRun() ? nullptr : static_cast<const InlineEmbed *>(this);
}

std::shared_ptr<const TextRun> TextRun::create(QString text, TextAttributes attributes) {
    return std::make_shared<const TextRun>(Key{}, std::move(text), std::move(attributes));
}

InlinePtr TextRun::copy() const { return create(_text, attributes()); }

InlineEmbed::InlineEmbed(Key, QString embedType, std::shared_ptr<const Json> data, TextAttributes attributes)
    : InlineNode(std::move(attributes)), _embedType(std::move(embedType)), _data(std::move(data)) {}

std::shared_ptr<const InlineEmbed> InlineEmbed::create(QString embedType, Json data, TextAttributes attributes) {
    if (!data.is_object())
        data = Json::object();
    return std::make_shared<const InlineEmbed>(Key{}, std::move(embedType),
                                               std::make_shared<const Json>(std::move(data)), std::move(attributes));
}

// A valid payload is kept as the same shared object, not duplicated. Null or a non-object becomes
// an empty object, so _data can be dereferenced freely.
std::shared_ptr<const InlineEmbed> InlineEmbed::create(QString embedType, std::shared_ptr<const Json> data,
                                                       TextAttributes attributes) {
    if (!data || !data->is_object())
        data = std::make_shared<const Json>(Json::object());
    return std::make_shared<const InlineEmbed>(Key{}, std::move(embedType), std::move(data), std::move(attributes));
}

std::shared_ptr<const InlineEmbed> InlineEmbed::copyWith(Json data) const {
    return create(_embedType, std::move(data), attributes());
}

std::shared_ptr<const InlineEmbed> InlineEmbed::copyWithFormulaText(const QString &source) const {
    return copyWith(formulaDataWithText(*_data, source));
}

QString InlineEmbed::normalizedEmbedType() const {
    const QString t = _embedType.trimmed();
    return t.isEmpty() ? QStringLiteral("custom") : t;
}

bool InlineEmbed::isFormula() const { return normalizedEmbedType() == QLatin1String("formula"); }

// Either way an embed takes up a single character in the text: a space for a formula, the object
// replacement character U+FFFC otherwise.
QString InlineEmbed::plainText() const { return isFormula() ? QStringLiteral(" ") : QString(QChar(0xFFFC)); }

InlinePtr InlineEmbed::copy() const { return create(_embedType, detail::copyJson(*_data), attributes()); }

// Builds a new list only once two neighbours really merge; otherwise the input list is returned.
// Runs "a" and "b" with equal attributes followed by a different "c" give "ab" and "c". An embed
// between two runs keeps them apart.
InlineList mergeAdjacentTextRuns(const InlineList &content) {
    std::optional<std::vector<InlinePtr>> merged;
    for (int i = 0; i < content.size(); ++i) {
        const InlinePtr &node = content[i];
        // Once merging has begun, the neighbour is the last output node, not content[i - 1]. With
        // three equal runs "a", "b", "c", the third step then joins "ab" and "c" into "abc".
        const InlinePtr &previous = merged ? (merged->empty() ? nullptr : merged->back())
                                           : (i > 0 ? content[i - 1] : nullptr);
        const TextRun *run = node->asTextRun();
        const TextRun *previousRun = previous ? previous->asTextRun() : nullptr;
        if (run && previousRun && run->attributes() == previousRun->attributes()) {
            if (!merged)
                merged.emplace(content.begin(), content.begin() + i);
            merged->back() = TextRun::create(previousRun->text() + run->text(), previousRun->attributes());
        } else if (merged) {
            merged->push_back(node);
        }
    }
    return merged ? InlineList(std::move(*merged)) : content;
}

QString inlinePlainText(const InlineList &content) {
    QString text;
    for (const InlinePtr &node : content)
        text += node->plainText();
    return text;
}

// The first key with non-blank text wins: {"text": " ", "latex": "x^2"} gives "x^2". Returns an
// empty string when none has any or the data is not an object.
QString formulaSource(const Json &data) {
    if (!data.is_object())
        return {};
    for (const char *key : {"text", "latex", "value", "formula"}) {
        auto it = data.find(key);
        if (it == data.end())
            continue;
        const QString text = jsonValueText(*it).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

Json formulaDataWithText(const Json &data, const QString &source) {
    Json result = data.is_object() ? detail::copyJson(data) : Json::object();
    const std::string trimmed = detail::toJsonString(source.trimmed());
    // Writes the trimmed source to all the keys formulaSource reads, so no older value under
    // another key can surface, even when the new source is blank. Other keys in the data are kept.
    for (const char *key : {"text", "latex", "value", "formula"})
        result[key] = trimmed;
    return result;
}

} // namespace zorv::richtext
