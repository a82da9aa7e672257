/*
 * Maps data kinds to their names and back; the reverse lookup is case-sensitive and gives nothing
 * for an unknown name.
 */
#include "service/sync/zorvkeep_data_type.h"

namespace zorv {
namespace {
// The order must follow the enum, whose value is the index: tag is 1 and kNames[1] is "tag".
const char *const kNames[] = {"note",         "tag",           "task",           "taskNode",
                              "taskNodeNote", "taskNodeFile",  "taskNodeIssue",  "taskNodeLink",
                              "taskNodeRecord", "docRepository", "docGroup",     "docNode",
                              "docNodeContent", "link",         "linkSet",        "file"};
}

QString dataTypeName(ZorvkeepDataType type) { return QString::fromLatin1(kNames[int(type)]); }

std::optional<ZorvkeepDataType> dataTypeFromName(const QString &name) {
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (name == QLatin1String(kNames[i]))
            return ZorvkeepDataType(i);
    return std::nullopt;
}

} // namespace zorv
