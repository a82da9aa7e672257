#pragma once
// The media of rich-text notes on a fixture space, a debug page of the screenshot mode
// ("/debug/note/media", "/light" or "/dark" after it): image blocks loaded, missing and still
// loading, file blocks with Chinese names and sizes, and videos on the real player: one
// showing a frame of a generated clip, one paused because it left the view, one failed.
// "/debug/note/media/fullscreen" (and its "/light" or "/dark") shows the clip's fullscreen
// page without changing the window.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

enum class ZorvLineVideoPreviewPhase;

class NoteMediaDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/note/media");
    static inline const QString variantRoute = QStringLiteral("/debug/note/media/:variant");
    static inline const QString fullscreenRoute = QStringLiteral("/debug/note/media/fullscreen/:brightness");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();

    // brightness: "", "light" or "dark"; fullscreen: the fullscreen page instead of the note.
    explicit NoteMediaDebugPage(const QString &brightness = {}, bool fullscreen = false, QWidget *parent = nullptr);
    ~NoteMediaDebugPage() override;

private:
    struct Fixture;
    QCoro::Task<> buildNote();
    void buildFullscreen();
    void report();
    std::optional<ZorvLineVideoPreviewPhase> phaseOf(const QString &blockId) const;
    std::unique_ptr<Fixture> _fixture;
    // The capture waits until the videos have settled and been reported.
    std::shared_ptr<void> _hold;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
