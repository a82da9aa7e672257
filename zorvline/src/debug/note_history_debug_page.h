#pragma once
// The version history dialog over a fixture note whose versions are of every kind
// (rich text, mind map, drawboard, text that cannot be read), a debug page of the
// screenshot mode: "/debug/note/history/:scene" and "/debug/note/history/:scene/:brightness".
// Scenes: "search" (a keyword typed), "richtext", "mindmap", "drawboard", "fallback"
// (each with that version selected), "restore-failed" (a restore that failed), and in a
// 320 x 320 window "compact-list" (the list) and "compact-preview" (a version's preview).
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class NoteHistoryDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString sceneRoute = QStringLiteral("/debug/note/history/:scene");
    static inline const QString brightnessRoute = QStringLiteral("/debug/note/history/:scene/:brightness");
    static void registerRoutes();

    explicit NoteHistoryDebugPage(const QString &scene, const QString &brightness = {}, QWidget *parent = nullptr);
    ~NoteHistoryDebugPage() override;

private:
    struct Fixture;
    QCoro::Task<> build();
    std::unique_ptr<Fixture> _fixture;
    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
    QPointer<QWidget> _dialogCard;
    QPointer<QWidget> _resizedWindow; // "compact-…" scenes show the dialog in a 320 x 320 window
    QSize _savedWindowSize;
};

} // namespace zorv
