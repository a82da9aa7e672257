#pragma once
// The phone page of one employee's 规格说明 ("/mobile/ai/spec-detail"): the active 规格说明 in the
// sections in progress, paused and not started, then the completed ones behind a header that
// opens them; each 规格说明 an expandable card whose body is its Markdown, with a status icon that
// moves it on and a menu to edit, read in full, save as a note or delete. The lists are the
// ones handed in until the page changes a 规格说明, which reloads them from the agent.
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/ui/shared/work_item_route_arguments.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace zorv {

class MarkdownViewerController;
struct RouteState;

namespace mobile {

class SpecDetailController : public ui::MvcContextController {
    Q_OBJECT
public:
    SpecDetailController(QString employeeId, QString pageTitle, QList<SpecItemData> activeSpecs, QList<SpecItemData> completedSpecs,
                         AgentProxyPtr agentProxy, QObject *parent = nullptr);
    ~SpecDetailController() override;

    QString employeeId;
    QString pageTitle;
    AgentProxyPtr agentProxy;
    QList<SpecItemData> activeSpecs;
    QList<SpecItemData> completedSpecs;
    bool showCompleted = false;
    std::map<QString, std::shared_ptr<MarkdownViewerController>> markdownControllers;

    QList<SpecItemData> inProgressSpecs() const;
    QList<SpecItemData> pausedSpecs() const;
    QList<SpecItemData> notStartedSpecs() const;
    // Reloads both lists; asked while a reload runs, one more runs after it.
    QCoro::Task<> loadData();
    int completedLoads() const { return _completedLoads; }
    void toggleCompleted();
    std::shared_ptr<MarkdownViewerController> getMarkdownController(QWidget *context, const SpecItemData &spec);
    QCoro::Task<> handleToggleStatus(SpecItemData spec, QString status);
    QCoro::Task<> handleDelete(SpecItemData spec);
    void handleEditSpec(const SpecItemData &spec);
    QCoro::Task<> saveToNote(SpecItemData spec);
    void onDispose() override;

private:
    QList<SpecItemData> withStatus(const char *status) const;
    void disposeViewers();
    bool _reloadAgain = false;
    int _completedLoads = 0;
};

// One 规格说明: the header row (status icon, title, badges, chevron, menu) and, while expanded,
// its Markdown below a divider.
class SpecExpandableCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SpecItemData spec;
        bool hasContent = false;
        std::shared_ptr<MarkdownViewerController> viewer; // only with content
        bool expanded = false;
        std::function<void()> onToggleStatus, onDelete, onEdit, onSaveToNote, onReadFull;
        std::function<void(bool)> onExpandedChanged;
    };
    explicit SpecExpandableCard(Inputs inputs, QWidget *parent = nullptr);
    const SpecItemData &spec() const { return _inputs.spec; }
    bool isExpanded() const { return _inputs.expanded; }
    QWidget *statusIcon() const { return _status; }
    QWidget *headerRow() const { return _header; }
    QWidget *menuButton() const { return _menu; }
    QWidget *chevron() const { return _chevron; }
    QWidget *contentView() const { return _content; }
    // The badges shown ("高优先", "进行中", "暂停", "未开始").
    QStringList badgeTexts() const { return _badges; }
    // The menu's labels, in order.
    QStringList menuLabels() const;
    QCoro::Task<> openMenu();
    void toggleExpanded();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Inputs _inputs;
    QWidget *_status = nullptr;
    QWidget *_header = nullptr;
    QWidget *_menu = nullptr;
    QWidget *_chevron = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_content = nullptr;
    QStringList _badges;
};

class SpecDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpecDetailPage(SpecDetailController *controller, QWidget *parent = nullptr);
    SpecDetailController *detailController() const;
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

    QList<SpecExpandableCard *> cards() const;
    SpecExpandableCard *card(const QString &specId) const;
    // The section headers shown ("进行中 (2)", …, "已完成 (3)").
    QStringList sectionTexts() const;
    QWidget *completedHeader() const { return _completedHeader; }
    QCoro::Task<> showFullContent(SpecItemData spec);

private:
    QWidget *content();
    QSet<QString> _expanded; // survives rebuilds
    QPointer<QWidget> _completedHeader;
};

} // namespace mobile
} // namespace zorv
