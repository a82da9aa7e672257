#pragma once
// The process-wide catalogue of screenshot components: any view registered
// under a short name can later be rendered off the normal navigation and
// captured (see ScreenshotService). Names keep their registration order;
// nothing is ever removed.
#include "zorvline_shared/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

struct ScreenshotComponentBuilder {
    QString description;
    double defaultWidth = 0;  // logical pixels
    double defaultHeight = 0; // logical pixels
    // Makes the component's view; called once per capture with the root navigator's context.
    std::function<QWidget *(QWidget *context)> build;
};

class ScreenshotRegistry {
public:
    // A new name goes to the end; a known name keeps its place and takes the new builder.
    static void registerComponent(const QString &name, ScreenshotComponentBuilder builder);
    static std::optional<ScreenshotComponentBuilder> getBuilder(const QString &name);
    static bool hasComponent(const QString &name);
    static QStringList availableComponents();
    // [{"name", "description"}, ...] in catalogue order.
    static Json componentInfo();

    // Empties the catalogue (tests only).
    static void resetForTests();
};

} // namespace zorv
