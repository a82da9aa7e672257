#pragma once
// A text field of the composer's dialogs in the desktop look, whose colours follow the theme
// when it changes while the field is shown (its decoration is taken anew from the theme).
#include "kit/desktop/desktop_layout_tokens.h"

class QWidget;

namespace zorv {

class DesktopTextField;

DesktopTextField *composerTextField(const DesktopFieldDecorationOptions &options, QWidget *parent = nullptr);

} // namespace zorv
