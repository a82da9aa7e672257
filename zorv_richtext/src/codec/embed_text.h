#pragma once
// Texts that the Markdown and HTML writers write alike: display text of inline embeds,
// an image's alt text, a video's source and a file's download address.
#include "zorv_richtext/block_node.h"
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

// The first of the values that is not empty (untrimmed), else "".
inline QString firstNonEmpty(std::initializer_list<const QString *> values) {
    for (const QString *v : values)
        if (!v->isEmpty())
            return *v;
    return {};
}

// Alt text, else file, else caption, else "image".
inline QString imageAlt(const ImageBlockNode &image) {
    const QString alt = firstNonEmpty({&image.altText, &image.file, &image.caption});
    return alt.isEmpty() ? QStringLiteral("image") : alt;
}

inline QString imageSource(const ImageBlockNode &image) { return image.assetId.isEmpty() ? image.file : image.assetId; }

// Playback address, else file, else asset id.
inline QString videoSource(const VideoBlockNode &video) {
    return firstNonEmpty({&video.playbackUrl, &video.file, &video.assetId});
}

// Download address, else file, else asset id.
inline QString fileHref(const FileBlockNode &file) {
    return firstNonEmpty({&file.downloadUrl, &file.file, &file.assetId});
}

} // namespace zorv::richtext::codec
