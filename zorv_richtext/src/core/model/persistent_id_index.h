#pragma once
// The id → index map of a persistent block list: a hash trie with path copying, so
// that a version with one id changed shares all but one path with its parent.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext::detail {

struct IdIndexNode;
using IdIndexPtr = std::shared_ptr<const IdIndexNode>;

// Every id mapped to its index; a later duplicate wins.
IdIndexPtr buildIdIndex(const std::vector<std::pair<QString, int>> &entries);
std::optional<int> findId(const IdIndexPtr &root, const QString &id);
// A new version with the id mapped to the index.
IdIndexPtr withId(const IdIndexPtr &root, const QString &id, int index);
// A new version without the id; the same root when it is absent.
IdIndexPtr withoutId(const IdIndexPtr &root, const QString &id);

} // namespace zorv::richtext::detail
