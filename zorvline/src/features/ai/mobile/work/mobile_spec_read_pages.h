#pragma once
// The phone pages of one 规格说明: the read page ("/mobile/ai/spec-read": title, status badge and
// age in the title bar, the Markdown body, a menu to change the status, edit or delete) and
// the edit page ("/mobile/ai/spec-edit": the 规格说明 loaded as the read page does, its content
// edited and saved on the agent, delete with a confirmation). Both talk to the agent only
// through the proxy they were handed.
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/ui/shared/work_item_route_arguments.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace zorv {

class MarkdownViewerController;
struct RouteState;

// Answers true when the user confirms deleting the 规格说明; tests replace it.
using SpecDeleteConfirm = std::function<QCoro::Task<bool>(QWidget *context)>;
SpecDeleteConfirm &specDeleteConfirm();

class SpecReadController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    SpecReadController(QString employeeId, QString specId, AgentProxyPtr agentProxy, QObject *parent = nullptr);
    ~SpecReadController() override;

    QString employeeId;
    QString specId;
    AgentProxyPtr agentProxy;
    std::optional<SpecItemData> spec;
    std::shared_ptr<MarkdownViewerController> markdownController;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> _loadSpec();
    // Keeps a loaded 规格说明 (and makes its viewer).
    void takeSpec(SpecItemData found);
    void _initMarkdownController();
    // The age of the 规格说明: "刚刚", "n分钟前", "n小时前", "n天前", then "2025/03/07 09:05"; "" without a 规格说明.
    QString formatTime(const QDateTime &now = QDateTime::currentDateTime()) const;
    QCoro::Task<> toggleStatus(QString status);
    QCoro::Task<> deleteSpec();
    void openEditPage();
    void onDispose() override;
};

class SpecReadPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpecReadPage(SpecReadController *controller, QWidget *parent = nullptr);
    SpecReadController *readController() const;
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    // "loading", "missing", "content" or "empty".
    QString bodyState() const { return _state; }
    // The menu's labels (none while no 规格说明 is loaded).
    QStringList menuLabels() const;
    QCoro::Task<> openMenu();
    QCoro::Task<> pickStatus();
    QCoro::Task<> confirmDelete();

private:
    QWidget *content();
    QString _state;
};

class SpecEditController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    SpecEditController(QString employeeId, QString specId, AgentProxyPtr agentProxy, QObject *parent = nullptr);

    QString employeeId;
    QString specId;
    AgentProxyPtr agentProxy;
    std::optional<SpecItemData> spec;
    bool isEditing = false;
    bool isSaving = false;
    // The texts being edited (the title is shown: the agent keeps the title of a 规格说明).
    QString titleText;
    QString contentText;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> loadSpec();
    // Keeps a loaded 规格说明 and its texts.
    void takeSpec(SpecItemData found);
    void enterEditMode();
    void cancelEdit();
    // Saves the content on the agent: "保存成功" and the edit mode ends, or "保存失败: " with
    // the error and the edit mode and texts stay.
    QCoro::Task<> save();
    QCoro::Task<> deleteSpec();
};

class SpecEditPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpecEditPage(SpecEditController *controller, QWidget *parent = nullptr);
    SpecEditController *editController() const;
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    // "loading", "missing", "reading" or "editing".
    QString bodyState() const { return _state; }
    QLineEdit *titleField() const;
    QPlainTextEdit *contentField() const;
    QCoro::Task<> confirmDelete();

private:
    QWidget *content();
    QString _state;
    QPointer<QLineEdit> _title;
    QPointer<QPlainTextEdit> _content;
};

// The five routes of the 规格说明, to-do and AI team pages, and the trays' road to them.
void installMobileAiWorkRoutes();

} // namespace zorv
