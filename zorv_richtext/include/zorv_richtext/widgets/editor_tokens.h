#pragma once
// The rich-text editor's metrics: one set for desktop-sized windows and one for phone-sized
// screens (shorter side under 600). Views ask for the set that applies to them.
#include <QMarginsF>
#include <QSizeF>

#include <optional>

class QWidget;

namespace zorv::richtext {

struct EditorTokens {
    double fontSize;
    double lineHeight;
    double toolbarButtonSize;
    double toolbarIconSize;
    double taskCheckboxWidth;
    double taskRowHeight;
    double tableCellPaddingHorizontal;
    double tableCellPaddingVertical;
    double codeBlockHorizontalPadding;
    double codeFontSize;
    double blockChromeGap;
    bool showHeadingCollapseChrome;
    bool isMobile;

    // Left, top, right and bottom insets of the table cell padding.
    QMarginsF tableCellPadding() const {
        return {tableCellPaddingHorizontal, tableCellPaddingVertical, tableCellPaddingHorizontal,
                tableCellPaddingVertical};
    }

    static const EditorTokens &desktop();
    static const EditorTokens &mobile();

    // The set for a view: its window's size decides (no window: the desktop set).
    static const EditorTokens &resolve(const QWidget *view);
    static const EditorTokens &resolveForSize(const std::optional<QSizeF> &mediaSize);
    static bool shouldUseMobileTokens(const QWidget *view);
    // True only for a size whose shorter side is a finite number under 600.
    static bool isCompactSize(const std::optional<QSizeF> &size);
    // Compact tokens on a touch operating system; never on this desktop build.
    static bool shouldUseMobileSelectionUi(const QWidget *view);
    static bool shouldUseMobileSelectionUiForSize(const std::optional<QSizeF> &mediaSize);
    // Tests: behave as a touch operating system, so compact windows use the touch selection UI.
    static void setTouchOperatingSystemForTesting(bool on);
    // The set of the controls left of block rows: mobile only with the touch selection interface.
    static const EditorTokens &resolveBlockChrome(const QWidget *view);
    // The size of the view's window, none without a view.
    static std::optional<QSizeF> mediaSizeOf(const QWidget *view);

    friend bool operator==(const EditorTokens &, const EditorTokens &) = default;
};

} // namespace zorv::richtext
