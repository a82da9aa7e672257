/*
 * Shows the phone's file-operations sheet and the tray tile that opens it. The tile owns the
 * loader, shows its entry count and hands the sheet a snapshot of the entries plus two coroutine
 * actions, so the sheet never touches the loader itself. In the sheet, each change of tab, entries
 * or busy flag ends in rebuild(), which recreates the refresh control, the tabs and the list from
 * the current fields. Refresh and clear set their flag, rebuild, await the action, take over its
 * list and rebuild again. Either widget may be destroyed during an await, so callbacks and
 * coroutines hold a QPointer and check it before using members.
 */
#include "features/ai/ui/file_operations_popup/file_operations_bottom_sheet.h"
#include "moc_file_operations_bottom_sheet.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/file_operations_popup/file_operations_loader.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_tray_chip.h"
#include "kit/progress/composer_progress_ring.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Matched by index with tabTypes(): a new tab needs an entry in both lists, and the clamp in
// selectTab and the loop in rebuild must grow with them.
const QStringList &fileSheetTabLabels() {
    static const QStringList labels{QStringLiteral("全部"), QStringLiteral("新建"), QStringLiteral("修改"), QStringLiteral("删除")};
    return labels;
}

// A text control that reacts only while it is enabled.
class FileSheetLink : public QLabel {
public:
    FileSheetLink(const QString &text, std::function<void()> onTap) : QLabel(text), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("FileOperationsSheetClear"));
        setCursor(Qt::PointingHandCursor);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, currentDesktopTheme().error);
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isEnabled() && _onTap) {
            // The tap starts clearOperations, which rebuilds the sheet and discards this very
            // link. The copy keeps the running function alive through that, and no member is used
            // after the call.
            const std::function<void()> onTap = _onTap;
            onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

// The empty text at index 0 stands for no filter, which filteredOperations and tabCount both test
// for.
const QStringList &FileOperationsBottomSheet::tabTypes() {
    static const QStringList types{QString(), QStringLiteral("created"), QStringLiteral("modified"), QStringLiteral("deleted")};
    return types;
}

FileOperationsBottomSheet::FileOperationsBottomSheet(QList<FileOperationItem> entries, Action refresh, Action clear, QWidget *parent)
    : QWidget(parent), _entries(std::move(entries)), _refresh(std::move(refresh)), _clear(nullptr), _clearAction(std::move(clear)) {
    setObjectName(QStringLiteral("FileOperationsBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    const DesktopTheme &c = currentDesktopTheme();
    header->addWidget(new LucideIcon(QStringLiteral("file-plus"), 18, DesktopLayoutTokens::primaryColor(c)));
    auto *title = new QLabel(QStringLiteral("文件操作"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    header->addWidget(title);
    header->addStretch(1);
    // The fixed size keeps the header from shifting when rebuild swaps the spinner and the button,
    // both 30 pixels wide.
    _refreshControl = new QWidget;
    _refreshControl->setFixedSize(30, 30);
    header->addWidget(_refreshControl);
    column->addLayout(header);
    _tabs = new QWidget;
    new QHBoxLayout(_tabs);
    _tabs->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_tabs);
    _list = new QWidget;
    new QVBoxLayout(_list);
    _list->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_list, 1);
    // The containers above must exist before this first call, because rebuild fills them without
    // null checks.
    rebuild();
    rebuildOnThemeChange(this, [this] { rebuild(); });
    // The sheet opens with the entries it was given and fetches newer ones at once. The coroutine
    // runs up to its first suspension inside this constructor, so the spinner is already in place
    // when the sheet appears.
    fireAndForget(refreshOperations());
}

QList<FileOperationItem> FileOperationsBottomSheet::filteredOperations() const {
    // An index outside the list yields an empty type and so selects every entry, the same as tab
    // 0.
    const QString type = tabTypes().value(_tab);
    if (type.isEmpty())
        return _entries;
    QList<FileOperationItem> out;
    for (const FileOperationItem &e : _entries)
        if (e.operationType == type)
            out.append(e);
    return out;
}

int FileOperationsBottomSheet::tabCount(int tab) const {
    const QString type = tabTypes().value(tab);
    int count = 0;
    for (const FileOperationItem &e : _entries)
        count += type.isEmpty() || e.operationType == type;
    return count;
}

QString FileOperationsBottomSheet::tabText(int tab) const {
    return composerSheetTabText({fileSheetTabLabels().value(tab), tabCount(tab)});
}

// Out-of-range tabs are pulled to the nearest one: 7 selects the deleted files, -1 selects all.
void FileOperationsBottomSheet::selectTab(int tab) {
    _tab = std::clamp(tab, 0, 3);
    rebuild();
}

void FileOperationsBottomSheet::rebuild() {
    // The callbacks made below hold this guarded pointer instead of `this`, as a press may arrive
    // when the sheet is already gone.
    QPointer<FileOperationsBottomSheet> self(this);
    // The refresh control: a spinner while refreshing, else the icon.
    for (QWidget *w : _refreshControl->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->deleteLater(), w->hide();
    if (_refreshing) {
        auto *ring = new ComposerProgressRing(30, 14, _refreshControl);
        ring->show();
    } else {
        auto *b = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                     .tooltip = QStringLiteral("刷新"),
                                     .style = [](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                         s.fixedSize = QSizeF(30, 30);
                                         return s;
                                     },
                                     .onPressed = [self] {
                                         if (self)
                                             fireAndForget(self->refreshOperations());
                                     }},
                                    _refreshControl);
        b->setObjectName(QStringLiteral("FileOperationsSheetRefresh"));
        b->show();
    }
    QList<ComposerSheetTab> tabs;
    for (int i = 0; i < 4; ++i)
        tabs.append({fileSheetTabLabels().value(i), tabCount(i)});
    // The counts come from all entries, not from the shown tab, so switching tabs leaves them
    // unchanged.
    fillComposerSheetTabs(_tabs->layout(), tabs, _tab, QStringLiteral("FileOperationsSheetTab"), [self](int i) {
        if (self)
            self->selectTab(i);
    });
    clearComposerLayout(_list->layout());
    // The link went with the cleared layout. Resetting the pointer keeps clearLink() from
    // returning a dead widget when no new link is made below.
    _clear = nullptr;
    const QList<FileOperationItem> shown = filteredOperations();
    // The cast holds because the constructor gives _list a QVBoxLayout; another layout type there
    // would break it.
    auto *layout = static_cast<QVBoxLayout *>(_list->layout());
    const DesktopTheme &c = currentDesktopTheme();
    if (shown.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("FileOperationsSheetEmpty"));
        auto *col = new QVBoxLayout(empty);
        col->addStretch(1);
        col->addWidget(new LucideIcon(QStringLiteral("folder-open"), 32, DesktopLayoutTokens::neutralFaintColor(c)), 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("暂无文件操作记录"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        col->addStretch(1);
        layout->addWidget(empty, 1);
    } else {
        auto *scroll = newComposerScrollArea();
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (const FileOperationItem &e : shown)
            rows->addWidget(new FileOperationTile(e));
        rows->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
    }
    // This tests all entries, not the shown ones: an empty "deleted" tab still offers to clear the
    // records while other tabs have some.
    if (!_entries.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *link = new FileSheetLink(QStringLiteral("清空记录"), [self] {
            if (self)
                fireAndForget(self->clearOperations());
        });
        // Matches the check at the top of clearOperations, so the link doesn't accept a tap that
        // would do nothing.
        link->setEnabled(!_refreshing && !_clearing);
        row->addWidget(link);
        layout->addLayout(row);
        _clear = link;
    }
}

// A second call during a refresh returns at once and doesn't wait for the running one.
QCoro::Task<> FileOperationsBottomSheet::refreshOperations() {
    if (_refreshing || !_refresh)
        co_return;
    QPointer<FileOperationsBottomSheet> self(this);
    _refreshing = true;
    rebuild();
    // The action is a coroutine lambda whose captures live in the function object. This copy sits
    // in the coroutine's own frame, so the captures outlast a sheet that is destroyed during the
    // await.
    const Action refresh = _refresh;
    // The exception is kept, not passed on at once, so that the flag is reset and the spinner
    // removed first. The old entries stay on a failure; if the sheet is gone, the failure is
    // dropped.
    std::exception_ptr failure;
    try {
        QList<FileOperationItem> list = co_await refresh();
        if (!self)
            co_return;
        _entries = std::move(list);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _refreshing = false;
    rebuild();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> FileOperationsBottomSheet::clearOperations() {
    if (_clearing || _refreshing || !_clearAction)
        co_return;
    QPointer<FileOperationsBottomSheet> self(this);
    _clearing = true;
    // The list empties before the agent has answered, and with it the clear link disappears. What
    // the action returns then replaces it, so records that survived the clearing come back.
    _entries.clear();
    rebuild();
    const Action clear = _clearAction;
    std::exception_ptr failure;
    try {
        QList<FileOperationItem> list = co_await clear();
        if (!self)
            co_return;
        _entries = std::move(list);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _clearing = false;
    rebuild();
    if (failure)
        std::rethrow_exception(failure);
}

// ---- FileOperationsBottomSheetButton ----

FileOperationsBottomSheetButton::FileOperationsBottomSheetButton(QString employeeId, QWidget *parent)
    : QWidget(parent), _loader(std::make_unique<FileOperationsLoader>(std::move(employeeId))) {
    setObjectName(QStringLiteral("FileOperationsBottomSheetButton"));
    QPointer<FileOperationsBottomSheetButton> self(this);
    _tile = addComposerTrayTile(this, QStringLiteral("folder-input"), QStringLiteral("文件"), [self] {
        if (self)
            self->showBottomSheet();
    });
    // Connected before the first load, so its result reaches the tile. The count is of paths, not
    // records, because the loader's entries are already folded.
    connect(_loader.get(), &FileOperationsLoader::changed, this, [this] { _tile->setCount(int(_loader->entries().size())); });
    fireAndForget(_loader->load());
}

// Closes an open sheet along with its tile, as the sheet's actions need the tile's loader. Defined
// here, where the loader is a complete type, which its unique_ptr needs for deletion.
FileOperationsBottomSheetButton::~FileOperationsBottomSheetButton() {
    if (_popup)
        _popup->close();
}

void FileOperationsBottomSheetButton::setEmployeeId(const QString &employeeId) { _loader->setEmployeeId(employeeId); }

// The sheet widget may outlive the closing of its popup for a while, so the open state decides,
// not the pointer alone.
FileOperationsBottomSheet *FileOperationsBottomSheetButton::sheet() const {
    return _popup && _popup->isOpen() ? _sheet.data() : nullptr;
}

void FileOperationsBottomSheetButton::showBottomSheet() {
    QPointer<FileOperationsBottomSheetButton> self(this);
    // Constructing the sheet already calls the first action, so the loader starts a load before
    // the popup is shown.
    auto *sheet = new FileOperationsBottomSheet(
        _loader->entries(),
        [self]() -> QCoro::Task<QList<FileOperationItem>> {
            // Without the tile there is no loader to ask, so the action ends with an empty list.
            // After the await only the local list is used, never `self`.
            if (!self)
                co_return {};
            QList<FileOperationItem> list = co_await self->_loader->load();
            co_return list;
        },
        [self]() -> QCoro::Task<QList<FileOperationItem>> {
            if (!self)
                co_return {};
            QList<FileOperationItem> list = co_await self->_loader->clear();
            co_return list;
        });
    _sheet = sheet;
    _popup = showComposerBottomSheet(this, sheet, 0.65);
}

} // namespace zorv
