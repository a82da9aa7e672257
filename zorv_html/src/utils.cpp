/*
 * Holds a fixed table that pairs colour names with hex text, for lookups by the rest of the
 * library.
 */
#include "utils.h"

namespace zorv::html {

const std::vector<std::pair<QString, QString>>& namedColors()
{
    // Initialised on the first call, and once only even if several threads arrive together. An
    // exact comparison has to use the capital: "Red" is a key, "red" is not.
    static const std::vector<std::pair<QString, QString>> colors{
        {QStringLiteral("White"), QStringLiteral("#FFFFFF")},  {QStringLiteral("Silver"), QStringLiteral("#C0C0C0")},
        {QStringLiteral("Gray"), QStringLiteral("#808080")},   {QStringLiteral("Black"), QStringLiteral("#000000")},
        {QStringLiteral("Red"), QStringLiteral("#FF0000")},    {QStringLiteral("Maroon"), QStringLiteral("#800000")},
        {QStringLiteral("Yellow"), QStringLiteral("#FFFF00")}, {QStringLiteral("Olive"), QStringLiteral("#808000")},
        {QStringLiteral("Lime"), QStringLiteral("#00FF00")},   {QStringLiteral("Green"), QStringLiteral("#008000")},
        {QStringLiteral("Aqua"), QStringLiteral("#00FFFF")},   {QStringLiteral("Teal"), QStringLiteral("#008080")},
        {QStringLiteral("Blue"), QStringLiteral("#0000FF")},   {QStringLiteral("Navy"), QStringLiteral("#000080")},
        {QStringLiteral("Fuchsia"), QStringLiteral("#FF00FF")}, {QStringLiteral("Purple"), QStringLiteral("#800080")},
    };
    return colors;
}

}  // namespace zorv::html
