#pragma once
// The item pages of a task over a fixture task, a debug page of the screenshot
// mode: "/debug/task-item-pages/<scene>" with the scene "info" (the item
// information with no item chosen), "note", "issues", "links", "files" or
// "progress" (the item information above that page, for a deep item of the
// fixture). "-dark" after the scene shows it dark without storing the
// brightness. The fixture (a task of 40 items in a deep tree with Chinese
// names, files of every kind, questions, links, progress records) is added to
// the current space once.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zorv {

class TaskItemPagesDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/task-item-pages/:scene");
    static constexpr int kFixtureItems = 40;
    static void registerRoutes();
    // The fixture task's uuid and the uuid of the item the pages show.
    struct Fixture {
        QString taskId;
        QString itemId;
    };
    static QCoro::Task<Fixture> seedCurrentSpace();

    explicit TaskItemPagesDebugPage(const QString &scene, QWidget *parent = nullptr);
    ~TaskItemPagesDebugPage() override;

private:
    QCoro::Task<> build(QString scene);
    DebugBrightness _brightness;
};

} // namespace zorv
