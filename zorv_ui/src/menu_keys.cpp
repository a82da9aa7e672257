#include "zorv_ui/menu_keys.h"

#include <QKeyEvent>

#include <algorithm>

namespace zorv::ui {
namespace {

bool menuKeyHasCommandModifier(const QKeyEvent &event) {
    return event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The enabled row nearest to `from` going by `step`, `from` included; -1 when none.
int menuKeyEnabledFrom(const QList<bool> &enabled, int from, int step) {
    for (int i = from; i >= 0 && i < enabled.size(); i += step)
        if (enabled[i])
            return i;
    return -1;
}

} // namespace

std::optional<int> menuKeyTarget(const QKeyEvent &event, int current, const QList<bool> &enabled, int pageRows) {
    if (menuKeyHasCommandModifier(event))
        return std::nullopt;
    const int first = menuKeyEnabledFrom(enabled, 0, 1);
    if (first < 0)
        return std::nullopt;
    const int last = menuKeyEnabledFrom(enabled, int(enabled.size()) - 1, -1);
    const bool none = current < 0 || current >= enabled.size();
    const auto stepFrom = [&](int step) {
        const int found = menuKeyEnabledFrom(enabled, current + step, step);
        return found >= 0 ? found : current;
    };
    const int page = std::max(1, pageRows);
    switch (event.key()) {
    case Qt::Key_Down:
        return none ? first : stepFrom(1);
    case Qt::Key_Up:
        return none ? last : stepFrom(-1);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier);
        if (none)
            return back ? last : first;
        const int found = menuKeyEnabledFrom(enabled, current + (back ? -1 : 1), back ? -1 : 1);
        return found >= 0 ? found : (back ? last : first);
    }
    case Qt::Key_Home:
        return first;
    case Qt::Key_End:
        return last;
    case Qt::Key_PageDown: {
        if (none)
            return first;
        const int to = std::min(int(enabled.size()) - 1, current + page);
        const int found = menuKeyEnabledFrom(enabled, to, -1);
        return found > current ? found : stepFrom(1);
    }
    case Qt::Key_PageUp: {
        if (none)
            return last;
        const int to = std::max(0, current - page);
        const int found = menuKeyEnabledFrom(enabled, to, 1);
        return found >= 0 && found < current ? found : stepFrom(-1);
    }
    default:
        return std::nullopt;
    }
}

bool isMenuActivateKey(const QKeyEvent &event) {
    if (menuKeyHasCommandModifier(event))
        return false;
    const int key = event.key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace zorv::ui
