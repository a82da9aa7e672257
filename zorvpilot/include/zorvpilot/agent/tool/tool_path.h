#pragma once
// The path a file tool works on and its permission check judges: absolute (a relative
// path is taken from the program's current directory), with "." and ".." and every
// symbolic link on the way resolved, so that an approval for a folder admits only
// what really lies inside it. A chain of links is followed to its end, also when the
// last one names nothing yet (what a write would create); a path whose links loop,
// which no open() gets through, stays as given. Parts that do not exist yet are kept
// as given.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <initializer_list>

namespace zorv::pilot {

// With `keepLastLink` a last part that is a link stays the link itself (what a delete removes).
QString resolveToolPath(const QString &path, bool keepLastLink = false);
// The arguments with each non-empty text under `keys` resolved; other values unchanged.
Json resolveToolPathArguments(Json arguments, std::initializer_list<const char *> keys, bool keepLastLink = false);

} // namespace zorv::pilot
