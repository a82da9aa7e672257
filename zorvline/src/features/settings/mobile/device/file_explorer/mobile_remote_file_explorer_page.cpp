#include "features/settings/mobile/device/file_explorer/mobile_remote_file_explorer_page.h"
#include "moc_mobile_remote_file_explorer_page.cpp"

#include "core/route/routes.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"
#include "zorv_ui/file_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

std::optional<QDateTime> mobileExplorerParse(const QString &text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    // A time with a zone designator is shown in UTC; a local one as it is given.
    if (t.timeSpec() != Qt::LocalTime)
        t = t.toUTC();
    return t;
}

// A thin bar with rounded ends.
class MobileExplorerBar : public QWidget {
public:
    explicit MobileExplorerBar(double value) : _value(value) { setFixedHeight(3); }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors colors = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(colors.primary, 15));
        p.drawRoundedRect(rect(), 1.5, 1.5);
        p.setBrush(colors.primary);
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(_value, 0.0, 1.0), height()), 1.5, 1.5);
    }

private:
    double _value;
};

} // namespace

// ---- list

MobileRemoteFileList::MobileRemoteFileList(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("MobileRemoteFileList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
}

void MobileRemoteFileList::setItems(QList<pilot::DirectoryItem> items) {
    _items = std::move(items);
    _subtitles = QList<QString>(_items.size());
    _haveSubtitle = QList<bool>(_items.size(), false);
    verticalScrollBar()->setValue(0);
    updateBar();
    viewport()->update();
}

void MobileRemoteFileList::updateBar() {
    const int total = int(_items.size()) * rowHeight;
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight);
}

void MobileRemoteFileList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateBar();
}

void MobileRemoteFileList::scrollContentsBy(int, int) { viewport()->update(); }

QRect MobileRemoteFileList::rowRect(int row) const {
    return QRect(0, row * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight);
}

QRect MobileRemoteFileList::trailingRect(int row) const {
    const QRect r = rowRect(row);
    return QRect(r.right() - 52, r.top() + 10, 44, 44);
}

int MobileRemoteFileList::rowAt(QPoint p) const {
    const int row = (p.y() + verticalScrollBar()->value()) / rowHeight;
    return p.y() >= 0 && row >= 0 && row < _items.size() ? row : -1;
}

QString MobileRemoteFileList::subtitle(int row) const {
    return row >= 0 && row < _items.size() ? MobileRemoteFileExplorerPage::itemSubtitle(_items[row]) : QString();
}

void MobileRemoteFileList::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors colors = MobileKitColors::of(this);
    const QFont nameFont = mobileKitFont(MobileTextStyle::bodyMedium, true);
    const QFont subFont = mobileKitFont(MobileTextStyle::caption, false);
    const QFontMetrics nameMetrics(nameFont), subMetrics(subFont);
    const int first = std::max(0, verticalScrollBar()->value() / rowHeight);
    const int last = std::min<int>(int(_items.size()) - 1, (verticalScrollBar()->value() + viewport()->height()) / rowHeight);
    const QColor amber(0xFF, 0xC1, 0x07), darkAmber(0xB2, 0x6A, 0x00);
    for (int row = first; row <= last; ++row) {
        const pilot::DirectoryItem &item = _items[row];
        const QRect r = rowRect(row);
        const QRectF box(r.left() + 14, r.top() + 12, 40, 40);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, item.isDirectory ? MobileKitColors::at(amber, 20) : MobileKitColors::at(colors.onSurface, 6));
        paintMobileIcon(p, box.adjusted(9, 9, -9, -9),
                        item.isDirectory ? QStringLiteral("folder") : RemoteFileExplorerView::_getFileIcon(item.name),
                        item.isDirectory ? darkAmber : colors.onSurfaceVariant);
        if (!_haveSubtitle[row]) {
            const_cast<MobileRemoteFileList *>(this)->_subtitles[row] = MobileRemoteFileExplorerPage::itemSubtitle(item);
            const_cast<MobileRemoteFileList *>(this)->_haveSubtitle[row] = true;
        }
        const QString &sub = _subtitles[row];
        const int textLeft = r.left() + 66;
        const int textWidth = std::max(0, r.width() - 66 - 60);
        p.setFont(nameFont);
        p.setPen(colors.onSurface);
        const int nameTop = sub.isEmpty() ? r.top() + (rowHeight - nameMetrics.height()) / 2 : r.top() + 12;
        p.drawText(QRect(textLeft, nameTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(item.name, Qt::ElideRight, textWidth));
        if (!sub.isEmpty()) {
            p.setFont(subFont);
            p.setPen(MobileKitColors::at(colors.onSurfaceVariant, 70));
            p.drawText(QRect(textLeft, r.top() + 34, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       subMetrics.elidedText(sub, Qt::ElideRight, textWidth));
        }
        const QRectF trailing = trailingRect(row);
        paintMobileIcon(p, trailing.adjusted(12, 12, -12, -12),
                        item.isDirectory ? QStringLiteral("chevron-right") : QStringLiteral("ellipsis-vertical"),
                        item.isDirectory ? MobileKitColors::at(colors.onSurfaceVariant, 50) : colors.onSurfaceVariant);
        p.setPen(MobileKitColors::at(colors.outlineVariant, 60));
        p.drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
}

void MobileRemoteFileList::mousePressEvent(QMouseEvent *event) {
    _pressAt = event->position().toPoint();
    _pressed = true;
    QAbstractScrollArea::mousePressEvent(event);
}

void MobileRemoteFileList::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    const bool tap = _pressed && (at - _pressAt).manhattanLength() < 12;
    _pressed = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (!tap)
        return;
    const int row = rowAt(at);
    if (row < 0)
        return;
    const pilot::DirectoryItem item = _items[row];
    if (item.isDirectory) {
        if (onEnter)
            onEnter(item);
    } else if (trailingRect(row).contains(at) && onMenu) {
        onMenu(item);
    }
}

// ---- page

std::function<std::optional<QString>(QWidget *, QString, QString)> &MobileRemoteFileExplorerPage::saveFileDialog() {
    static std::function<std::optional<QString>(QWidget *, QString, QString)> f =
        [](QWidget *context, QString title, QString name) -> std::optional<QString> {
        return ui::saveFileName(context ? context->window() : nullptr, title, name);
    };
    return f;
}

std::function<QString(QWidget *)> &MobileRemoteFileExplorerPage::openFileDialog() {
    static std::function<QString(QWidget *)> f = [](QWidget *context) {
        return ui::openFileName(context ? context->window() : nullptr);
    };
    return f;
}

std::function<QString()> &MobileRemoteFileExplorerPage::downloadFolder() {
    static std::function<QString()> f = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
    return f;
}

std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &MobileRemoteFileExplorerPage::sheetOpener() {
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> f =
        [](QWidget *context, QString title, QList<MobileActionSheetItem> items) {
            fireAndForget(showMobileActionSheet(context, std::move(title), std::move(items)));
        };
    return f;
}

QString MobileRemoteFileExplorerPage::shortDate(const QString &modified) {
    const std::optional<QDateTime> t = mobileExplorerParse(modified);
    if (!t)
        return QString();
    return QStringLiteral("%1/%2 ").arg(t->date().month()).arg(t->date().day()) + t->toString(QStringLiteral("HH:mm"));
}

QString MobileRemoteFileExplorerPage::longDate(const QString &modified) {
    const std::optional<QDateTime> t = mobileExplorerParse(modified);
    return t ? t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : modified;
}

QString MobileRemoteFileExplorerPage::itemSubtitle(const pilot::DirectoryItem &item) {
    QStringList parts;
    if (!item.isDirectory && item.size)
        parts << RemoteFileExplorerView::sizeText(*item.size);
    if (item.modified)
        if (const QString d = shortDate(*item.modified); !d.isEmpty())
            parts << d;
    return parts.join(QStringLiteral("  ·  "));
}

MobileRemoteFileExplorerPage::MobileRemoteFileExplorerPage(RemoteFileExplorerController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileRemoteFileExplorerPage"));
    QPointer<MobileRemoteFileExplorerPage> self(this);
    const MobileKitColors colors = MobileKitColors::of(nullptr);

    // Title bar: back, device name over the path, the action menu.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("MobileExplorerBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 4, 4);
    barRow->setSpacing(4);
    DesktopButton *back = settingsIconButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    });
    back->setFixedSize(44, 44);
    barRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _title = new MobileKitText(controller->deviceName, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    _path = new MobileKitText(controller->currentPath, MobileTextStyle::caption, false, MobileKitText::Role::custom, 1);
    _path->setTextFont(richtext::fixedPitchFont(11));
    _path->setColor(MobileKitColors::at(colors.onSurface, 50));
    titles->addWidget(_title);
    titles->addWidget(_path);
    barRow->addLayout(titles, 1);
    DesktopButton *menu = settingsIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("操作"), [self] {
        if (self)
            sheetOpener()(self, QStringLiteral("操作"), self->menuItems());
    });
    menu->setObjectName(QStringLiteral("MobileExplorerMenu"));
    menu->setFixedSize(44, 44);
    _menu = menu;
    barRow->addWidget(menu);

    _progress = new QWidget;
    _progress->setObjectName(QStringLiteral("MobileExplorerProgress"));
    _progress->setAutoFillBackground(true);
    QPalette pal = _progress->palette();
    pal.setColor(QPalette::Window, MobileKitColors::at(colors.primary, 15));
    _progress->setPalette(pal);
    _progressColumn = new QVBoxLayout(_progress);
    _progressColumn->setContentsMargins(14, 8, 14, 8);
    _progressColumn->setSpacing(6);
    _progress->hide();

    _crumbs = new QWidget;
    _crumbRow = new QHBoxLayout(_crumbs);
    _crumbRow->setContentsMargins(6, 2, 6, 2);
    _crumbRow->setSpacing(2);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colors.outlineVariant);
    divider->setPalette(line);

    _message = new QWidget;
    _messageColumn = new QVBoxLayout(_message);
    _messageColumn->setContentsMargins(24, 24, 24, 24);
    _list = new MobileRemoteFileList;
    _touch = new MobileTouchScroll(_list);
    _list->onEnter = [self](const pilot::DirectoryItem &item) {
        if (self && self->explorerController())
            fireAndForget(self->explorerController()->enterDirectory(item));
    };
    _list->onMenu = [self](const pilot::DirectoryItem &item) {
        if (self)
            sheetOpener()(self, item.name, self->fileMenuItems(item));
    };
    QPointer<MobileRemoteFileList> list(_list);
    new MobileLongPress(_list->viewport(), {.onLongPress =
                                                [self, list](QPoint windowPosition) {
                                                    if (!self || !list)
                                                        return;
                                                    const int row =
                                                        list->rowAt(list->viewport()->mapFrom(list->window(), windowPosition));
                                                    if (row >= 0 && !list->items()[row].isDirectory)
                                                        list->onMenu(list->items()[row]);
                                                },
                                            .onTap = {}});

    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(_progress);
    column->addWidget(_crumbs);
    column->addWidget(divider);
    column->addWidget(_message, 1);
    column->addWidget(_list, 1);
    BackgroundContainer::Settings background;
    background.child = frame;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new BackgroundContainer(background));
}

QWidget *MobileRemoteFileExplorerPage::buildRoute(QWidget *, const RouteState &state) {
    const QString id = state.arguments.value(QStringLiteral("deviceId")).toString();
    const QString name = state.arguments.value(QStringLiteral("deviceName"), QStringLiteral("设备")).toString();
    auto *controller = new RemoteFileExplorerController(name, id);
    auto *page = new MobileRemoteFileExplorerPage(controller);
    controller->setParent(page);
    return page;
}

RemoteFileExplorerController *MobileRemoteFileExplorerPage::explorerController() const {
    return qobject_cast<RemoteFileExplorerController *>(controller());
}

QString MobileRemoteFileExplorerPage::titleShown() const { return _title->text(); }
QString MobileRemoteFileExplorerPage::pathShown() const { return _path->text(); }

QStringList MobileRemoteFileExplorerPage::segments() const {
    QStringList out;
    for (QWidget *s : _segments)
        out << s->property("segment").toString();
    return out;
}

QWidget *MobileRemoteFileExplorerPage::segment(int index) const { return _segments.value(index); }

QWidget *MobileRemoteFileExplorerPage::retryButton() const { return _message->findChild<QWidget *>(QStringLiteral("重试")); }

QString MobileRemoteFileExplorerPage::errorShown() const {
    auto *t = _message->findChild<MobileKitText *>(QStringLiteral("MobileExplorerError"));
    return t ? t->text() : QString();
}

QStringList MobileRemoteFileExplorerPage::progressShown() const {
    QStringList out;
    for (MobileKitText *t : _progress->findChildren<MobileKitText *>(QStringLiteral("MobileExplorerProgressText")))
        out << t->text();
    return out;
}

void MobileRemoteFileExplorerPage::toast(const QString &text) const { SettingsToast::show(const_cast<MobileRemoteFileExplorerPage *>(this), text); }

QList<MobileActionSheetItem> MobileRemoteFileExplorerPage::menuItems() {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    RemoteFileExplorerController *c = explorerController();
    const bool uploading = c && c->uploadingFileName.has_value();
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem refresh;
    refresh.icon = QStringLiteral("refresh-cw");
    refresh.label = QStringLiteral("刷新");
    refresh.onTap = [self] {
        if (self && self->explorerController())
            fireAndForget(self->explorerController()->refresh());
    };
    items << refresh;
    MobileActionSheetItem folder;
    folder.icon = QStringLiteral("folder-plus");
    folder.label = QStringLiteral("新建文件夹");
    folder.onTap = [self] {
        if (self)
            fireAndForget(self->_showCreateFolderDialog());
    };
    items << folder;
    MobileActionSheetItem upload;
    upload.icon = QStringLiteral("upload");
    upload.label = uploading ? QStringLiteral("上传中...") : QStringLiteral("上传文件");
    upload.enabled = !uploading;
    upload.onTap = [self] {
        if (self)
            fireAndForget(self->_handleUpload());
    };
    items << upload;
    return items;
}

QList<MobileActionSheetItem> MobileRemoteFileExplorerPage::fileMenuItems(const pilot::DirectoryItem &item) {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem info;
    info.icon = QStringLiteral("info");
    info.label = QStringLiteral("查看信息");
    QStringList facts;
    if (item.size)
        facts << RemoteFileExplorerView::sizeText(*item.size);
    if (item.modified)
        facts << longDate(*item.modified);
    if (!facts.isEmpty())
        info.subtitle = facts.join(QStringLiteral("  ·  "));
    info.onTap = [self, item] {
        if (self)
            fireAndForget(self->_showFileInfoDialog(item));
    };
    items << info;
    MobileActionSheetItem preview;
    preview.icon = QStringLiteral("eye");
    preview.label = QStringLiteral("预览文件");
    preview.onTap = [self, item] {
        if (self)
            fireAndForget(self->_handlePreview(item));
    };
    items << preview;
    MobileActionSheetItem save;
    save.icon = QStringLiteral("save");
    save.label = QStringLiteral("保存到手机");
    save.onTap = [self, item] {
        if (self)
            fireAndForget(self->_handleDownload(item));
    };
    items << save;
    return items;
}

QCoro::Task<> MobileRemoteFileExplorerPage::_showCreateFolderDialog() {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    MobileDialog::Validator validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("请输入文件夹名称");
        return std::nullopt;
    };
    const std::optional<QString> name =
        co_await MobileDialog::showTextInput(this, QStringLiteral("输入文件夹名称"), QStringLiteral("新建文件夹"), validator);
    if (!name || !self || !self->explorerController())
        co_return;
    fireAndForget([](QPointer<RemoteFileExplorerController> c, QString folder) -> QCoro::Task<> {
        if (c)
            co_await c->createRemoteDirectory(folder);
    }(self->explorerController(), name->trimmed()));
}

QCoro::Task<> MobileRemoteFileExplorerPage::_handleUpload() {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    RemoteFileExplorerController *c = explorerController();
    if (!c || c->uploadingFileName)
        co_return;
    const QString path = openFileDialog()(this);
    if (path.isEmpty() || !self)
        co_return;
    QPointer<RemoteFileExplorerController> controller(c);
    if (controller->uploadingFileName)
        co_return;
    co_await controller->uploadFile(path, QFileInfo(path).fileName());
}

QCoro::Task<> MobileRemoteFileExplorerPage::_handlePreview(pilot::DirectoryItem item) {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    QPointer<RemoteFileExplorerController> c(explorerController());
    if (!c)
        co_return;
    const std::optional<QString> text = co_await c->previewFile(item);
    if (!self)
        co_return;
    if (!text) {
        toast(QStringLiteral("无法预览: ") + item.name);
        co_return;
    }
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("MobileExplorerPreviewText"));
    edit->setReadOnly(true);
    edit->setPlainText(*text);
    QFont mono = richtext::fixedPitchFont();
    mono.setPointSize(12);
    edit->setFont(mono);
    const int height = int(std::max(200.0, window()->height() * 0.85 - 140));
    edit->setFixedHeight(height);
    edit->setMinimumWidth(std::max(200, window()->width() - 80));
    DesktopButton *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, {});
    auto *card = new MobileAlertCard(item.name, edit, {close});
    card->setObjectName(QStringLiteral("MobileExplorerPreview"));
    QPointer<QWidget> guard(card);
    close->setOnPressed([guard] {
        if (guard)
            closeDesktopDialog(guard, QVariant());
    });
    co_await MobileDialog::showCard(this, card);
}

QCoro::Task<> MobileRemoteFileExplorerPage::_showFileInfoDialog(pilot::DirectoryItem item) {
    RemoteFileExplorerController *c = explorerController();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto addRow = [&](const QString &icon, const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(mobileAdaptiveIcon(icon, MobileKitColors::of(nullptr).onSurfaceVariant, 18));
        row->addWidget(new MobileKitText(label, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
        auto *v = new MobileKitText(value, MobileTextStyle::bodySmall, true, MobileKitText::Role::onSurface, 1);
        v->setAlignment(Qt::AlignRight);
        v->setObjectName(QStringLiteral("MobileExplorerInfo_") + label);
        row->addWidget(v, 1);
        column->addLayout(row);
    };
    addRow(QStringLiteral("file"), QStringLiteral("文件名"), item.name);
    if (item.size)
        addRow(QStringLiteral("hard-drive"), QStringLiteral("大小"), RemoteFileExplorerView::sizeText(*item.size));
    if (item.modified)
        addRow(QStringLiteral("clock"), QStringLiteral("修改时间"), longDate(*item.modified));
    addRow(QStringLiteral("folder"), QStringLiteral("路径"), item.path.isEmpty() && c ? c->childPath(item.name) : item.path);
    addRow(QStringLiteral("tag"), QStringLiteral("类型"), item.isDirectory ? QStringLiteral("文件夹") : QStringLiteral("文件"));
    DesktopButton *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, {});
    auto *card = new MobileAlertCard(QStringLiteral("文件信息"), content, {close});
    card->setObjectName(QStringLiteral("MobileExplorerInfo"));
    QPointer<QWidget> guard(card);
    close->setOnPressed([guard] {
        if (guard)
            closeDesktopDialog(guard, QVariant());
    });
    co_await MobileDialog::showCard(this, card);
}

QCoro::Task<> MobileRemoteFileExplorerPage::_handleDownload(pilot::DirectoryItem item) {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    QPointer<RemoteFileExplorerController> c(explorerController());
    if (!c)
        co_return;
    // A fresh folder only this user can read; the peer's name gives only a plain base name.
    auto temp = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zorvline-download-XXXXXX"));
    if (!temp->isValid()) {
        toast(QStringLiteral("下载失败: ") + temp->errorString());
        co_return;
    }
    QFile::setPermissions(temp->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = RemoteFileExplorerController::suggestedSaveName(item.name);
    const QString local = QDir(temp->path()).filePath(name);
    co_await c->downloadFile(item, local);
    if (self)
        co_await self->_saveToLocal(local, name);
    // The temporary copy goes with its folder.
}

QCoro::Task<std::optional<QString>> MobileRemoteFileExplorerPage::_saveToLocal(QString sourcePath, QString fileName) {
    QPointer<MobileRemoteFileExplorerPage> self(this);
    if (!QFileInfo::exists(sourcePath)) {
        toast(QStringLiteral("源文件不存在"));
        co_return std::nullopt;
    }
    std::optional<QString> target;
    try {
        target = saveFileDialog()(this, QStringLiteral("保存文件"), fileName);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[FileExplorer] saveFile 失败，尝试备选方案: ") + QString::fromUtf8(e.what()));
        target = std::nullopt;
    }
    if (!target) {
        // No dialog could be shown: the download folder.
        const std::optional<QString> saved = _saveToDownloadsFallback(sourcePath, fileName);
        if (self) {
            if (saved)
                toast(QStringLiteral("文件已保存到: ") + *saved);
            else
                toast(QStringLiteral("保存失败: ") + QStringLiteral("无法写入下载文件夹"));
        }
        co_return saved;
    }
    if (target->isEmpty())
        co_return std::nullopt; // cancelled: nothing is saved
    if (QFileInfo::exists(*target) && !QFile::remove(*target)) {
        if (self)
            toast(QStringLiteral("保存失败: ") + QStringLiteral("无法覆盖 ") + *target);
        co_return std::nullopt;
    }
    if (!QFile::copy(sourcePath, *target)) {
        if (self)
            toast(QStringLiteral("保存失败: ") + QStringLiteral("无法写入 ") + *target);
        co_return std::nullopt;
    }
    if (self)
        toast(QStringLiteral("文件已保存到: ") + *target);
    co_return target;
}

std::optional<QString> MobileRemoteFileExplorerPage::_saveToDownloadsFallback(const QString &sourcePath, const QString &fileName) {
    if (!QFileInfo::exists(sourcePath))
        return std::nullopt;
    const QString folder = downloadFolder()();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    const QString name = RemoteFileExplorerController::suggestedSaveName(fileName);
    QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target)) {
        const QFileInfo info(name);
        const QString suffix = info.suffix();
        const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
        target = QDir(folder).filePath(base + u'_' + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                       (suffix.isEmpty() ? QString() : u'.' + suffix));
    }
    if (!QFile::copy(sourcePath, target))
        return std::nullopt;
    return target;
}

void MobileRemoteFileExplorerPage::buildBreadcrumb() {
    RemoteFileExplorerController *c = explorerController();
    QPointer<MobileRemoteFileExplorerPage> self(this);
    mobileSpaceClearLayout(_crumbRow);
    _segments.clear();
    _back = nullptr;
    DesktopButton *home = settingsIconButton(QStringLiteral("house"), QStringLiteral("根目录"), [self] {
        if (self && self->explorerController())
            fireAndForget(self->explorerController()->goRoot());
    });
    home->setObjectName(QStringLiteral("MobileExplorerHome"));
    home->setFixedSize(40, 40);
    _home = home;
    _crumbRow->addWidget(home);
    if (!c->pathHistory.isEmpty()) {
        DesktopButton *back = settingsIconButton(QStringLiteral("arrow-left"), QStringLiteral("返回上级"), [self] {
            if (self && self->explorerController())
                fireAndForget(self->explorerController()->goBack());
        });
        back->setObjectName(QStringLiteral("MobileExplorerBack"));
        back->setFixedSize(40, 40);
        _back = back;
        _crumbRow->addWidget(back);
        _crumbRow->addSpacing(4);
    }
    auto *segmentsRow = new QWidget;
    auto *row = new QHBoxLayout(segmentsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const QStringList parts = c->currentPath.split(u'/', Qt::SkipEmptyParts);
    const MobileKitColors colors = MobileKitColors::of(this);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            row->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 14));
        const bool last = i == parts.size() - 1;
        const QString path = u'/' + parts.mid(0, i + 1).join(u'/');
        QWidget *segment = nullptr;
        if (last) {
            segment = new MobileKitText(parts[i], MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurface, 1);
        } else {
            DesktopButton *b = settingsButton({.kind = SettingsButtonKind::text, .label = parts[i], .compact = true}, [self, path] {
                if (self && self->explorerController())
                    fireAndForget(self->explorerController()->listDirectory(path));
            });
            segment = b;
        }
        segment->setProperty("segment", parts[i]);
        segment->setProperty("segmentPath", path);
        segment->setProperty("tappable", !last);
        _segments << segment;
        row->addWidget(segment);
    }
    row->addStretch(1);
    auto *scroll = mobileSpaceScrollArea(segmentsRow);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(44);
    _crumbRow->addWidget(scroll, 1);
}

void MobileRemoteFileExplorerPage::buildProgress() {
    RemoteFileExplorerController *c = explorerController();
    mobileSpaceClearLayout(_progressColumn);
    auto add = [&](const QString &icon, const QString &label, const QString &name, double value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(mobileAdaptiveIcon(icon, MobileKitColors::of(this).primary, 16));
        const QString percent = QString::number(std::lround(value * 100)) + u'%';
        auto *text = new MobileKitText(label + name, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurface, 1);
        text->setObjectName(QStringLiteral("MobileExplorerProgressText"));
        text->setProperty("percent", percent);
        row->addWidget(text, 1);
        row->addWidget(new MobileKitText(percent, MobileTextStyle::bodySmall, true, MobileKitText::Role::primary, 1));
        _progressColumn->addLayout(row);
        _progressColumn->addWidget(new MobileExplorerBar(value));
    };
    if (c->downloadingFileName)
        add(QStringLiteral("download"), QStringLiteral("下载: "), *c->downloadingFileName, c->downloadProgress);
    if (c->uploadingFileName)
        add(QStringLiteral("upload"), QStringLiteral("上传: "), *c->uploadingFileName, c->uploadProgress);
    _progress->setVisible(c->downloadingFileName || c->uploadingFileName);
}

void MobileRemoteFileExplorerPage::build() {
    RemoteFileExplorerController *c = explorerController();
    if (!c)
        return;
    _title->setText(c->deviceName);
    _path->setText(c->currentPath);
    buildProgress();
    const QString crumbKey = c->currentPath + u'|' + QString::number(c->pathHistory.size());
    if (crumbKey != _shownPath || _segments.isEmpty() != c->currentPath.split(u'/', Qt::SkipEmptyParts).isEmpty() || !_home) {
        _shownPath = crumbKey;
        buildBreadcrumb();
    }
    QString state;
    if (c->isLoading)
        state = QStringLiteral("loading");
    else if (c->errorMessage)
        state = QStringLiteral("error");
    else if (c->items.isEmpty())
        state = QStringLiteral("empty");
    else
        state = QStringLiteral("list");
    if (state == u"list" && c->listingVersion != _shownVersion) {
        _list->setItems(c->items);
        _shownVersion = c->listingVersion;
    }
    if (state != _state || state == u"error") {
        mobileSpaceClearLayout(_messageColumn);
        QPointer<MobileRemoteFileExplorerPage> self(this);
        const MobileKitColors colors = MobileKitColors::of(this);
        _messageColumn->addStretch(1);
        if (state == u"loading") {
            auto *t = new MobileKitText(QStringLiteral("加载中..."), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
            t->setAlignment(Qt::AlignHCenter);
            _messageColumn->addWidget(t);
        } else if (state == u"empty") {
            _messageColumn->addWidget(mobileAdaptiveIcon(QStringLiteral("folder-open"), QColor(0x9E, 0x9E, 0x9E), 40), 0, Qt::AlignHCenter);
            auto *t = new MobileKitText(QStringLiteral("空目录"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 1);
            t->setObjectName(QStringLiteral("MobileExplorerEmpty"));
            t->setAlignment(Qt::AlignHCenter);
            _messageColumn->addWidget(t);
        } else if (state == u"error") {
            _messageColumn->addWidget(mobileAdaptiveIcon(QStringLiteral("circle-alert"), QColor(0x9E, 0x9E, 0x9E), 40), 0, Qt::AlignHCenter);
            auto *t = new MobileKitText(c->errorMessage.value_or(QStringLiteral("未知错误")), MobileTextStyle::bodyMedium, false,
                                        MobileKitText::Role::error, 0);
            t->setObjectName(QStringLiteral("MobileExplorerError"));
            t->setAlignment(Qt::AlignHCenter);
            _messageColumn->addWidget(t);
            DesktopButton *retry = settingsButton(
                {.kind = SettingsButtonKind::filled, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("重试")}, [self] {
                    if (self && self->explorerController())
                        fireAndForget(self->explorerController()->refresh());
                });
            retry->setObjectName(QStringLiteral("重试"));
            _messageColumn->addWidget(retry, 0, Qt::AlignHCenter);
        }
        Q_UNUSED(colors);
        _messageColumn->addStretch(2);
        _state = state;
    }
    _message->setVisible(state != u"list");
    _list->setVisible(state == u"list");
}

} // namespace zorv
