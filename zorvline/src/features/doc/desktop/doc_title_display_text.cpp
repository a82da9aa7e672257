/*
 * Turns an optional stored title into display text: "  a " gives "a", and blank gives the
 * placeholder.
 */
#include "features/doc/desktop/doc_title_display_text.h"

namespace zorv {

QString _docTitleDisplayText(const std::optional<QString> &title) {
    const QString trimmed = title ? title->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("未命名") : trimmed;
}

} // namespace zorv
