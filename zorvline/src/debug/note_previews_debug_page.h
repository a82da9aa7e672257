#pragma once
// The screenshot mode's page of note card previews, "/debug/note-previews" (and
// "/debug/note-previews/light" or "/dark"): drawboard cards drawn, summarised
// (too large), unavailable and empty, and mind-map cards full, styled and
// title-only, each at the heights 120 and 180.
#include "kit/theme/debug_brightness.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace zorv {

class NotePreviewsDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/note-previews");
    static inline const QString brightnessRoute = QStringLiteral("/debug/note-previews/:brightness");
    // Adds the routes (screenshot mode only).
    static void registerRoutes();

    explicit NotePreviewsDebugPage(const QString &brightness = {}, QWidget *parent = nullptr);
    ~NotePreviewsDebugPage() override;

private:
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
