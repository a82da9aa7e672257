#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace zorv::html {

// The sixteen basic colour keywords, capitalised keys, values "#RRGGBB". Built once.
const std::vector<std::pair<QString, QString>>& namedColors();

}  // namespace zorv::html
