#pragma once
// The phone main page's side drawer. Its header and content follow the tab current when it
// opens: figures, heat map and tag chips of the notes, tasks or documents list (setting that
// list's day and tag filters), the menu of the AI tool pages, or the navigation menu. It keeps
// no data: it reads and changes the tabs' controllers, and rebuilds on their every change.
#include "zorv_ui/change_notifier.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QScrollArea;

namespace zorv {

class MobileListTabSource;
class MobileNoteTabSource;

class MobileDrawerController : public ui::MvcContextController {
    Q_OBJECT
public:
    MobileDrawerController(MobileNoteTabSource *noteController, MobileListTabSource *docController,
                           QObject *parent = nullptr);
    ~MobileDrawerController() override;

    MobileNoteTabSource *noteController() const { return _note; }
    MobileListTabSource *docController() const { return _doc; }
    MobileListTabSource *followedTaskController() const { return _followedTask; }
    // Listeners on the tab controllers: only while the drawer is open.
    bool isListening() const { return _attached; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

private:
    void attachControllerListeners();
    void syncTaskControllerListener();
    void onControllerChanged();
    void detachControllerListeners();

    MobileNoteTabSource *_note;
    MobileListTabSource *_doc;
    MobileListTabSource *_followedTask = nullptr;
    std::weak_ptr<const void> _noteAlive, _docAlive, _taskAlive;
    ui::ChangeNotifier::ListenerId _noteListener = 0, _docListener = 0, _taskListener = 0;
    bool _attached = false;
};

// One entry of the drawer's menus.
struct MobileDrawerMenuEntry {
    QString label;
    QString icon;
    QString path;
    bool dividerBefore = false;
};

class MobileDrawer : public ui::MvcView {
    Q_OBJECT
public:
    // Width on a phone screen; narrower windows leave 56 of their width for the barrier.
    static constexpr int preferredWidth = 304;
    static int widthFor(int windowWidth);

    // The message menu (two sections: the first five entries under "消息工具", the rest under
    // "通用") and the user menu.
    static const QList<MobileDrawerMenuEntry> &messageMenu();
    static const QList<MobileDrawerMenuEntry> &userMenu();
    // Paths that replace the main page; every other path is pushed above it.
    static bool replacesLocation(const QString &path);
    // The header's title for a tab (0 笔记 / 任务 in the task segment, 1 文档, 2 消息, 3 我的).
    static QString titleFor(int tab, bool taskSegment);
    // The chips' order: the selected tags first, each group in the list's order.
    static QStringList chipOrder(const QStringList &tags, const std::function<bool(const QString &)> &isSelected);

    MobileDrawer(int currentTab, MobileDrawerController *controller, QWidget *parent = nullptr);
    MobileDrawerController *drawerController() const;
    int currentTab() const { return _tab; }

    // What the current build shows, for the tests.
    QString title() const { return _title; }
    QStringList statisticLabels() const { return _statLabels; }
    QStringList statisticValues() const { return _statValues; }
    QStringList chipTexts() const;
    QWidget *chip(const QString &tag) const;
    QWidget *heatMap() const { return _heatMap; }
    QWidget *menuEntry(const QString &label) const;
    QList<QWidget *> menuEntries() const { return _entries; }
    bool showsNoTags() const { return _noTags; }
    // The entry's action: closes the drawer, then goes to or pushes the path after a turn of
    // the event loop (the 消息 entry of the user menu switches to the 消息 tab).
    void openEntry(const QString &path);
    // Closes the drawer; the main page's by default.
    std::function<void()> closeDrawer;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildListContent(MobileListTabSource *source, int kind);
    QWidget *buildMenu(const QList<MobileDrawerMenuEntry> &entries, bool sections);

    int _tab;
    QScrollArea *_scroll = nullptr;
    QWidget *_header = nullptr;
    QString _title;
    QStringList _statLabels, _statValues;
    QList<QPair<QString, QWidget *>> _chips;
    QWidget *_heatMap = nullptr;
    QList<QWidget *> _entries;
    bool _noTags = false;
};

} // namespace zorv
