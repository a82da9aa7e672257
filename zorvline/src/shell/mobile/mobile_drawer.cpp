/*
 * Fills the mobile side drawer according to the current tab: notes, tasks and documents get
 * figures, a heat map and tag chips, while the other tabs get a menu. The controller listens to
 * the data sources and calls updateView when one changes; build then replaces the header and the
 * scrolled content and keeps the scroll offset. The drawer does not own the sources, so each is
 * paired with a lifetime token that is checked before the stored pointer is used from a listener
 * or a tap. A tap on a menu entry closes the drawer first and navigates afterwards.
 */
#include "shell/mobile/mobile_drawer.h"
#include "moc_mobile_drawer.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/settings/settings_controls.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/heat_map.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// ---- controller ----

MobileDrawerController::MobileDrawerController(MobileNoteTabSource *noteController, MobileListTabSource *docController,
                                               QObject *parent)
    : ui::MvcContextController(parent), _note(noteController), _doc(docController) {
    // The token expires with the source, so later code can tell whether the raw pointer may still
    // be used.
    if (_note)
        _noteAlive = _note->changes()->lifetime();
    if (_doc)
        _docAlive = _doc->changes()->lifetime();
}

// Detaching a second time after onDispose does nothing, as _attached and _followedTask are cleared
// by then.
MobileDrawerController::~MobileDrawerController() { detachControllerListeners(); }

void MobileDrawerController::attachControllerListeners() {
    // Detaching first keeps a repeated call from leaving two listeners on one source, of which
    // only the last could be removed.
    if (_attached)
        detachControllerListeners();
    _attached = true;
    if (_note && !_noteAlive.expired())
        _noteListener = _note->changes()->addListener([this] { onControllerChanged(); });
    if (_doc && !_docAlive.expired())
        _docListener = _doc->changes()->addListener([this] { onControllerChanged(); });
    syncTaskControllerListener();
}

// Follows the task source that the note source currently offers, which can appear, change or
// vanish while the drawer is open. The listener moves from the old object to the new one; without
// a live note source it is only removed.
void MobileDrawerController::syncTaskControllerListener() {
    MobileListTabSource *now = _note && !_noteAlive.expired() ? _note->taskController() : nullptr;
    // Equal pointers are not enough: a new object may sit at the address of a deleted one. The
    // expired token gives that away, and the code goes on to subscribe to the new object.
    if (now == _followedTask && (!now || !_taskAlive.expired()))
        return;
    if (_followedTask && !_taskAlive.expired())
        _followedTask->changes()->removeListener(_taskListener);
    _followedTask = now;
    _taskAlive.reset();
    if (now) {
        _taskAlive = now->changes()->lifetime();
        _taskListener = now->changes()->addListener([this] { onControllerChanged(); });
    }
}

void MobileDrawerController::onControllerChanged() {
    // Comes before the redraw, since the change may be that the note source now offers another
    // task source.
    syncTaskControllerListener();
    updateView();
}

void MobileDrawerController::detachControllerListeners() {
    // The _attached check matters because the listener handles mean nothing before the first
    // attach. A dead source is skipped, its listener list having gone with it.
    if (_note && !_noteAlive.expired() && _attached)
        _note->changes()->removeListener(_noteListener);
    if (_doc && !_docAlive.expired() && _attached)
        _doc->changes()->removeListener(_docListener);
    // Needs no _attached check: _followedTask is set only while a listener is registered on it.
    if (_followedTask && !_taskAlive.expired())
        _followedTask->changes()->removeListener(_taskListener);
    _followedTask = nullptr;
    _taskAlive.reset();
    _attached = false;
}

void MobileDrawerController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    attachControllerListeners();
}

void MobileDrawerController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<MobileDrawerController *>(oldController);
    // When a rebuilt widget brings a new controller, the listeners move over to it. With the same
    // controller they simply stay.
    if (old && old != this) {
        old->detachControllerListeners();
        attachControllerListeners();
    }
}

void MobileDrawerController::onDispose() {
    // Detaches before the base class tears down, so no source can trigger updateView on a disposed
    // controller.
    detachControllerListeners();
    ui::MvcContextController::onDispose();
}

// ---- drawer ----

namespace {

// Selects the figures in buildListContent. These are not tab numbers: the documents are kind 2 but
// tab 1.
enum MobileDrawerContent { drawerNotes = 0, drawerTasks = 1, drawerDocs = 2 };

QColor drawerColor(const ArgbColor &c, std::optional<double> alpha = std::nullopt) { return schemeColor(c, alpha); }

double drawerTextScale() { return textScale(); }

QFont drawerFont(double size, QFont::Weight weight) {
    QFont f = QApplication::font();
    // Qt needs a pixel size above zero, hence the lower bound. A size of 14 at a text scale of 1.2
    // gives 16.8, rounded to 17.
    f.setPixelSize(std::max(1, int(std::round(size * drawerTextScale()))));
    f.setWeight(weight);
    return f;
}

MobileKitText *drawerText(const QString &text, double size, QFont::Weight weight, const QColor &color, int lines = 1) {
    auto *t = new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::custom, lines);
    t->setTextFont(drawerFont(size, weight));
    t->setColor(color);
    return t;
}

// A tappable rounded box drawn by its owner's settings.
class MobileDrawerBox : public QWidget {
public:
    struct Look {
        QColor fill;
        // Transparent means no border: paintEvent draws the outline only when the alpha is above
        // zero.
        QColor border = Qt::transparent;
        double radius = 8;
    };
    MobileDrawerBox(Look look, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _look(look), _onTap(std::move(onTap)) {
        // A box without a tap function, such as the statistics panel, keeps the normal cursor and
        // ignores clicks.
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    const Look &look() const { return _look; }
    void tap() {
        if (_onTap) {
            // Calls a copy, because the action may lead to this box being deleted, and the member
            // function would be destroyed while it runs.
            const std::function<void()> call = _onTap;
            call();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by half a pixel so that the one-pixel outline lies fully inside the widget instead
        // of being cut at its edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _look.radius, _look.radius);
        p.fillPath(path, _look.fill);
        if (_look.border.alpha() > 0) {
            p.setPen(QPen(_look.border, 1));
            p.drawPath(path);
        }
    }
    // A press with another button clears the flag, so its release does not count as a tap.
    void mousePressEvent(QMouseEvent *event) override { _pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The flag is reset whatever the outcome. A press that is dragged off the box and released
        // outside is cancelled.
        if (std::exchange(_pressed, false) && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    Look _look;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A thin vertical line between the figures.
class MobileDrawerRule : public QWidget {
public:
    explicit MobileDrawerRule(QColor color) : _color(color) { setFixedSize(1, 40); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _color); }

private:
    QColor _color;
};

QWidget *sectionTitle(const QString &text, const ColorScheme &s) {
    return drawerText(text, 14, QFont::Medium, drawerColor(s.onSurface));
}

} // namespace

// Leaves at least 56 pixels of the window uncovered and never goes negative. In a window 300 wide
// the limit is 244; in one 40 wide the difference is -16 and the result is 0.
int MobileDrawer::widthFor(int windowWidth) { return std::max(0, std::min(preferredWidth, windowWidth - 56)); }

// The order matters: buildMenu puts the second section heading before index 5, which is the search
// entry here. An entry added above it would move that boundary.
const QList<MobileDrawerMenuEntry> &MobileDrawer::messageMenu() {
    static const QList<MobileDrawerMenuEntry> list{
        {QStringLiteral("局域网设置"), QStringLiteral("globe"), QStringLiteral("/mobile/lan")},
        {QStringLiteral("员工管理"), QStringLiteral("badge"), QStringLiteral("/mobile/ai/employee/list")},
        {QStringLiteral("项目管理"), QStringLiteral("layers"), QStringLiteral("/mobile/project/list")},
        {QStringLiteral("技能管理"), QStringLiteral("puzzle"), QStringLiteral("/mobile/ai/skill/list")},
        {QStringLiteral("设备管理"), QStringLiteral("monitor-smartphone"), QStringLiteral("/mobile/devices")},
        {QStringLiteral("搜索"), QStringLiteral("search"), QStringLiteral("/mobile/search")},
        {QStringLiteral("设置"), QStringLiteral("settings"), QStringLiteral("/mobile/settings")},
    };
    return list;
}

const QList<MobileDrawerMenuEntry> &MobileDrawer::userMenu() {
    static const QList<MobileDrawerMenuEntry> list{
        {QStringLiteral("笔记"), QStringLiteral("notebook-pen"), QStringLiteral("/mobile/note")},
        {QStringLiteral("消息"), QStringLiteral("message-circle"), QStringLiteral("/mobile/ai/chat")},
        {QStringLiteral("文档"), QStringLiteral("folder"), QStringLiteral("/mobile/doc")},
        {QStringLiteral("我的"), QStringLiteral("user"), QStringLiteral("/mobile/user/info")},
        {QStringLiteral("搜索"), QStringLiteral("search"), QStringLiteral("/mobile/search"), true},
        {QStringLiteral("设置"), QStringLiteral("settings"), QStringLiteral("/mobile/settings")},
    };
    return list;
}

// Compares the whole path, so "/mobile/note" matches but the same path with a query or a further
// segment does not. openEntry uses the answer to choose between replacing the location and pushing
// onto it.
bool MobileDrawer::replacesLocation(const QString &path) {
    static const QStringList replacing{QStringLiteral("/mobile/note"), QStringLiteral("/mobile/doc"),
                                       QStringLiteral("/mobile/ai/chat"), QStringLiteral("/mobile/user/info")};
    return replacing.contains(path);
}

// taskSegment counts only for tab 0. Any number other than 0, 1 and 2 gets the user title.
QString MobileDrawer::titleFor(int tab, bool taskSegment) {
    switch (tab) {
    case 0: return taskSegment ? QStringLiteral("任务") : QStringLiteral("笔记");
    case 1: return QStringLiteral("文档");
    case 2: return QStringLiteral("消息");
    default: return QStringLiteral("我的");
    }
}

// Moves the selected tags to the front and keeps the given order within both groups: a, b, c, d
// with b and d selected becomes b, d, a, c.
QStringList MobileDrawer::chipOrder(const QStringList &tags, const std::function<bool(const QString &)> &isSelected) {
    QStringList selected, rest;
    for (const QString &t : tags)
        (isSelected(t) ? selected : rest) << t;
    return selected + rest;
}

// Creates just the lasting frame, a header row above a scroll area. What goes inside both is made
// by build, which can therefore run many times on the same frame.
MobileDrawer::MobileDrawer(int currentTab, MobileDrawerController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _tab(currentTab) {
    setObjectName(QStringLiteral("MobileDrawer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("MobileDrawerHeader"));
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(20, 20, 20, 16);
    headerRow->setSpacing(12);
    column->addWidget(_header);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    column->addWidget(_scroll, 1);
}

MobileDrawerController *MobileDrawer::drawerController() const {
    return qobject_cast<MobileDrawerController *>(controller());
}

QStringList MobileDrawer::chipTexts() const {
    QStringList out;
    for (const auto &c : _chips)
        out << c.first;
    return out;
}

// Returns the chip from the latest build, or null if the tag has none. The pointer should not be
// kept, since the next build replaces the chips.
QWidget *MobileDrawer::chip(const QString &tag) const {
    for (const auto &c : _chips)
        if (c.first == tag)
            return c.second;
    return nullptr;
}

QWidget *MobileDrawer::menuEntry(const QString &label) const {
    for (QWidget *e : _entries)
        if (e->property("label").toString() == label)
            return e;
    return nullptr;
}

void MobileDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The scroll area is transparent, so this fill is the background seen behind the content.
    p.fillRect(rect(), drawerColor(schemeOf(this).surface));
}

// Makes header and content anew from the present state of the sources. Without a controller of the
// expected type it leaves everything as it was.
void MobileDrawer::build() {
    MobileDrawerController *c = drawerController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    MobileNoteTabSource *note = c->noteController();
    // True only when note is not null, which is what allows the dereference further down when the
    // task source is fetched.
    const bool taskSegment = _tab == 0 && note && note->segment() == 1;
    _title = titleFor(_tab, taskSegment);

    // The header: icon and title.
    QLayout *headerRow = _header->layout();
    // takeAt hands over the layout item but not the widget in it, so both have to be deleted.
    while (QLayoutItem *old = headerRow->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    QString icon = QStringLiteral("user");
    if (_tab == 0)
        icon = taskSegment ? QStringLiteral("list-checks") : QStringLiteral("notebook-text");
    else if (_tab == 1)
        icon = QStringLiteral("folder");
    else if (_tab == 2)
        icon = QStringLiteral("message-circle");
    headerRow->addWidget(mobileAdaptiveIcon(icon, drawerColor(s.onSurface), 24));
    auto *title = drawerText(_title, 16, QFont::DemiBold, drawerColor(s.onSurface));
    title->setObjectName(QStringLiteral("MobileDrawerTitle"));
    static_cast<QHBoxLayout *>(headerRow)->addWidget(title, 1);

    // These hold pointers into the old content and are emptied before it is removed; the builders
    // below fill them again.
    _statLabels.clear();
    _statValues.clear();
    _chips.clear();
    _entries.clear();
    _heatMap = nullptr;
    _noTags = false;
    QWidget *content = nullptr;
    if (_tab == 0) {
        MobileListTabSource *tasks = taskSegment ? note->taskController() : nullptr;
        content = taskSegment ? buildListContent(tasks, drawerTasks) : buildListContent(note, drawerNotes);
    } else if (_tab == 1) {
        content = buildListContent(c->docController(), drawerDocs);
    } else {
        // Tab 2 shows the message tools split into sections; any other remaining tab shows the
        // user menu without headings.
        content = buildMenu(_tab == 2 ? messageMenu() : userMenu(), _tab == 2);
    }
    // The scroll position survives a rebuild (a chip tapped far down stays in view).
    const int offset = _scroll->verticalScrollBar()->value();
    // Taken out first because setWidget would delete the old content at once. A rebuild may be
    // started by a tap on a chip inside that content, so its deletion is left to the event loop.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    QPointer<QScrollArea> scroll(_scroll);
    // Runs from the event loop, when the new content can have been laid out and the scroll bar
    // knows its range. setValue clamps, so shorter content simply ends at its bottom.
    QTimer::singleShot(0, _scroll, [scroll, offset] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(offset);
    });
}

// Accepts a null source: the figures are then 0, the heat map has no data and no click handler,
// and the tag section shows its empty text.
QWidget *MobileDrawer::buildListContent(MobileListTabSource *source, int kind) {
    const ColorScheme s = schemeOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 24);
    column->setSpacing(24);

    // The figures.
    auto value = [](const QString &text) { return text.isEmpty() ? QStringLiteral("0") : text; };
    // Pairs of label and value. An empty value, from the source or for lack of one, is shown as
    // "0" by the helper above.
    QList<QPair<QString, QString>> figures;
    if (kind == drawerTasks) {
        figures = {{QStringLiteral("本周"), source ? source->weekTotal() : QString()},
                   {QStringLiteral("今日"), source ? source->todayTotal() : QString()},
                   {QStringLiteral("时长"), source ? source->todayTotalTime() : QString()}};
    } else {
        figures = {{kind == drawerDocs ? QStringLiteral("总文档") : QStringLiteral("总笔记"), source ? source->allTotal() : QString()},
                   {QStringLiteral("本周"), source ? source->weekTotal() : QString()},
                   {QStringLiteral("标签"), source ? source->tagTotal() : QString()}};
    }
    auto *stats = new MobileDrawerBox({drawerColor(s.surfaceContainerHighest, 0.35), drawerColor(s.outlineVariant, 0.5), 12}, {});
    stats->setObjectName(QStringLiteral("MobileDrawerStatistics"));
    auto *statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(8, 16, 8, 16);
    statsRow->setSpacing(0);
    for (int i = 0; i < figures.size(); ++i) {
        // Lines go between cells only, so three figures get two. Equal stretch on the cells gives
        // them the same share of the width.
        if (i > 0)
            statsRow->addWidget(new MobileDrawerRule(drawerColor(s.outlineVariant, 0.3)), 0, Qt::AlignVCenter);
        auto *cell = new QWidget;
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(4, 0, 4, 0);
        cellColumn->setSpacing(2);
        const QString shown = value(figures[i].second);
        auto *number = drawerText(shown, 22, QFont::DemiBold, drawerColor(s.onSurface));
        number->setAlignment(Qt::AlignHCenter);
        auto *label = drawerText(figures[i].first, 12, QFont::Normal, drawerColor(s.onSurface, 0.6));
        label->setAlignment(Qt::AlignHCenter);
        cellColumn->addWidget(number);
        cellColumn->addWidget(label);
        statsRow->addWidget(cell, 1);
        _statLabels << figures[i].first;
        _statValues << shown;
    }
    column->addWidget(stats);

    // The heat map.
    auto *heatSection = new QWidget;
    auto *heatColumn = new QVBoxLayout(heatSection);
    heatColumn->setContentsMargins(0, 0, 0, 0);
    heatColumn->setSpacing(12);
    heatColumn->addWidget(sectionTitle(QStringLiteral("热力图"), s));
    ui::HeatMapSettings heat;
    if (source) {
        // A local copy, so that both iterators of the loop belong to the same map.
        const QMap<QDate, int> counts = source->dayCounts();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            heat.datasets.insert(it.key().startOfDay(), it.value());
        heat.selectedDate = source->selectedDate();
        // The source can die while the map is still on screen. The handler holds the weak token
        // next to the raw pointer and does nothing once it has expired.
        const std::weak_ptr<const void> alive = source->changes()->lifetime();
        heat.onClick = [source, alive](QDate day) {
            if (!alive.expired())
                source->updateSelectDate(day);
        };
    }
    const QColor primary = drawerColor(s.primary);
    heat.colorsets = {{1, MobileKitColors::at(primary, 30)},
                      {3, MobileKitColors::at(primary, 50)},
                      {5, MobileKitColors::at(primary, 70)},
                      {7, primary}};
    heat.defaultColor = drawerColor(s.surfaceContainerHighest);
    auto *map = new ui::HeatMap(std::move(heat));
    map->setObjectName(QStringLiteral("MobileDrawerHeatMap"));
    makeTransparentScrollArea(map);
    makeThinScrollBars(map);
    // Kept for access from outside this method; build sets it to null first, so it stays null on
    // tabs that show a menu.
    _heatMap = map;
    heatColumn->addWidget(map);
    column->addWidget(heatSection);

    // The tags.
    auto *tagSection = new QWidget;
    auto *tagColumn = new QVBoxLayout(tagSection);
    tagColumn->setContentsMargins(0, 0, 0, 0);
    tagColumn->setSpacing(12);
    tagColumn->addWidget(sectionTitle(QStringLiteral("标签"), s));
    const QStringList tags = source ? source->tagList() : QStringList();
    // Also true for a null source, which is why the other branch can use source unchecked.
    if (tags.isEmpty()) {
        _noTags = true;
        auto *none = drawerText(QStringLiteral("暂无标签"), 12, QFont::Normal, drawerColor(s.onSurface, 0.4));
        none->setObjectName(QStringLiteral("MobileDrawerNoTags"));
        tagColumn->addWidget(none);
    } else {
        auto *chips = new QWidget;
        auto *wrap = new SettingsWrapLayout(chips, 12, 12);
        wrap->setContentsMargins(0, 0, 0, 0);
        const std::weak_ptr<const void> alive = source->changes()->lifetime();
        // The lambda is called only during chipOrder, so it can hold the raw pointer without a
        // token, unlike the tap handlers below.
        const QStringList ordered = chipOrder(tags, [source](const QString &t) { return source->isSelectTag(t); });
        for (const QString &tag : ordered) {
            const bool selected = source->isSelectTag(tag);
            MobileDrawerBox::Look look;
            look.fill = selected ? drawerColor(s.secondaryContainer) : drawerColor(s.surfaceContainerHighest, 0.5);
            look.radius = 14;
            // The tag is captured by value, as the loop's list is gone by the time of a tap. The
            // token check covers a source that died in the meantime.
            auto *chip = new MobileDrawerBox(look, [source, alive, tag] {
                if (!alive.expired())
                    source->toggleTag(tag);
            });
            chip->setObjectName(QStringLiteral("MobileDrawerChip"));
            chip->setProperty("tag", tag);
            chip->setProperty("selected", selected);
            auto *chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(12, 6, 12, 6);
            auto *name = drawerText(tag, 12, QFont::Normal,
                                    selected ? drawerColor(s.onSecondaryContainer) : drawerColor(s.onSurface));
            name->setMaximumWidth(220);
            chipRow->addWidget(name);
            wrap->addWidget(chip);
            // Added in display order, selected tags first, so chipTexts returns them as they are
            // seen.
            _chips << qMakePair(tag, static_cast<QWidget *>(chip));
        }
        tagColumn->addWidget(chips);
    }
    column->addWidget(tagSection);
    column->addStretch(1);
    return content;
}

// Turns menu entries into tappable rows and marks those that match the current location. With
// sections set, headings are inserted at fixed positions, so the flag suits only a list laid out
// like messageMenu.
QWidget *MobileDrawer::buildMenu(const QList<MobileDrawerMenuEntry> &entries, bool sections) {
    const ColorScheme s = schemeOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 4, 12, 24);
    column->setSpacing(8);
    auto sectionLabel = [&](const QString &text) {
        auto *label = drawerText(text, 12, QFont::DemiBold, drawerColor(s.onSurfaceVariant));
        label->setContentsMargins(8, 8, 8, 0);
        column->addWidget(label);
    };
    const QString location = Routes::of(this).location();
    // Cuts off the query before the comparison: "/mobile/search?q=a" becomes "/mobile/search".
    const QString path = location.section(u'?', 0, 0);
    if (sections)
        sectionLabel(QStringLiteral("消息工具"));
    QPointer<MobileDrawer> self(this);
    for (int i = 0; i < entries.size(); ++i) {
        const MobileDrawerMenuEntry &e = entries[i];
        // The five entries before this index are the message tools; the general group starts here.
        if (sections && i == 5)
            sectionLabel(QStringLiteral("通用"));
        if (e.dividerBefore) {
            auto *line = new QWidget;
            line->setFixedHeight(1);
            // A plain QWidget does not paint its palette's Window colour by itself, so without
            // this the line would be invisible.
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, drawerColor(s.outlineVariant));
            line->setPalette(pal);
            column->addSpacing(4);
            column->addWidget(line);
            column->addSpacing(4);
        }
        // A prefix match, so a page below an entry, such as "/mobile/project/list/7", still
        // highlights it.
        const bool highlighted = path.startsWith(e.path);
        MobileDrawerBox::Look look;
        look.fill = highlighted ? drawerColor(s.primaryContainer, 0.62) : drawerColor(s.surface);
        look.border = highlighted ? drawerColor(s.primary, 0.3) : drawerColor(s.outlineVariant, 0.6);
        look.radius = 12;
        const QString target = e.path;
        // Captures the path by value and the drawer through a guarded pointer, so the row depends
        // neither on the entries list nor on the drawer being alive.
        auto *row = new MobileDrawerBox(look, [self, target] {
            if (self)
                self->openEntry(target);
        });
        row->setObjectName(QStringLiteral("MobileDrawerEntry"));
        // menuEntry finds a row by this property.
        row->setProperty("label", e.label);
        row->setProperty("path", e.path);
        row->setProperty("highlighted", highlighted);
        row->setMinimumHeight(52);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 8, 12, 8);
        rowLayout->setSpacing(12);
        const QColor fg = highlighted ? drawerColor(s.primary) : drawerColor(s.onSurface);
        MobileIconBox::Settings box;
        box.icon = e.icon;
        box.iconColor = fg;
        box.backgroundColor = highlighted ? drawerColor(s.primary, 0.12) : drawerColor(s.surfaceContainerHighest, 0.72);
        box.size = 36;
        box.iconSize = 22;
        rowLayout->addWidget(new MobileIconBox(box));
        rowLayout->addWidget(drawerText(e.label, 14, highlighted ? QFont::DemiBold : QFont::Normal, fg), 1);
        rowLayout->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), drawerColor(s.onSurfaceVariant), 18));
        column->addWidget(row);
        _entries << row;
    }
    column->addStretch(1);
    return content;
}

void MobileDrawer::openEntry(const QString &path) {
    // Everything the action needs outlives the drawer, which closes first.
    QPointer<QWidget> page = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    // Looked up before closing, because the search starts from this widget and the drawer may be
    // gone afterwards.
    auto *main = findController<MobileMainController>(this);
    QPointer<MobileMainController> mainController(main);
    if (closeDrawer) {
        // Called through a copy, since closing may destroy the drawer and the member with it. From
        // here on the code uses only local variables.
        const std::function<void()> close = closeDrawer;
        close();
    }
    // The timer is tied to the page, so if the page is destroyed first the navigation is dropped.
    // Without a page the application object stands in.
    QObject *anchor = page ? static_cast<QObject *>(page.data()) : qApp;
    // Navigation waits for the next turn of the event loop, after the tap has been fully handled.
    // The lambda deliberately does not capture this.
    QTimer::singleShot(0, anchor, [page, mainController, path] {
        if (path == QStringLiteral("/mobile/ai/chat")) {
            // The chat route needs a session: the 消息 tab lists them.
            if (mainController)
                mainController->setIndex(2);
            return;
        }
        Router &router = page ? Routes::of(page) : Routes::webRouter();
        // The main pages replace the location, so moving between them does not pile them up.
        // Others, such as "/mobile/settings", are pushed on top of the current page.
        if (replacesLocation(path))
            router.go(path);
        else
            router.push(path);
    });
}

} // namespace zorv
