#pragma once
// The data kinds rows travel under, passed and stored by their names.
#include <QString>
#include <optional>

namespace zorv {

enum class ZorvkeepDataType {
    note,
    tag,
    task,
    taskNode,
    taskNodeNote,
    taskNodeFile,
    taskNodeIssue,
    taskNodeLink,
    taskNodeRecord,
    docRepository,
    docGroup,
    docNode,
    docNodeContent,
    link,
    linkSet,
    file,
};

QString dataTypeName(ZorvkeepDataType type);
std::optional<ZorvkeepDataType> dataTypeFromName(const QString &name);

} // namespace zorv
