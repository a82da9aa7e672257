#pragma once
// Names of exported files made from note titles and picture names: one path segment that
// the file system takes, whatever the title holds.
#include <QString>

#include <optional>

namespace zorv {

// The longest stem, in UTF-8 bytes: a name may have 255, and ".assets", a "-2" and the
// extension must still fit.
inline constexpr int kNoteExportStemBytes = 200;

// A title as the stem of a file or folder name: path separators, NUL and the other control
// and format characters become "_", blanks at the ends go, and it is cut to
// kNoteExportStemBytes at the end of a whole character (CJK and emoji sequences stay
// whole). None when nothing of it can name a file (empty, blank or only dots).
std::optional<QString> noteExportFileStem(const std::optional<QString> &title);

// The name a picture is written under beside an export: the stem of its name as above and
// its suffix (lower case, letters and digits, at most 8), else `fallbackSuffix`; "image"
// when the name has no stem.
QString noteExportPictureName(const QString &name, const QString &fallbackSuffix = QString());

} // namespace zorv
