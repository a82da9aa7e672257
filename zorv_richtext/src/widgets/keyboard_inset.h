#pragma once
// Height of the on-screen keyboard over the bottom of the screen: the input method's keyboard
// rectangle while it shows, 0 otherwise (always 0 on desktop Linux). Tests put a stand-in.
#include <functional>

namespace zorv::richtext {

double editorKeyboardInset();
// None restores the input method's.
void setEditorKeyboardInsetForTesting(std::function<double()> inset);

} // namespace zorv::richtext
