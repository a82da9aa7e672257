#pragma once
// Small reads and writes of block maps shared by the document tree's operations.
#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::editor::ys {

// A value of a map: its prelim entry while the map is not in a document, else its entry.
crdt::YValue value(const crdt::YMap &map, const QString &key);
QString type(const crdt::YMap &map); // "" when missing
// Reads of a map in a document without copying its entries (for walks over every block):
// the plain value of a key, or the shared type stored under it; null when there is none.
const crdt::YValue *peekValue(const crdt::YMap &map, QLatin1String key);
const crdt::AbstractType *peekType(const crdt::YMap &map, QLatin1String key);
// The block type: "type" when it is a string, else "text".
QString blockType(const crdt::YMap &map);
bool isTextType(const QString &type);
std::shared_ptr<crdt::YText> text(const crdt::YMap &map, const QString &key = QStringLiteral("text"));
int textLength(const crdt::YMap &map);
int codeLength(const crdt::YMap &map);
std::optional<int> intValue(const crdt::YMap &map, const QString &key);
// The runs of a map's text, integrating a map that is not in a document into a scratch one.
std::vector<crdt::Delta> textDelta(const std::shared_ptr<crdt::YMap> &map, const QString &key = QStringLiteral("text"));
// Runs from `from` to `to` (-1: the end) of a delta; strings cut, an embed counts 1.
std::vector<crdt::Delta> sliceDelta(const std::vector<crdt::Delta> &delta, int from, int to = -1);
// Inserts the runs at `offset`; answers the number of positions inserted. A run without
// attributes stays plain when `keepPlain`, else it takes the formatting at its place.
int insertDelta(crdt::YText &target, int offset, const std::vector<crdt::Delta> &delta, bool keepPlain = true);
// A text with one unit per position (an embed is U+FFFC).
QString positionText(crdt::YText &text);
// The empty text block, "quote" and "indent" and "itemType" taken from the model.
std::shared_ptr<crdt::YMap> createEmptyTextYMap(const crdt::YMap *model = nullptr);
// A new block map with every entry of `source` but its text, and a text holding `delta`.
std::shared_ptr<crdt::YMap> copyWithText(const crdt::YMap &source, const std::vector<crdt::Delta> &delta);

} // namespace zorv::editor::ys
