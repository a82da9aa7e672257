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
    friend bool operator==(const TextAttributes &, const TextAttributes &) = default;
};

size_t qHash(const TextAttributes &value, size_t seed = 0);

} // namespace zorv::richtext
