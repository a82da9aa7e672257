#pragma once
// The view at the root of a window's App tree, which shows the application theme. The shell's
// root view is one and enters itself while it lives; the kit takes its colours from the root a
// widget is under, or the root of its window, without knowing the shell.
#include "kit/theme/app_theme.h"

#include <optional>

class QVariantAnimation;
class QWidget;

namespace zorv {

class ThemeRoot {
public:
    virtual const std::optional<AppTheme> &theme() const = 0;
    // The colour change under way after a theme change (null or stopped when none is).
    virtual QVariantAnimation *themeAnimation() const = 0;

    // The root that widget is (a widget's parents are walked by the caller), or null.
    static const ThemeRoot *of(const QWidget *widget);
    // The root among those entered that lies in window, or null.
    static const ThemeRoot *inWindow(const QWidget *window);
    // The shell's root view enters itself once it is built and leaves when it goes.
    static void enter(const ThemeRoot *root, const QWidget *view);
    static void leave(const ThemeRoot *root);

protected:
    ThemeRoot() = default;
    ~ThemeRoot() = default;
    ThemeRoot(const ThemeRoot &) = delete;
    ThemeRoot &operator=(const ThemeRoot &) = delete;
};

} // namespace zorv
