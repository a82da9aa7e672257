#pragma once
// The skill shop's screens over one SkillShopController: the page of "/ai/skill-shop"
// inside the desktop page frame, and the modal dialog the skills tab opens. Both show
// the search bar, the grid of skill cards and the pagination bar.
#include "features/ai/service/skill_shop/skill_shop_records.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class SkillShopController;

// One skill: painted in one pass (icon, name, status, attachments, description, author,
// downloads and the action: install, progress or uninstall).
class SkillShopCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr int kMaxWidth = 320;
    explicit SkillShopCard(QWidget *parent = nullptr);
    void setItem(const SkillShopItem &item, bool installed, bool downloading, double progress);
    const SkillShopItem &item() const { return _item; }
    // The share of the package received (shown while downloading).
    double progress() const { return _progress; }
    // The action's area, in the card's coordinates.
    QRect actionRect() const;
    std::function<void()> onInstall, onUninstall, onOpen;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Texts;
    // The card's cut and laid-out texts, made again only when the item or the width changes:
    // laying out text (and loading colour emoji) on every paint was most of its cost.
    const Texts &texts();
    std::shared_ptr<Texts> _texts;
    SkillShopItem _item;
    bool _installed = false;
    bool _downloading = false;
    double _progress = 0;
    bool _hovered = false;
};

// Search bar, content area and pagination bar.
class SkillShopBody : public QWidget {
    Q_OBJECT
public:
    explicit SkillShopBody(SkillShopController *controller, QWidget *parent = nullptr);
    void sync();
    DesktopTextField *searchField() const { return _field; }
    DesktopButton *previousButton() const { return _previous; }
    DesktopButton *nextButton() const { return _next; }
    const QList<SkillShopCard *> &cards() const { return _cards; }
    QWidget *emptyState() const { return _empty; }
    DesktopText *emptyText() const { return _emptyText; }
    DesktopText *pageText() const { return _page; }
    DesktopText *totalText() const { return _total; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCards();
    SkillShopController *_controller;
    DesktopTextField *_field = nullptr;
    DesktopButton *_clear = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_grid = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_empty = nullptr;
    DesktopText *_emptyText = nullptr;
    QList<SkillShopCard *> _cards;
    DesktopText *_total = nullptr;
    DesktopText *_page = nullptr;
    DesktopButton *_previous = nullptr;
    DesktopButton *_next = nullptr;
};

class SkillShopPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit SkillShopPage(SkillShopController *controller, QWidget *parent = nullptr);
    SkillShopBody *body() const { return _body; }

protected:
    void build() override;

private:
    QPointer<SkillShopBody> _body;
};

class SkillShopDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit SkillShopDialog(SkillShopController *controller, QWidget *parent = nullptr);
    SkillShopBody *body() const { return _body; }
    // Opens the dialog with a new controller; completes when it closes.
    static QCoro::Task<> show(QWidget *context);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<SkillShopBody> _body;
};

// The detail dialog of a skill as it is now, and the uninstall confirmation.
struct SkillShopDialogs {
    static QWidget *detailContent(SkillShopController *controller, const SkillShopItem &item);
    static QCoro::Task<> showDetail(QWidget *context, QPointer<SkillShopController> controller, SkillShopItem item);
    static QCoro::Task<> confirmUninstall(QWidget *context, QPointer<SkillShopController> controller, SkillShopItem item);
    // "已发布", "草稿", "已归档" or the status itself, with its tone.
    static QString statusLabel(const QString &status);
};

// Makes the route's page: a new controller every build.
void installSkillShopRoute();

} // namespace zorv
