/*
 * Builds the phone screens from in-memory controllers, so that each scene shows the same names,
 * tags and figures without a stored space. A variant string such as "drawer/tasks-dark" is split
 * into a scene and a dark flag, the scene's prefix picks the builder, and the finished page is
 * wrapped in a frame that handles the theme. Routes and screenshot components both go through
 * makeMobileShellScene and share the list in scenes(). Controllers are created before their page,
 * which needs them, and are then parented to it so that they go when it goes. The dark frame
 * changes the app-wide theme, which it puts back when destroyed.
 */
#include "debug/mobile/mobile_shell_debug_pages.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "shell/mobile/mobile_drawer.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/slots/mobile_main_slots.h"
#include "features/search/mobile/mobile_search_page.h"
#include "features/settings/mobile/mobile_settings_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_registry.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A list tab's figures, days and tags, kept in memory.
class MobileShellFixtureList : public ui::MvcController, public MobileListTabSource {
public:
    using ui::MvcController::MvcController;
    // The list is its own notifier: the toggles below call updateView() on this same object, so
    // whoever listens here hears of changes to the tags and the day.
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tags, selected;
    QMap<QDate, int> days;
    std::optional<QDate> day;
    QString all, week, today, todayTime;
    QStringList tagList() const override { return tags; }
    QStringList selectedTags() const override { return selected; }
    void toggleTag(const QString &t) override {
        // removeOne answers false when the tag was not selected, and only then is it appended; one
        // call therefore serves both directions.
        if (!selected.removeOne(t))
            selected << t;
        updateView();
    }
    QMap<QDate, int> dayCounts() const override { return days; }
    std::optional<QDate> selectedDate() const override { return day; }
    void updateSelectDate(const QDate &d) override {
        // Choosing the selected day again clears the selection; a different day replaces it.
        day = day == d ? std::nullopt : std::optional<QDate>(d);
        updateView();
    }
    QString allTotal() const override { return all; }
    QString weekTotal() const override { return week; }
    QString todayTotal() const override { return today; }
    QString todayTotalTime() const override { return todayTime; }
    void jumpToTop() override {}
};

// Adds a segment and a second list for tasks to the plain list. The accessors are restated because
// a single override here answers for a virtual of the same signature in either base, so both views
// of the object read the same fields.
class MobileShellFixtureNotes : public MobileShellFixtureList, public MobileNoteTabSource {
public:
    using MobileShellFixtureList::MobileShellFixtureList;
    int seg = 0;
    // Set by makeFixtureTabs; null until then.
    MobileShellFixtureList *tasks = nullptr;
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tagList() const override { return tags; }
    QStringList selectedTags() const override { return selected; }
    void toggleTag(const QString &t) override { MobileShellFixtureList::toggleTag(t); }
    QMap<QDate, int> dayCounts() const override { return days; }
    std::optional<QDate> selectedDate() const override { return day; }
    void updateSelectDate(const QDate &d) override { MobileShellFixtureList::updateSelectDate(d); }
    QString allTotal() const override { return all; }
    QString weekTotal() const override { return week; }
    QString todayTotal() const override { return today; }
    QString todayTotalTime() const override { return todayTime; }
    void jumpToTop() override {}
    int segment() const override { return seg; }
    MobileListTabSource *taskController() const override { return tasks; }
};

// Fills the last 200 days, today included, with counts from 1 to 9, leaving out one day in five so
// that the calendar has gaps. With seed 1, today (i = 0) gets 1 + 1 % 9 = 2, while i = 2 is left
// out because (14 + 1) % 5 is 0. Different seeds move the gaps and counts, so the tabs do not look
// alike. The dates follow the current day, so the picture shifts with it.
void fillFixtureDays(MobileShellFixtureList &list, int seed) {
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 200; ++i)
        if ((i * 7 + seed) % 5 != 0)
            list.days.insert(today.addDays(-i), 1 + (i * 13 + seed) % 9);
}

// The tab controllers of the fixture: notes (with a task segment) and documents.
std::pair<MobileShellFixtureNotes *, MobileShellFixtureList *> makeFixtureTabs(QObject *owner, bool taskSegment) {
    auto *notes = new MobileShellFixtureNotes(owner);
    notes->tags = {QStringLiteral("工作"), QStringLiteral("读书笔记"), QStringLiteral("2025 年度计划与复盘（长标签）"),
                   QStringLiteral("生活"), QStringLiteral("旅行 ✈️"), QStringLiteral("Project Zorvline")};
    notes->selected = {QStringLiteral("生活")};
    notes->all = QStringLiteral("1286");
    notes->week = QStringLiteral("37");
    // Three days back is a day that has entries with seed 1: (21 + 1) % 5 is 2, so it is kept,
    // with a count of 1 + (39 + 1) % 9 = 5. Another seed could leave the selected day empty.
    notes->day = QDate::currentDate().addDays(-3);
    fillFixtureDays(*notes, 1);
    // Made under the notes controller, not the owner, so the task list lives as long as the notes
    // that point to it.
    auto *tasks = new MobileShellFixtureList(notes);
    tasks->tags = {QStringLiteral("家务"), QStringLiteral("紧急"), QStringLiteral("需要跟进的长期事项")};
    tasks->week = QStringLiteral("24");
    tasks->today = QStringLiteral("5");
    tasks->todayTime = QStringLiteral("3.5h");
    fillFixtureDays(*tasks, 3);
    notes->tasks = tasks;
    notes->seg = taskSegment ? 1 : 0;
    auto *docs = new MobileShellFixtureList(owner);
    docs->all = QStringLiteral("342");
    docs->week = QString(); // not yet counted: "0"
    fillFixtureDays(*docs, 2);
    return {notes, docs};
}

// Looks only at the ending, so "main/docs" and "drawer/docs" share a tab. "drawer/tasks" matches
// none of the endings and falls through to 0, the notes tab, where the segment set in
// makeFixtureTabs makes the difference.
int sceneTab(const QString &scene) {
    if (scene.endsWith(QStringLiteral("docs")))
        return 1;
    if (scene.endsWith(QStringLiteral("messages")))
        return 2;
    if (scene.endsWith(QStringLiteral("me")))
        return 3;
    return 0;
}

// Sets the brightness of the app theme for the scene's life without storing it.
class MobileShellDebugFrame : public QWidget {
public:
    MobileShellDebugFrame(QWidget *child, bool dark) {
        setObjectName(QStringLiteral("MobileShellDebugFrame"));
        // A light frame leaves the theme alone and _saved unset, so its destructor has nothing to
        // put back; it shows whatever brightness the app has.
        if (dark) {
            ThemeServiceImpl &theme = themeService();
            // The theme's own "no value" is kept as an empty string, because an unset _saved
            // already means that this frame changed nothing.
            _saved = theme.brightness.value_or(QString());
            theme.brightness = QStringLiteral("dark");
            theme.notifyListeners();
        }
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // The layout reparents the child to this frame, which then owns it.
        box->addWidget(child);
    }
    ~MobileShellDebugFrame() override {
        // Runs before QWidget deletes the children, so the wrapped page still exists while the
        // listeners are told of the restored brightness.
        if (_saved) {
            ThemeServiceImpl &theme = themeService();
            theme.brightness = _saved->isEmpty() ? std::nullopt : std::optional<QString>(*_saved);
            theme.notifyListeners();
        }
    }

private:
    // Three states: unset (theme untouched), empty (the theme had no brightness) and a value to
    // restore.
    std::optional<QString> _saved;
};

// The search over notes, documents and tasks kept in memory.
class MobileShellFixtureSearch : public MobileSearchController {
public:
    using MobileSearchController::MobileSearchController;

protected:
    // Makes four notes and drops those that fail the filters; the third argument is ignored. The
    // cases differ on purpose by index: a long title with a long preview, a short one, a mind map
    // without preview, and a note with neither title nor preview.
    QCoro::Task<QList<ZorvNote>> queryNotes(QString keyword, QStringList tags, QString) override {
        QList<ZorvNote> out;
        const QStringList titles{QStringLiteral("周会纪要：关于第三季度产品路线图与跨部门协作安排的详细讨论"),
                                 QStringLiteral("读书笔记《置身事内》"), QStringLiteral("产品架构导图"), QString()};
        for (int i = 0; i < titles.size(); ++i) {
            ZorvNote n;
            n.uuid = QStringLiteral("fixture-note-%1").arg(i);
            if (!titles[i].isEmpty())
                n.title = titles[i];
            n.noteType = i == 2 ? QStringLiteral("mindmap") : QStringLiteral("richtext");
            if (i == 0)
                n.previewContent = QStringLiteral("本次会议确认了路线图的三个里程碑，产品、设计与研发需要在下周五前提交各自的排期与风险评估，"
                                                  "并在周会上同步进展。会议还讨论了用户反馈中的高频问题。");
            if (i == 1)
                n.previewContent = QStringLiteral("地方政府在经济发展中的角色，土地财政与债务。");
            n.tags = i == 0 ? QStringLiteral("工作,会议,2025 年度计划与复盘（长标签）") : i == 1 ? QStringLiteral("读书") : QString();
            // Days run backwards from 12 March 2025 while the hours go up: note 0 is at 09:30 on
            // the 12th, note 2 at 11:30 on the 10th. Note 0 thus falls on the day that the
            // "search/filter" scene sets.
            n.createTime = Moment::local(2025, 3, 12 - i, 9 + i, 30);
            n.updateTime = n.createTime;
            // The keyword may be in the title or in the preview, with case respected. For "会议"
            // only note 0 stays, through its preview, since its title does not contain the word.
            if (!keyword.isEmpty() && !n.title.value_or(QString()).contains(keyword) && !n.previewContent.value_or(QString()).contains(keyword))
                continue;
            // Only the first tag counts, and it must equal a whole entry of the comma-separated
            // list; "工作" keeps note 0 alone.
            if (!tags.isEmpty() && !n.tags.value_or(QString()).split(u',').contains(tags.first()))
                continue;
            out << n;
        }
        co_return out;
    }
    // Ignores its arguments, so the same three tasks come back for whatever is searched: one with
    // description and tags, one completed, one plain and open.
    QCoro::Task<QList<ZorvTask>> queryTasks(QString, QStringList, QString) override {
        QList<ZorvTask> out;
        const QStringList names{QStringLiteral("整理报销单据并提交给财务部门审核（截止本周五）"), QStringLiteral("买菜"),
                                QStringLiteral("准备季度汇报 PPT")};
        for (int i = 0; i < names.size(); ++i) {
            ZorvTask t;
            t.uuid = QStringLiteral("fixture-task-%1").arg(i);
            t.name = names[i];
            t.description = i == 0 ? QStringLiteral("发票、行程单和审批截图需要一起打包。") : QString();
            t.tags = i == 0 ? QStringLiteral("紧急,财务") : QString();
            t.isCompleted = i == 1;
            t.createTime = Moment::local(2025, 3, 10 - i, 14, 0);
            out << t;
        }
        co_return out;
    }
};

QWidget *mainScene(const QString &scene, bool drawer) {
    auto *controller = new MobileMainController(false);
    auto [notes, docs] = makeFixtureTabs(controller, scene == QStringLiteral("drawer/tasks"));
    // The fixture tabs go in before the page is made and the index is set, so both already work on
    // the fixture's controllers.
    controller->adoptTabControllers(notes, docs);
    auto *page = new MobileMainPage(controller);
    // The page is built around the controller and so comes second; from here it owns the
    // controller, and through it the tabs.
    controller->setParent(page);
    controller->setIndex(sceneTab(scene));
    if (drawer)
        page->openDrawer(false);
    return page;
}

QWidget *searchScene(const QString &scene) {
    std::optional<QString> type;
    if (scene == QStringLiteral("search/tasks"))
        type = QStringLiteral("任务");
    // Only "search/results" starts with a keyword and only "search/tasks" with a type;
    // "search/filter" starts with neither and gets its tag and date below.
    auto *controller = new MobileShellFixtureSearch(scene == QStringLiteral("search/results") ? std::optional<QString>(QStringLiteral("会议"))
                                                                                       : std::nullopt,
                                                    std::nullopt, type);
    auto *page = new MobileSearchPage(controller);
    controller->setParent(page);
    if (scene == QStringLiteral("search/filter")) {
        controller->updateTagFilter(QStringLiteral("工作"));
        controller->updateDateFilter(QDate(2025, 3, 12));
        QPointer<MobileSearchPage> guard(page);
        page->openFilterDrawer(false);
    }
    return page;
}

// Answers null for a scene that fits no branch. The "main/" and "drawer/" branches test only the
// prefix, so an unlisted name such as "main/other" would open the notes tab; the route checks
// scenes() first for that reason.
QWidget *makeMobileShellScene(const QString &variant) {
    const bool dark = variant.endsWith(QStringLiteral("-dark"));
    // "-dark" is five characters: "search/tasks-dark" becomes "search/tasks".
    const QString scene = dark ? variant.chopped(5) : variant;
    QWidget *child = nullptr;
    if (scene.startsWith(QStringLiteral("main/")))
        child = mainScene(scene, false);
    else if (scene.startsWith(QStringLiteral("drawer/")))
        child = mainScene(scene, true);
    else if (scene == QStringLiteral("settings/page")) {
        auto *controller = new MobileSettingsController;
        auto *page = new MobileSettingsPage(controller);
        controller->setParent(page);
        child = page;
    } else if (scene.startsWith(QStringLiteral("search/")))
        child = searchScene(scene);
    if (!child)
        return nullptr;
    return MobileShellDebugPages::themedFrame(child, dark);
}

} // namespace

// A scene added here becomes a route and two components at once, so it also needs a branch in
// makeMobileShellScene and, for a main or drawer scene, a fitting ending in sceneTab.
const QStringList &MobileShellDebugPages::scenes() {
    static const QStringList list{QStringLiteral("main/notes"),     QStringLiteral("main/docs"),     QStringLiteral("main/messages"),
                                  QStringLiteral("main/me"),        QStringLiteral("drawer/notes"),  QStringLiteral("drawer/tasks"),
                                  QStringLiteral("drawer/docs"),    QStringLiteral("drawer/messages"), QStringLiteral("drawer/me"),
                                  QStringLiteral("settings/page"),  QStringLiteral("search/results"), QStringLiteral("search/tasks"),
                                  QStringLiteral("search/filter")};
    return list;
}

void MobileShellDebugPages::registerRoutes() {
    const QString pattern = QStringLiteral("/debug/mobile/:group/:scene");
    RouteTable::addExtraRoute(pattern);
    Routes::setBuilder(pattern, [](QWidget *, const RouteState &state) -> QWidget * {
        // Scene names hold exactly one slash, so the two path segments joined again give the name:
        // "drawer" and "me-dark" become "drawer/me-dark".
        const QString variant = state.pathParameters.value(QStringLiteral("group")) + u'/' +
                                state.pathParameters.value(QStringLiteral("scene"));
        const QString scene = variant.endsWith(QStringLiteral("-dark")) ? variant.chopped(5) : variant;
        if (!scenes().contains(scene))
            return nullptr;
        return makeMobileShellScene(variant);
    });
}

void MobileShellDebugPages::registerComponents() {
    // Thirteen scenes, light and dark, give 26 components. "search/filter" in the dark is
    // registered as "mobile_search_filter_dark" but builds the variant "search/filter-dark".
    for (const QString &scene : scenes()) {
        for (const bool dark : {false, true}) {
            QString name = QStringLiteral("mobile_") + QString(scene).replace(u'/', u'_');
            if (dark)
                name += QStringLiteral("_dark");
            const QString variant = dark ? scene + QStringLiteral("-dark") : scene;
            // The variant is captured by value because the builder runs after this loop has ended.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机主页面、抽屉、设置与搜索：") + variant, 390, 844,
                                                         [variant](QWidget *) { return makeMobileShellScene(variant); }});
        }
    }
}

QWidget *MobileShellDebugPages::themedFrame(QWidget *child, bool dark) { return new MobileShellDebugFrame(child, dark); }

} // namespace zorv
