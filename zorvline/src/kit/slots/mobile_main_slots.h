#pragma once
// What the phone main page ("/mobile") needs of its four tabs, filled by the pages that own them.
//
// The main controller makes each tab's controller once, on first use, and keeps it for its whole
// life (a rebuilt route hands the same instances on); each tab's view is made on the tab's first
// visit and stays alive while the page lives. A slot left empty logs one line and the tab stays an
// empty box.
//
// - 笔记 (0) and 文档 (1): a controller factory and a view builder. The controller implements the
//   list interface below (the drawer reads tags, days and totals through it and the bar calls
//   `jumpToTop`); the notes controller also tells its segment and holds the task controller.
// - 消息 (2) and 我的 (3): a view builder only; the view makes and owns its controller.
//
// Fill the slots from a routes install function (called in app_main.cpp), e.g.
//   mobileMeTabBuilder = [](QWidget *parent) -> QWidget * { ... return page; };
// A tab view's menu button opens the drawer with `openMobileMainDrawer(button)`.
#include "zorv_ui/change_notifier.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

// A list tab's controller as the drawer and the bottom bar see it (notes, documents, tasks).
class MobileListTabSource {
public:
    virtual ~MobileListTabSource() = default;
    // Raised on every change the drawer shows (tags, selection, days, totals); for a controller
    // of the view-controller base this is the controller itself.
    virtual ui::ChangeNotifier *changes() = 0;

    // Every tag name, in the list's order, and the selected ones.
    virtual QStringList tagList() const = 0;
    virtual QStringList selectedTags() const = 0;
    virtual bool isSelectTag(const QString &tag) const { return selectedTags().contains(tag); }
    // Adds or removes the tag from the selection, then rebuilds and reloads the list.
    virtual void toggleTag(const QString &tag) = 0;

    // Items per day for the heat map, and the day filter.
    virtual QMap<QDate, int> dayCounts() const = 0;
    virtual std::optional<QDate> selectedDate() const = 0;
    // The selected day tapped again clears the day filter, another day sets it; then rebuilds and
    // reloads the list.
    virtual void updateSelectDate(const QDate &day) = 0;

    // Display totals; an empty text (not yet counted) shows "0". Notes and documents use
    // all/week/tag, tasks week/today/todayTime.
    virtual QString allTotal() const { return QString(); }
    virtual QString weekTotal() const { return QString(); }
    virtual QString tagTotal() const { return QString::number(tagList().size()); }
    virtual QString todayTotal() const { return QString(); }
    virtual QString todayTotalTime() const { return QString(); }

    // Scrolls the tab's list to the top.
    virtual void jumpToTop() = 0;
};

// The 笔记 tab's controller: notes, with a task segment.
class MobileNoteTabSource : public MobileListTabSource {
public:
    // 0 notes, 1 tasks.
    virtual int segment() const = 0;
    // The task segment's controller when it exists, without making one.
    virtual MobileListTabSource *taskController() const = 0;
};

// Controller factories: the result is owned by `owner` (the main controller). The view builders
// get the controller made by the factory and the tab's parent widget.
inline std::function<MobileNoteTabSource *(QObject *owner)> mobileNoteControllerFactory;
inline std::function<QWidget *(MobileNoteTabSource *controller, QWidget *parent)> mobileNoteTabBuilder;
inline std::function<MobileListTabSource *(QObject *owner)> mobileDocControllerFactory;
inline std::function<QWidget *(MobileListTabSource *controller, QWidget *parent)> mobileDocTabBuilder;
inline std::function<QWidget *(QWidget *parent)> mobileMessageTabBuilder;
inline std::function<QWidget *(QWidget *parent)> mobileMeTabBuilder;

// Opens the drawer of the phone main page that encloses `from`; does nothing outside one.
void openMobileMainDrawer(QWidget *from);

} // namespace zorv
