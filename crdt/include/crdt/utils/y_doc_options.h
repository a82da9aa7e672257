#pragma once
#include <QString>

namespace crdt {

struct YDocOptions {
    bool gc = true;
    QString guid;   // a fresh version-4 UUID when left empty
    bool autoLoad = false;

    static YDocOptions withFreshGuid();
};

} // namespace crdt
