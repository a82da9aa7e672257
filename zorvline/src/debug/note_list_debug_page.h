#pragma once
// The note list on a fixture space of 60 notes (long Chinese titles, pictures,
// tags, all three kinds), a debug page of the screenshot mode:
// "/debug/note/list/:scene" and "/debug/note/list/:scene/:brightness", where the
// scene is "list", "tags" (a card's tag picker open), "menu" (a card menu with
// "导出" open) or "info" ("详情信息"), and the brightness "light" or "dark".
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class NoteSidebarController;
class NoteSidebarView;

class NoteListDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString sceneRoute = QStringLiteral("/debug/note/list/:scene");
    static inline const QString brightnessRoute = QStringLiteral("/debug/note/list/:scene/:brightness");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();

    explicit NoteListDebugPage(const QString &scene, const QString &brightness = {}, QWidget *parent = nullptr);
    ~NoteListDebugPage() override;

private:
    struct Fixture;
    QCoro::Task<> build();
    std::unique_ptr<Fixture> _fixture;
    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
