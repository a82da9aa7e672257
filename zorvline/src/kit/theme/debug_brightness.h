#pragma once
// A debug page's brightness: set while the page lives, without storing it; the setting the
// user had comes back when the page goes.
#include <QString>

#include <optional>

namespace zorv {

class DebugBrightness {
public:
    // "dark" or "light" shows the page so; anything else leaves the brightness alone.
    explicit DebugBrightness(const QString &brightness);
    ~DebugBrightness();
    DebugBrightness(const DebugBrightness &) = delete;
    DebugBrightness &operator=(const DebugBrightness &) = delete;

private:
    std::optional<std::optional<QString>> _saved;
};

} // namespace zorv
