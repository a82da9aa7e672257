#pragma once
// A storage listing as sorted paths, folders marked with a trailing "/".
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QStringList>

namespace zorvkeep::test {

inline QStringList paths(const QList<ZorvkeepStorageFile> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out << *e.path + (e.folder() ? "/" : "");
    out.sort();
    return out;
}

} // namespace zorvkeep::test
