#pragma once
// The rich-text editor's colours from the application's scheme, for the editor's debug pages.
#include "zorv_richtext/widgets/editor_theme.h"

namespace zorv {

struct AppTheme;

richtext::EditorTheme richTextGalleryEditorTheme(const AppTheme &app);

} // namespace zorv
