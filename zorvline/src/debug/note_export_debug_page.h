#pragma once
// The note export dialogs, a debug page of the screenshot mode: "/debug/note-export" (the PDF
// dialog), "/debug/note-export/:scene" and "/debug/note-export/:scene/:brightness" with the
// brightness "light" or "dark". Scenes: "pdf" (the PDF export dialog while exporting, done and
// failed) and "png" (the image export preview of a fixture note, open over the page). Other
// dialogs of the note actions add their scenes with addScene.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class NoteExportDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/note-export");
    static inline const QString sceneRoute = QStringLiteral("/debug/note-export/:scene");
    static inline const QString brightnessRoute = QStringLiteral("/debug/note-export/:scene/:brightness");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();
    // A scene: fills the page (which owns what it makes) and may open a dialog over it.
    using Scene = std::function<QCoro::Task<>(NoteExportDebugPage &page)>;
    static void addScene(const QString &name, Scene scene);

    explicit NoteExportDebugPage(const QString &scene, const QString &brightness = {}, QWidget *parent = nullptr);
    ~NoteExportDebugPage() override;

    // The page's stage: scenes put their widgets here.
    QWidget *stage() const { return _stage; }
    // Keeps what a scene made (a fixture space, a resolver) for the life of the page.
    void keep(std::shared_ptr<void> thing) { _kept.push_back(std::move(thing)); }

private:
    QCoro::Task<> build();
    QString _scene;
    QWidget *_stage = nullptr;
    std::unique_ptr<DebugBrightness> _brightness;
    std::vector<std::shared_ptr<void>> _kept;
};

} // namespace zorv
