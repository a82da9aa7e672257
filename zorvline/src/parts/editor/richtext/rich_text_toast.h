#pragma once
// The short toasts of rich-text notes' media and links, in the App's toast overlay (the
// window made last when no context is given). Nothing happens without an overlay.
#include <QString>

class QWidget;

namespace zorv {

void showRichTextToast(const QString &text, QWidget *context = nullptr);

} // namespace zorv
