#pragma once
// One spec in its own detail tab: the record the tab holds, its Markdown body in a viewer,
// and the status change and deletion, which the detail panel carries out.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class MarkdownViewerController;

class SpecDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit SpecDetailController(std::optional<SpecItemData> spec = std::nullopt, QObject *parent = nullptr);
    ~SpecDetailController() override;

    std::optional<SpecItemData> spec;
    std::function<void(const SpecItemData &)> onToggleStatus;
    std::function<void(const SpecItemData &)> onDelete;
    bool isHovered() const { return _hovered; }
    const std::shared_ptr<MarkdownViewerController> &viewerController() const { return _viewer; }

    void toggleStatus(const SpecItemData &spec);
    void deleteSpec(const SpecItemData &spec);
    QCoro::Task<> saveToNote(SpecItemData spec);
    static QString formatDateTime(const QDateTime &time);
    void setHovered(bool hovered);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

private:
    bool _hovered = false;
    std::shared_ptr<MarkdownViewerController> _viewer;
};

} // namespace zorv
