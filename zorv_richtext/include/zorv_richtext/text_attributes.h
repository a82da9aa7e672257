#pragma once
#include <QStringList>
#include <optional>

namespace zorv::richtext {

// Character formatting of an inline node. Colours are 32-bit ARGB values.
struct TextAttributes {
    std::optional<qint64> color;
    std::optional<qint64> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<double> fontSize;
    std::optional<QString> fontFamily;
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<bool> remark;
    std::optional<QString> url;
    QStringList commentIds;
    QStringList revisionIds;

    bool isEmpty() const;
    // Every field set in other replaces this one's; other's id lists replace ours when not empty.
    TextAttributes mergeWith(const TextAttributes &other) const;
    // The mirror: this one's fields and non-empty lists win, the parent fills the rest.
    TextAttributes inheritFrom(const TextAttributes &parent) const;
    // Given values replace the fields; an absent one keeps the field (nothing is unset).
    TextAttributes copyWith(std::optional<bool> bold = std::nullopt, std::optional<bool> italic = std::nullopt,
                            std::optional<bool> lineThrough = std::nullopt,
                            std::optional<bool> underline = std::nullopt,
                            std::optional<QString> url = std::nullopt) const;
    friend bool operator==(const TextAttributes &, const TextAttributes &) = default;
};

size_t qHash(const TextAttributes &value, size_t seed = 0);

} // namespace zorv::richtext
