#pragma once
// The document tree sidebar and its dialogs over a fixture repository, a debug page of the
// screenshot mode: "/debug/doc/tree/:scene" and "/debug/doc/tree/:scene/:brightness".
// Scenes: "tree" (3 groups, 300 pages with long Chinese titles, a deep tree, the current
// page), "search" (a keyword with hits), "manage" (the group management dialog after a
// failed order save), "create" (the create repository dialog with tags chosen) and "narrow"
// (the tree 320 wide). Drop overlays show in "/debug/doc-workspace/drop", through real drag events.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class DocTreeDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString sceneRoute = QStringLiteral("/debug/doc/tree/:scene");
    static inline const QString brightnessRoute = QStringLiteral("/debug/doc/tree/:scene/:brightness");
    static void registerRoutes();

    explicit DocTreeDebugPage(const QString &scene, const QString &brightness = {}, QWidget *parent = nullptr);
    ~DocTreeDebugPage() override;

private:
    struct Fixture;
    QCoro::Task<> build();
    std::unique_ptr<Fixture> _fixture;
    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
    QPointer<QWidget> _tree;
    // A dialog the scene opened on the window's overlay.
    QPointer<QWidget> _dialog;
};

} // namespace zorv
