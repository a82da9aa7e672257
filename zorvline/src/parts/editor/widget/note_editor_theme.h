#pragma once
// The rich-text editor's colours from the colour scheme a note view is built with.
#include "zorv_richtext/widgets/editor_theme.h"

class QWidget;

namespace zorv {

richtext::EditorTheme noteEditorTheme(const QWidget *context);

} // namespace zorv
