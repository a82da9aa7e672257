#include "kit/theme/theme_root.h"

#include <QList>
#include <QWidget>

#include <utility>

namespace zorv {

namespace {

struct EnteredThemeRoot {
    const ThemeRoot *root;
    const QWidget *view;
};

// The roots that exist (one in the program): finding one by window needs no walk of the
// window's widget tree.
QList<EnteredThemeRoot> &themeRootsEntered() {
    static QList<EnteredThemeRoot> entered;
    return entered;
}

} // namespace

const ThemeRoot *ThemeRoot::of(const QWidget *widget) { return dynamic_cast<const ThemeRoot *>(widget); }

const ThemeRoot *ThemeRoot::inWindow(const QWidget *window) {
    if (!window)
        return nullptr;
    for (const EnteredThemeRoot &e : std::as_const(themeRootsEntered()))
        if (e.view->window() == window)
            return e.root;
    return nullptr;
}

void ThemeRoot::enter(const ThemeRoot *root, const QWidget *view) { themeRootsEntered().append({root, view}); }

void ThemeRoot::leave(const ThemeRoot *root) {
    QList<EnteredThemeRoot> &entered = themeRootsEntered();
    for (qsizetype i = 0; i < entered.size(); ++i) {
        if (entered[i].root == root) {
            entered.removeAt(i);
            return;
        }
    }
}

} // namespace zorv
