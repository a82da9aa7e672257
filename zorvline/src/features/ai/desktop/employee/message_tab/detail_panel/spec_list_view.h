#pragma once
// A list tab of specs: one row per spec (status icon, title, priority badge, status or
// relative time, the row menu while hovered), or "暂无规格说明".
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace zorv {

class SpecListController;

class SpecRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onToggleStatus, onDelete, onSaveToNote, onTap;
    };
    SpecRow(SpecItemData spec, Actions actions, QWidget *parent = nullptr);
    const SpecItemData &spec() const { return _spec; }
    bool isHovered() const { return _hovered; }
    QWidget *statusIcon() const { return _status; }
    QWidget *menuButton() const { return _menu; }
    // The entries of the row menu, in order ("保存到笔记" only with detail content).
    QStringList menuLabels() const;
    QCoro::Task<> openMenu();
    // "刚刚", "n分钟前", "n小时前", "n天前", else "3/7".
    static QString relativeTime(const QDateTime &time, const QDateTime &now);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SpecItemData _spec;
    Actions _actions;
    bool _hovered = false;
    QWidget *_status = nullptr;
    QWidget *_menu = nullptr;
};

class SpecListView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpecListView(SpecListController *controller, QWidget *parent = nullptr);
    SpecListController *listController() const;
    QList<SpecRow *> rows() const;
    QWidget *emptyState() const { return _empty; }

protected:
    void build() override;

private:
    QWidget *_empty = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
};

} // namespace zorv
