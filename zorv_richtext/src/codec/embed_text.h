#pragma once
// Display text of inline embeds, shared by the Markdown and HTML writers.
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/model_enums.h"

namespace zorv::richtext::codec {

// The text of the first key whose value is present and not null ("" when none is).
inline QString dataText(const Json &data, std::initializer_list<const char *> keys) {
    if (!data.is_object())
        return {};
    for (const char *key : keys) {
        auto it = data.find(key);
        if (it != data.end() && !it->is_null())
            return jsonValueText(*it);
    }
    return {};
}

// Mentions, formulas and emoji by their data; a blank-padded "formula" type gives
// nothing and any other type U+FFFC.
inline QString embedDisplayText(const InlineEmbed &embed) {
    const QString &type = embed.embedType();
    const Json &data = embed.data();
    if (type == QLatin1String("mention")) {
        const QString label = dataText(data, {"label", "id"});
        return label.isEmpty() ? QStringLiteral("@mention") : u'@' + label;
    }
    if (type == QLatin1String("formula")) {
        const QString text = dataText(data, {"text", "latex", "value"});
        return text.isEmpty() ? QStringLiteral("[formula]") : text;
    }
    if (type == QLatin1String("emoji")) {
        const QString text = dataText(data, {"emoji", "text", "value", "shortName", "label"});
        return text.isEmpty() ? QStringLiteral("[emoji]") : text;
    }
    return type.trimmed() == QLatin1String("formula") ? QString() : QString(QChar(0xFFFC));
}

} // namespace zorv::richtext::codec
