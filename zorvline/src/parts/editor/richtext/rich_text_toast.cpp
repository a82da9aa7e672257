/*
 * Shows a text as a styled label for two seconds in the toast overlay found for the context.
 */
#include "parts/editor/richtext/rich_text_toast.h"

#include "zorv_ui/toast_overlay.h"

#include <QLabel>

namespace zorv {

void showRichTextToast(const QString &text, QWidget *context) {
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay)
        return;
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("RichTextToast"));
    label->setStyleSheet(
        QStringLiteral("background: rgba(50,50,50,230); color: white; border-radius: 8px; padding: 8px 14px;"));
    // Follows the style sheet, so that the padding counts in the size.
    label->adjustSize();
    overlay->showToast(label, std::chrono::milliseconds(2000));
}

} // namespace zorv
