/*
 * Keeps one catalogue in a function-local static, built on first use, so registration also works
 * during static initialisation. Registering writes a name list and a hash together; lookups go to
 * the hash, listings follow the name list.
 */
#include "core/screenshot/screenshot_registry.h"

#include <QHash>

namespace zorv {
namespace {
// Holds each name once in `order`, matching the keys of `builders`; the hash alone has no stable
// order.
struct ScreenshotCatalogue {
    QStringList order;
    QHash<QString, ScreenshotComponentBuilder> builders;
};

ScreenshotCatalogue &screenshotCatalogue() {
    static ScreenshotCatalogue c;
    return c;
}
} // namespace

void ScreenshotRegistry::registerComponent(const QString &name, ScreenshotComponentBuilder builder) {
    ScreenshotCatalogue &c = screenshotCatalogue();
    // Must be asked before the insert, which would make each name look known and leave it out of
    // `order`.
    if (!c.builders.contains(name))
        c.order.append(name);
    c.builders.insert(name, std::move(builder));
}

std::optional<ScreenshotComponentBuilder> ScreenshotRegistry::getBuilder(const QString &name) {
    const ScreenshotCatalogue &c = screenshotCatalogue();
    auto it = c.builders.constFind(name);
    if (it == c.builders.constEnd())
        return std::nullopt;
    return *it;
}

bool ScreenshotRegistry::hasComponent(const QString &name) { return screenshotCatalogue().builders.contains(name); }

QStringList ScreenshotRegistry::availableComponents() { return screenshotCatalogue().order; }

Json ScreenshotRegistry::componentInfo() {
    Json list = Json::array();
    const ScreenshotCatalogue &c = screenshotCatalogue();
    for (const QString &name : c.order) {
        Json item = Json::object();
        item["name"] = name;
        item["description"] = c.builders.value(name).description;
        list.push_back(std::move(item));
    }
    return list;
}

void ScreenshotRegistry::resetForTests() {
    screenshotCatalogue().order.clear();
    screenshotCatalogue().builders.clear();
}

} // namespace zorv
