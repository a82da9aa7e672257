#pragma once
// The tags text of notes, documents, tasks and collections: tag names joined with ",".
#include <QString>
#include <QStringList>
#include <optional>

namespace zorv {

// The text the system writes: the names joined with "," and nothing between them.
QString joinTagNames(const QStringList &names);

// As the tag services read it: a JSON array of names when the text is one, else the
// text split at ","; names trimmed, empty ones dropped, repeats kept.
QStringList tagNamesForServices(const std::optional<QString> &tags);

// As the views read it: split at "," only; names trimmed, empty and repeated ones
// dropped (the first of each kept).
QStringList tagNamesForView(const std::optional<QString> &tags);

} // namespace zorv
