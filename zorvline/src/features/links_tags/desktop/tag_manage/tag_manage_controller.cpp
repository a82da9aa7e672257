/*
 * Reads the tags of the current space and their use counts from TagServiceImpl, filters and sorts
 * them for the grid, and runs create, update, rename and delete as coroutines. Reads pass through
 * readTags, which fills the tags, then the statistics and their index, and ends in applyFilter;
 * searching reruns that last step alone. Writes pass through runWrite, which turns an exception
 * into a toast, and a successful one is followed by a fresh read. The page and its edit dialogs
 * share one controller, so _views decides when it is really disposed and openDialogs decides
 * whether a finished save may clear the shared inputs.
 */
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "moc_tag_manage_controller.cpp"

#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QColor>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace zorv {

namespace {

// One function-local static serves every controller, so a confirmation set through
// setDeleteConfirm applies to later deletes anywhere. While it is empty, onDeleteTag shows the
// desktop dialog.
TagManageController::DeleteConfirm &tagManageDeleteConfirm() {
    static TagManageController::DeleteConfirm confirm;
    return confirm;
}

QString tagManageErrorText(std::exception_ptr error) { return describeException(error).text; }

} // namespace

// The first entry equals defaultColor, so a fresh create dialog opens with a marked swatch.
// Swatches compare the text exactly: "#1976d2" paints the same blue but marks nothing.
const QStringList &TagManageController::palette() {
    static const QStringList colours{"#1976D2", "#388E3C", "#D32F2F", "#F57C00",
                                     "#7B1FA2", "#C2185B", "#0097A7", "#455A64"};
    return colours;
}

const QStringList &TagManageController::iconChoices() {
    static const QStringList icons{"label", "bookmark", "tag", "local_offer", "push_pin", "star", "flag", "folder"};
    return icons;
}

// Only "star" and "folder" have a drawing of their own; other values, "flag" or "label" for
// instance, draw as "tag". The stored value is not changed by this.
QString TagManageController::iconName(const QString &value) {
    if (value == QStringLiteral("star"))
        return QStringLiteral("star");
    if (value == QStringLiteral("folder"))
        return QStringLiteral("folder");
    return QStringLiteral("tag");
}

QColor TagManageController::colorOf(const std::optional<QString> &text) {
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString value = text && rgb.match(*text).hasMatch() ? *text : defaultColor;
    bool ok = false;
    // Swapping "#" for "FF" puts an opaque alpha in front: "#1976D2" becomes "FF1976D2", read as
    // 0xFF1976D2. The pattern check above guarantees six hex digits, so the number fits 32 bits.
    const uint argb = QString(value).replace(QStringLiteral("#"), QStringLiteral("FF")).toUInt(&ok, 16);
    return QColor::fromRgba(argb);
}

TagManageController::TagManageController(QObject *parent)
    : ui::MvcContextController(parent), _name(new DesktopTextController(this)),
      _description(new DesktopTextController(this)) {}

TagManageController::~TagManageController() = default;

void TagManageController::setDeleteConfirm(DeleteConfirm confirm) { tagManageDeleteConfirm() = std::move(confirm); }

// Depends on _statisticsIndex matching _statistics row for row; readTags rebuilds both without
// suspending in between, and a change to one alone would return another tag's counts.
TagStatistics TagManageController::statisticsOf(const QString &name) const {
    const auto it = _statisticsIndex.constFind(name);
    if (it == _statisticsIndex.cend())
        return TagStatistics{name, 0, 0};
    return _statistics.at(*it);
}

void TagManageController::onInitState(QWidget *context, ui::MvcView *view) {
    // The page and its edit dialogs are views of this controller: a dialog leaves the page
    // the context (for its toasts) and the page keeps following while dialogs come and go.
    const QPointer<QWidget> page = this->context;
    ui::MvcContextController::onInitState(context, view);
    // The first view takes _views from 0 to 1 and keeps its own context; a dialog takes it from 1
    // to 2 and the page's context is put back.
    if (_views++ > 0 && page)
        this->context = page;
    if (!tagService)
        tagService = &TagServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    listenForChanges();
    fireAndForget(loadData());
}

void TagManageController::listenForChanges() {
    // The coordinator is created once, by the first view, while init() below runs for each view
    // that joins.
    if (!_changes) {
        // The tags and what their counts are made of.
        auto kinds = [] {
            return std::optional<QList<ZorvkeepDataType>>(
                QList<ZorvkeepDataType>{ZorvkeepDataType::tag, ZorvkeepDataType::note, ZorvkeepDataType::task});
        };
        auto syncKinds = [] {
            return std::optional<QList<sync::DataType>>(
                QList<sync::DataType>{sync::DataType::tag, sync::DataType::note, sync::DataType::task});
        };
        _changes = std::make_unique<SyncRefreshCoordinator>(this, SpaceUtil::getCurrentSpaceId(), syncKinds, kinds,
                                                            [] { return 500; }, [this] { return reloadAfterChange(); });
    }
    _changes->init();
}

void TagManageController::onDispose() {
    // With the page and one dialog open, closing the dialog takes 2 to 1 and returns here. The
    // last view takes 1 to 0 and goes on to stop the listening and dispose the base.
    if (_views > 0 && --_views > 0)
        return;
    if (_changes)
        _changes->dispose();
    _changes.reset();
    ui::MvcContextController::onDispose();
}

// Takes over the data, filter, sort and edit inputs of the controller being replaced. The view
// count, the open dialog count and the change listener stay with their own controller.
void TagManageController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<TagManageController *>(oldController);
    if (!old || old == this)
        return;
    tagService = old->tagService;
    _allTags = old->_allTags;
    _filteredTags = old->_filteredTags;
    _statistics = old->_statistics;
    _statisticsIndex = old->_statisticsIndex;
    searchText = old->searchText;
    sortByUsage = old->sortByUsage;
    editingTag = old->editingTag;
    _name->setText(old->_name->text());
    _description->setText(old->_description->text());
    selectedColor = old->selectedColor;
    selectedIcon = old->selectedIcon;
}

QCoro::Task<> TagManageController::loadData() {
    QPointer<TagManageController> self(this);
    // The named local keeps the closure in this coroutine's frame until the await ends; a
    // coroutine lambda reads its captures through the closure, so it must live that long.
    std::function<QCoro::Task<>()> job = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->readTags();
    };
    co_await loading(job);
}

QCoro::Task<> TagManageController::reloadAfterChange() {
    // A failure leaves the grid as it was.
    try {
        co_await readTags();
    } catch (...) {
    }
}

QCoro::Task<> TagManageController::readTags() {
    QPointer<TagManageController> self(this);
    if (!tagService)
        tagService = &TagServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    TagServiceImpl *service = tagService;
    // Copied before the first await, so a sort toggled during the read does not alter the order
    // this read asks for.
    const bool byUsage = sortByUsage;
    QList<ZorvTag> tags = co_await service->queryAllTags();
    // The controller can be destroyed during an await, so self is tested after each one before a
    // member is touched.
    if (!self)
        co_return;
    // The visible list stays as it was until applyFilter, which runs after both reads have
    // succeeded.
    _allTags = std::move(tags);
    QList<TagStatistics> stats = co_await service->getAllTagStatistics(byUsage);
    if (!self)
        co_return;
    _statistics = std::move(stats);
    _statisticsIndex.clear();
    for (int i = 0; i < _statistics.size(); ++i)
        _statisticsIndex.insert(_statistics.at(i).name, i);
    applyFilter();
}

void TagManageController::applyFilter() {
    QList<ZorvTag> shown;
    if (searchText.isEmpty()) {
        shown = _allTags;
    } else {
        // Matching ignores case but does not trim: a search for a single space finds just the
        // names that contain one.
        const QString needle = searchText.toLower();
        for (const ZorvTag &t : std::as_const(_allTags))
            if (t.name.toLower().contains(needle))
                shown << t;
    }
    // The grid follows the sort flag: the order of the statistics, tags without a row last.
    std::stable_sort(shown.begin(), shown.end(), [this](const ZorvTag &a, const ZorvTag &b) {
        // A name without a row sorts as INT_MAX. With rows work=0 and home=1, the tags home, new,
        // work come out as work, home, new; several tags without rows keep the service's order.
        const int ia = _statisticsIndex.value(a.name, INT_MAX), ib = _statisticsIndex.value(b.name, INT_MAX);
        return ia < ib;
    });
    _filteredTags = std::move(shown);
    updateView();
}

void TagManageController::onSearch(const QString &text) {
    searchText = text;
    applyFilter();
}

// The order comes from the statistics query, so flipping the flag needs a full read and not just
// applyFilter.
QCoro::Task<> TagManageController::toggleSort() {
    sortByUsage = !sortByUsage;
    co_await loadData();
}

void TagManageController::onSelectColor(const QString &value) {
    selectedColor = value;
    updateView();
}

void TagManageController::onSelectIcon(const QString &value) {
    selectedIcon = value;
    updateView();
}

TagManageController::EditSnapshot TagManageController::snapshot() const {
    return EditSnapshot{_name->text(), _description->text(), selectedColor, selectedIcon, editingTag};
}

void TagManageController::toast(const QString &text) {
    toasts << text;
    showRichTextToast(text, isActive ? context.data() : nullptr);
}

// Leaves editingTag alone; callers that finish an edit reset it themselves.
void TagManageController::clearEditControllers() {
    _name->clear();
    _description->clear();
    selectedColor = defaultColor;
    selectedIcon = defaultIcon;
}

void TagManageController::prepareCreate() {
    clearEditControllers();
    updateView();
}

// Must run before the dialog is built, since its fields start from these texts. A missing or empty
// colour or icon becomes the default here, and saving then stores that default.
void TagManageController::prepareEdit(const ZorvTag &tag) {
    editingTag = tag;
    _name->setText(tag.name);
    _description->setText(tag.description.value_or(QString()));
    selectedColor = tag.color && !tag.color->isEmpty() ? *tag.color : defaultColor;
    selectedIcon = tag.icon && !tag.icon->isEmpty() ? *tag.icon : defaultIcon;
    updateView();
}

// Exceptions end here, so callers test the returned flag. The flag is right even if the controller
// died meanwhile, in which case no toast appears; callers still need their own self check.
QCoro::Task<bool> TagManageController::runWrite(std::function<QCoro::Task<>()> write, QString done) {
    QPointer<TagManageController> self(this);
    QString error;
    bool ok = false;
    try {
        co_await write();
        ok = true;
    } catch (...) {
        error = tagManageErrorText(std::current_exception());
    }
    if (self)
        toast(ok ? done : QStringLiteral("操作失败：") + error);
    co_return ok;
}

QCoro::Task<> TagManageController::onCreateTag() { co_await createTag(snapshot()); }
QCoro::Task<> TagManageController::onUpdateTag() { co_await updateTag(snapshot()); }

// The snapshot is taken by value so that it lives in the coroutine frame after the dialog that
// made it has closed. Its editingTag is not read here.
QCoro::Task<> TagManageController::createTag(EditSnapshot s) {
    QPointer<TagManageController> self(this);
    const QString name = s.name.trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("请输入标签名称"));
        co_return;
    }
    ZorvTag tag(name);
    tag.color = s.color;
    tag.icon = s.icon;
    tag.description = s.description.trimmed();
    setIsLoading(true);
    updateView();
    TagServiceImpl *service = tagService;
    const std::function<QCoro::Task<>()> write = [service, tag]() -> QCoro::Task<> { co_await service->saveTag(tag); };
    const bool saved = co_await runWrite(write, QStringLiteral("创建成功"));
    if (!self)
        co_return;
    // Lowered before the result is tested, so a failed save does not leave the page in its loading
    // state.
    setIsLoading(false);
    updateView();
    if (!saved)
        co_return;
    if (openDialogs == 0)
        clearEditControllers();
    co_await loadData();
}

QCoro::Task<> TagManageController::updateTag(EditSnapshot s) {
    QPointer<TagManageController> self(this);
    const QString name = s.name.trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("请输入标签名称"));
        co_return;
    }
    if (!s.editingTag)
        co_return;
    // The tag as stored now: one deleted since the dialog opened (here, on another device, by
    // MCP or the assistant) is not brought back by the save, and one renamed meanwhile is
    // renamed from the name it has now.
    const QString uuid = s.editingTag->uuid;
    std::optional<ZorvTag> stored;
    bool checked = false;
    try {
        TagServiceImpl *tags = tagService;
        const QList<ZorvTag> live = co_await tags->queryAllTags();
        for (const ZorvTag &t : live)
            if (t.uuid == uuid)
                stored = t;
        checked = true;
    } catch (...) {
        // Not known now: the save reports what fails.
    }
    if (!self)
        co_return;
    // A completed read without the uuid means the tag is gone. If the read itself failed, checked
    // is false and the code below falls back to the tag from the snapshot.
    if (checked && !stored) {
        toast(QStringLiteral("标签已被删除：") + s.editingTag->name);
        if (openDialogs == 0) {
            clearEditControllers();
            editingTag.reset();
        }
        co_await reloadAfterChange();
        co_return;
    }
    ZorvTag old = stored ? *stored : *s.editingTag;
    ZorvTag changed = old;
    changed.name = name;
    changed.color = s.color;
    changed.icon = s.icon;
    changed.description = s.description.trimmed();
    TagServiceImpl *service = tagService;
    const std::function<QCoro::Task<>()> write = [service, old, changed]() -> QCoro::Task<> {
        // Renaming comes first, from the stored name. If the dialog opened on "work", another
        // device made it "job" and the user typed "office", this calls renameTag("job", "office")
        // and then saves the other fields under "office".
        if (changed.name != old.name)
            co_await service->renameTag(old.name, changed.name);
        co_await service->saveTag(changed);
    };
    const bool ok = co_await runWrite(write, QStringLiteral("更新成功"));
    if (!self || !ok)
        co_return;
    // A dialog opened meanwhile owns the inputs and its editing tag.
    if (openDialogs == 0) {
        clearEditControllers();
        editingTag.reset();
    }
    co_await loadData();
}

QCoro::Task<> TagManageController::onDeleteTag(QWidget *context, ZorvTag tag) {
    QPointer<TagManageController> self(this);
    std::optional<bool> confirmed;
    if (const DeleteConfirm &confirm = tagManageDeleteConfirm()) {
        confirmed = co_await confirm(context, tag);
    } else {
        const DesktopConfirmOptions options{.danger = true};
        confirmed = co_await DesktopConfirmDialog::show(
            context, QStringLiteral("确认删除"),
            QStringLiteral("确定要删除标签\"") + tag.name + QStringLiteral("\"吗？\n\n删除后，该标签将从所有关联的任务和笔记中移除。"),
            QStringLiteral("删除"), options);
    }
    // An empty optional also differs from true, so a dialog closed without an answer counts as a
    // refusal.
    if (!self || confirmed != true)
        co_return;
    TagServiceImpl *service = tagService;
    const QString name = tag.name;
    const std::function<QCoro::Task<>()> write = [service, name]() -> QCoro::Task<> { co_await service->deleteTag(name); };
    const bool ok = co_await runWrite(write, QStringLiteral("删除成功"));
    if (!self || !ok)
        co_return;
    // Forgets the tag being edited if it is the one just deleted, compared by uuid because the
    // name may have changed since.
    if (editingTag && editingTag->uuid == tag.uuid)
        editingTag.reset();
    co_await loadData();
}

} // namespace zorv
