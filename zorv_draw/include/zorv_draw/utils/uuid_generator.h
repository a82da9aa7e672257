#pragma once
#include <QString>

namespace zorv::draw {

// Fresh ids for elements, layers and groups.
class UuidGenerator {
public:
    // A random version-4 UUID as 36 lower-case characters, 8-4-4-4-12.
    static QString create();
};

} // namespace zorv::draw
