#pragma once
// The block editor's colours and base text style. Every block view and the context menu read
// the theme of the editor they are in; views outside any editor take the light or the dark one.
#include <QColor>
#include <QString>

#include <optional>

namespace zorv::editor {

// A text style: what it leaves unset is inherited (the editor's font, size and colour).
struct EditTextStyle {
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<QColor> color;
    std::optional<int> fontWeight;
    bool operator==(const EditTextStyle &) const = default;
};

struct EditTheme {
    bool isDark = false;
    QColor codeBgColor;
    QColor textColor;
    QColor disabledTextColor;
    QColor cursorColor;
    QColor selectColor;
    QColor treeItemHoverColor;
    QColor quoteBgColor;
    QColor quoteBarColor;
    QColor lineColor;
    EditTextStyle textStyle;
    double fontSize = 16;

    static const EditTheme &light();
    static const EditTheme &dark();
    // The brightness's own theme.
    static const EditTheme &forBrightness(bool dark) { return dark ? EditTheme::dark() : light(); }

    // A theme with the application's colours: the five positional values and, when given, the
    // two named ones; isDark, the text colours, the quote bar and the divider stay.
    EditTheme copyWith(QColor codeBgColor, QColor cursorColor, QColor selectColor, EditTextStyle textStyle, double fontSize,
                       std::optional<QColor> treeItemHoverColor = std::nullopt,
                       std::optional<QColor> quoteBgColor = std::nullopt) const;

    // The font family blocks lay their text out in.
    QString fontFamily() const;

    bool operator==(const EditTheme &) const = default;
};

} // namespace zorv::editor
