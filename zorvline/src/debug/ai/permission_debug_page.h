#pragma once
// Screenshot-mode page "/debug/ai-permission-cards" (and "/dark", "/light" after
// it): the permission request card of every group in every state, a compound
// command's open decision menu, the confirm card, the custom rule dialog and the
// detail sheets, over canned messages.
#include "kit/theme/debug_brightness.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class PermissionDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-permission-cards");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-permission-cards/:brightness");
    static void registerRoutes();

    explicit PermissionDebugPage(const QString &brightness = {}, QWidget *parent = nullptr);
    ~PermissionDebugPage() override;

private:
    void rebuild();

    std::unique_ptr<DebugBrightness> _brightness;
    QWidget *_scroll = nullptr;
    struct Recorder;
    std::unique_ptr<Recorder> _recorder;
};

} // namespace zorv
