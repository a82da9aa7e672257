/*
 * Loads how much storage the space's files use and draws it as a bar, a percentage and three
 * counts. The controller takes the cached scan figures or, when there are none, a direct
 * calculation, stores them in spaceUsage and asks the view to update. A completed scan reloads
 * them silently, while the refresh button and the return from the file manager reload them with
 * the loading state shown. The view makes its fixed frame on the first build and replaces just the
 * usage block on later ones. The loading coroutine checks a QPointer after its waits, as the
 * controller may be gone by then.
 */
#include "features/settings/desktop/file/file_settings.h"
#include "moc_file_settings.cpp"

#include "features/files/service/file_manager_scan_notifier.h"
#include "features/files/service/file_manager_service.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The usage bar: 8 high, corners 4, a fraction filled (a value above 1 fills it).
class FileSettingsBar : public SettingsPainted {
public:
    // Keeps the pointer, not the number, so a repaint shows the value of that moment. The double
    // must outlive the bar; build() passes the view's own _bar member. The colour is a function
    // for the same reason: it is asked for again at each paint.
    explicit FileSettingsBar(const double *value, std::function<QColor()> color) : _value(value), _color(std::move(color)) {
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        // One colour serves both parts: faint for the whole track, full for the filled part, so
        // the two change together when usage crosses a threshold.
        const QColor c = _color();
        p.fillPath(track, colorAtAlpha(c, 0.14));
        // The caller's value is not limited, so it is clamped here: 0.25 on a bar 200 wide fills
        // 50, while 1.2 fills 200 and no more. At 0 the track stays bare.
        const double f = std::clamp(*_value, 0.0, 1.0);
        if (f > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, width() * f, height()), 4, 4);
            p.fillPath(fill, c);
        }
    }

private:
    const double *_value;
    std::function<QColor()> _color;
};

} // namespace

// Divides by 1024 until the value fits its unit. 1023 stays "1023 B"; 1536 is divided once and
// gives "1.50 KB".
QString settingsFileSizeText(std::int64_t bytes) {
    if (bytes == 0)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // The bound of 4 is the last index of units, so larger sizes stay in TB with a number of 1024
    // or more instead of reading past the array.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', unit == 0 ? 0 : 2) + u' ' + QString::fromLatin1(units[unit]);
}

// Finds the space on first use and keeps both its id and its notifier, so this controller stays
// with one space. _spaceId is set nowhere else, so code that needs it has to call this first.
FileManagerScanNotifier *FileSettingsController::scanNotifier() {
    if (!_notifier) {
        _spaceId = SettingsPages::currentSpaceId();
        _notifier = &FileManagerScanNotifier::getInstance(_spaceId);
    }
    return _notifier;
}

void FileSettingsController::onInit(QWidget *, ui::MvcView *) {
    // Silent, so isLoadingUsage stays false and the refresh button does not turn busy when the
    // page opens.
    fireAndForget(_loadSpaceUsage(true));
    // The listener captures a guarded pointer instead of this, so a notification that comes after
    // the controller is destroyed does nothing.
    QPointer<FileSettingsController> self(this);
    listen(scanNotifier(), [self] {
        if (self)
            self->_onScanStatusChanged();
    });
}

// Takes over the figures of the controller being replaced, so the page can go on showing them
// until a load brings new ones. For a controller of another type the cast gives null and nothing
// is copied.
void FileSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<FileSettingsController *>(previous))
        spaceUsage = old->spaceUsage;
}

QCoro::Task<> FileSettingsController::refresh() { co_await _loadSpaceUsage(false); }

// The figures are loaded again after the file manager, since files may have been deleted there.
// The page can be destroyed while this waits, hence the check before refresh().
QCoro::Task<> FileSettingsController::openFileManager(QWidget *context) {
    QPointer<FileSettingsController> self(this);
    co_await FileManagementView::show(context);
    if (self)
        co_await refresh();
}

// Gives a fraction, not a percentage: 50 used of 200 is 0.25. It can exceed 1 when more is used
// than the total, and an absent usage or a total of 0 gives 0 instead of a division by zero.
double FileSettingsController::usagePercentage() const {
    if (!spaceUsage || spaceUsage->totalSpace <= 0)
        return 0;
    return double(spaceUsage->usedSpace) / double(spaceUsage->totalSpace);
}

// The higher limit is tested first, because 0.95 also passes the lower one. Both limits belong to
// the stronger colour: exactly 0.7 already leaves the primary colour and exactly 0.9 gives the
// error colour.
QColor FileSettingsController::getUsageColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    const double p = usagePercentage();
    if (p >= 0.9)
        return t.error;
    if (p >= 0.7)
        return QColor(0xFFFF9800);
    return t.primary;
}

// A load that is not silent raises isLoadingUsage before the first wait and updates the view, so
// the spinner and the busy button appear at once. The flag is lowered at the end on success and on
// failure alike.
QCoro::Task<> FileSettingsController::_loadSpaceUsage(bool silent) {
    QPointer<FileSettingsController> self(this);
    if (!silent) {
        isLoadingUsage = true;
        updateView();
    }
    try {
        // Called for its side effect: it fills _spaceId, which the next line uses to pick the
        // service.
        scanNotifier();
        FileManagerServiceImpl &service = FileManagerServiceImpl::getInstance(_spaceId);
        const std::optional<CachedSpaceUsage> cached = co_await service.helper().calculateSpaceUsageFromCache();
        if (!self)
            co_return;
        // An empty optional means there are no cached figures, which is different from a cached
        // usage of 0 bytes. Then the service works the usage out directly.
        if (!cached) {
            const SpaceUsageInfo direct = co_await service.calculateSpaceUsage();
            if (!self)
                co_return;
            spaceUsage = direct;
        } else {
            SpaceUsageInfo u;
            u.usedSpace = cached->usedSpace;
            // The cached figures carry no total here. With 0, usagePercentage() and the bar both
            // give 0, and the colour stays the primary one.
            u.totalSpace = 0;
            u.totalFileCount = cached->totalFileCount;
            u.referencedFileCount = cached->referencedFileCount;
            u.unreferencedFileCount = cached->unreferencedFileCount;
            spaceUsage = u;
        }
    } catch (...) {
        // The last usage stays on screen.
    }
    // Also reached after an exception, so the controller's life is checked once more before its
    // members are written.
    if (!self)
        co_return;
    isLoadingUsage = false;
    updateView();
}

// Reacts to the end of a scan only; the states in between leave this page as it is. The reload
// after a completed scan is silent, so the old figures stay visible until the new ones arrive.
void FileSettingsController::_onScanStatusChanged() {
    FileManagerScanNotifier *n = scanNotifier();
    if (n->status() == ScanStatus::completed)
        fireAndForget(_loadSpaceUsage(true));
    else if (n->status() == ScanStatus::failed)
        SettingsToast::show(isActive ? context.data() : nullptr, QStringLiteral("扫描失败: ") + n->error().value_or(QString()));
}

// ---- page

FileSettingsView::FileSettingsView(FileSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("FileSettingsView"));
}

// These accessors rely on the order in which build() fills _texts: used line first, percentage
// second, counts from index 2. While there is no usage the list is empty and they return empty
// texts.
QString FileSettingsView::usedText() const { return _texts.size() > 0 ? _texts.at(0)->text() : QString(); }
QString FileSettingsView::percentText() const { return _texts.size() > 1 ? _texts.at(1)->text() : QString(); }
QStringList FileSettingsView::countTexts() const {
    QStringList out;
    for (int i = 2; i < _texts.size(); ++i)
        out << _texts.at(i)->text();
    return out;
}
QString FileSettingsView::placeholderText() const { return _placeholder ? _placeholder->text() : QString(); }

void FileSettingsView::build() {
    auto *c = static_cast<FileSettingsController *>(controller());
    if (!c)
        return;
    QPointer<FileSettingsController> guard(c);
    // _refresh doubles as the mark that the frame exists. Making the frame again would add a
    // second layout to the same widget, so later builds skip to the parts that change.
    if (!_refresh) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new SettingsSectionTitle(QStringLiteral("文件管理"), QStringLiteral("查看空间占用并处理引用文件。"),
                                                   QStringLiteral("folder-input")));
        // The usage panel.
        auto *usageInner = new QWidget;
        auto *usageColumn = new QVBoxLayout(usageInner);
        usageColumn->setContentsMargins(0, 0, 0, 0);
        usageColumn->setSpacing(12);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(settingsIcon(QStringLiteral("archive"), 20, SettingsInk::primary()));
        head->addWidget(settingsText(QStringLiteral("空间占用"), 14, 600, SettingsInk::text()), 1);
        _refresh = settingsIconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), [guard] {
            if (guard)
                fireAndForget(guard->refresh());
        });
        head->addWidget(_refresh);
        usageColumn->addLayout(head);
        _usage = new QWidget;
        new QVBoxLayout(_usage);
        _usage->layout()->setContentsMargins(0, 0, 0, 0);
        usageColumn->addWidget(_usage);
        column->addWidget(new SettingsPanel({.child = usageInner, .inset = QMarginsF(16, 16, 16, 16)}));
        // The way into the file manager.
        auto *manage = new QWidget;
        auto *manageRow = new QHBoxLayout(manage);
        manageRow->setContentsMargins(0, 0, 0, 0);
        manageRow->setSpacing(12);
        manageRow->addWidget(settingsIcon(QStringLiteral("folder-open"), 22, SettingsInk::primary()));
        auto *manageText = new QVBoxLayout;
        manageText->setSpacing(3);
        manageText->addWidget(settingsText(QStringLiteral("文件管理"), 14, 600, SettingsInk::text()));
        manageText->addWidget(settingsText(QStringLiteral("查看文件列表、清理未关联文件"), 12, 400, SettingsInk::muted(), 0));
        manageRow->addLayout(manageText, 1);
        _open = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("folder-open"), .label = QStringLiteral("打开文件管理")},
                               [this, guard] {
                                   if (guard)
                                       fireAndForget(guard->openFileManager(this));
                               });
        manageRow->addWidget(_open);
        column->addWidget(new SettingsPanel({.child = manage, .inset = QMarginsF(16, 16, 16, 16)}));
        // The notice.
        auto *notice = new QWidget;
        auto *noticeColumn = new QVBoxLayout(notice);
        noticeColumn->setContentsMargins(0, 0, 0, 0);
        noticeColumn->setSpacing(6);
        auto *noticeHead = new QHBoxLayout;
        noticeHead->setSpacing(6);
        noticeHead->addWidget(settingsIcon(QStringLiteral("info"), 18, SettingsInk::error()));
        noticeHead->addWidget(settingsText(QStringLiteral("注意"), 14, 600, SettingsInk::error()), 1);
        noticeColumn->addLayout(noticeHead);
        noticeColumn->addWidget(settingsText(QStringLiteral("删除文件是永久性操作，无法恢复。建议在删除前仔细检查文件是否真的未被使用。"), 12, 400,
                                             SettingsInk::muted(), 0, 1.4));
        column->addWidget(new SettingsPanel({.child = notice, .inset = QMarginsF(16, 16, 16, 16)}));
        column->addStretch(1);
    }
    // Outside the first-build block, because the busy state has to follow isLoadingUsage on every
    // build.
    setSettingsButtonBusy(_refresh, c->isLoadingUsage, 14);
    // The usage block, made again from the usage now.
    QLayout *box = _usage->layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        // takeAt() hands over the item without deleting its widget. The widget goes when control
        // returns to the event loop, so it is not destroyed in the middle of this build.
        if (QWidget *w = item->widget())
            w->deleteLater();
        if (QLayout *l = item->layout())
            delete l;
        delete item;
    }
    // These point into the widgets just given up, so they are emptied before the accessors can
    // read them again.
    _texts.clear();
    _placeholder = nullptr;
    // Without figures the block is a single line: a spinner while loading, otherwise a hint to
    // scan. It returns early, leaving _texts empty.
    if (!c->spaceUsage) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 12, 0, 12);
        line->addStretch(1);
        if (c->isLoadingUsage) {
            line->addWidget(settingsSpinner(16));
            _placeholder = settingsText(QStringLiteral("正在加载空间占用信息..."), 13, 400, SettingsInk::muted());
        } else {
            line->addWidget(settingsIcon(QStringLiteral("info"), 18, SettingsInk::muted()));
            _placeholder = settingsText(QStringLiteral("暂无空间占用信息，请先扫描文件"), 13, 400, SettingsInk::muted());
        }
        line->addWidget(_placeholder);
        line->addStretch(1);
        box->addWidget(row);
        return;
    }
    const SpaceUsageInfo &u = *c->spaceUsage;
    // Must be set before the bar and the percentage are made from it. It is not limited: 120 used
    // of 100 gives 1.2, so the text reads "120.0%" while the bar is just full.
    _bar = u.totalSpace < 1 ? 0 : double(u.usedSpace) / double(u.totalSpace);
    // Asked at paint time, not fixed here, so theme and usage changes show. The guard covers a
    // view that outlives its controller. The theme argument of ink is ignored because
    // getUsageColor() reads the current theme itself.
    std::function<QColor()> usageColor = [guard] { return guard ? guard->getUsageColor() : QColor(); };
    SettingsColor ink = [usageColor](const DesktopTheme &) { return usageColor(); };
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *used = new QHBoxLayout;
    used->addWidget(settingsText(QStringLiteral("已使用"), 13, 400, SettingsInk::muted()), 1);
    DesktopText *usedValue = settingsText(settingsFileSizeText(u.usedSpace) + QStringLiteral(" / ") + settingsFileSizeText(u.totalSpace), 13,
                                          700, SettingsInk::text());
    used->addWidget(usedValue);
    column->addLayout(used);
    column->addWidget(new FileSettingsBar(&_bar, usageColor));
    DesktopText *percent = settingsText(QString::number(_bar * 100, 'f', 1) + u'%', 12, 600, ink);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(percent);
    // The used line and the percentage go in before the loop below adds the counts; the accessors
    // depend on that order.
    _texts << usedValue << percent;
    auto *tiles = new SettingsAdaptiveRow(360, 10);
    tiles->setObjectName(QStringLiteral("FileSettingsTiles"));
    // The order of these entries is the order of the tiles and of countTexts(): total, referenced,
    // unreferenced. The labels are UTF-8 bytes and are decoded as such below, unlike the plain
    // ASCII icon names.
    const struct {
        const char *icon;
        SettingsColor color;
        const char *label;
        int number;
    } stats[] = {
        {"file", [](const DesktopTheme &t) { return t.primary; }, "总文件数", u.totalFileCount},
        {"link", SettingsInk::fixed(QColor(0xFF4CAF50)), "已关联", u.referencedFileCount},
        {"unlink", SettingsInk::fixed(QColor(0xFFFF9800)), "未关联", u.unreferencedFileCount},
    };
    for (const auto &s : stats) {
        auto *tile = new SettingsTintBox(SettingsInk::muted(), 0, 0.2, 8);
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        tileColumn->setSpacing(4);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(settingsIcon(QString::fromLatin1(s.icon), 16, s.color));
        top->addWidget(settingsText(QString::fromUtf8(s.label), 12, 400, SettingsInk::muted()), 1);
        tileColumn->addLayout(top);
        DesktopText *number = settingsText(QString::number(s.number), 18, 700, SettingsInk::text());
        _texts << number;
        tileColumn->addWidget(number);
        tiles->addWidget(tile);
    }
    column->addWidget(tiles);
    box->addWidget(holder);
}

} // namespace zorv
