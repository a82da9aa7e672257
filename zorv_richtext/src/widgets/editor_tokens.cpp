#include "zorv_richtext/widgets/editor_tokens.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace zorv::richtext {

namespace {

// The desktop build runs on no touch operating system.
constexpr bool kTouchOperatingSystem = false;

} // namespace

const EditorTokens &EditorTokens::desktop() {
    static const EditorTokens tokens{16.0, 1.75, 32.0, 18.0, 20.0, 28.0, 14, 10, 20.0, 13.5, 8.0, true, false};
    return tokens;
}

const EditorTokens &EditorTokens::mobile() {
    static const EditorTokens tokens{15.0, 1.6, 40.0, 22.0, 24.0, 24.0, 10, 8, 12.0, 12.5, 4.0, false, true};
    return tokens;
}

std::optional<QSizeF> EditorTokens::mediaSizeOf(const QWidget *view) {
    if (!view)
        return std::nullopt;
    return QSizeF(view->window()->size());
}

bool EditorTokens::isCompactSize(const std::optional<QSizeF> &size) {
    if (!size)
        return false;
    const double shorter = std::min(size->width(), size->height());
    return std::isfinite(shorter) && shorter < 600;
}

const EditorTokens &EditorTokens::resolveForSize(const std::optional<QSizeF> &mediaSize) {
    return isCompactSize(mediaSize) ? mobile() : desktop();
}

const EditorTokens &EditorTokens::resolve(const QWidget *view) { return resolveForSize(mediaSizeOf(view)); }

bool EditorTokens::shouldUseMobileTokens(const QWidget *view) { return isCompactSize(mediaSizeOf(view)); }

namespace {
bool touchOperatingSystemForTesting = false;
}

void EditorTokens::setTouchOperatingSystemForTesting(bool on) { touchOperatingSystemForTesting = on; }

bool EditorTokens::shouldUseMobileSelectionUiForSize(const std::optional<QSizeF> &mediaSize) {
    return isCompactSize(mediaSize) && (kTouchOperatingSystem || touchOperatingSystemForTesting);
}

bool EditorTokens::shouldUseMobileSelectionUi(const QWidget *view) {
    return shouldUseMobileSelectionUiForSize(mediaSizeOf(view));
}

const EditorTokens &EditorTokens::resolveBlockChrome(const QWidget *view) {
    // The phone layout of this desktop program marks the widget it builds its editor in with
    // "zorvPhoneLayout": rows there take the phone's controls (no drag handle, which has no
    // pointer to hover it there, and no room for one on a screen of 390).
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (w->property("zorvPhoneLayout").toBool())
            return mobile();
    return shouldUseMobileSelectionUi(view) ? mobile() : desktop();
}

} // namespace zorv::richtext
