#pragma once
// The document workspace over a fixture repository, a debug page of the
// screenshot mode: "/debug/doc-workspace/<scene>" with the scenes "repo" (three
// groups, 300 pages with long Chinese titles, a deep tree, pages open in both
// panes), "search" (the same with a search typed in the sidebar), "drop" (a page
// of another group dragged over rows: above, inside and below), "manage" (the
// group management dialog over the page), "panes" (the tree pane closed, the panes
// in the page's width) and "entry" (the entry page of the
// current space, which stays where it is). "-dark" after a scene shows it dark
// without storing the brightness. The fixture is added to the current space once.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class ZorvDocGroupController;

class DocWorkspaceDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/doc-workspace/:scene");
    static constexpr int kFixturePages = 300;
    static void registerRoutes();

    struct Fixture {
        QString repoId;
        QStringList groupIds;
        // The pages opened in the left and the right pane.
        QStringList leftIds, rightIds;
    };
    // Adds the fixture repository to the current space unless it is there.
    static QCoro::Task<Fixture> seedCurrentSpace();
    // Stores the layout of the fixture's panes (both panes, the right one at 40 %).
    static QCoro::Task<> storeFixtureLayout(Fixture fixture);

    // Scenes that other parts add (a scene name and its builder over the shown page).
    using SceneHook = std::function<void(QWidget *page, ZorvDocGroupController *controller)>;
    static void addScene(const QString &name, SceneHook hook);

    explicit DocWorkspaceDebugPage(const QString &scene, QWidget *parent = nullptr);
    ~DocWorkspaceDebugPage() override;

private:
    QCoro::Task<> build(QString scene);
    std::unique_ptr<DebugBrightness> _brightness;
    QPointer<QWidget> _page;
    // A dialog the scene opened on the window's overlay.
    QPointer<QWidget> _dialog;
};

} // namespace zorv
