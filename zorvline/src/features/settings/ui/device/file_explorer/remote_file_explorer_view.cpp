#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "moc_remote_file_explorer_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"
#include "zorv_ui/file_dialogs.h"

#include <QAbstractScrollArea>
#include <QBitArray>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

constexpr int kExplorerRowHeight = 52;
constexpr int kExplorerRowGap = 4;

QFont explorerMono(int px) {
    return richtext::fixedPitchFont(px);
}

// The listing: one painted row per entry, so that thousands of entries lay out at once.
// A click on a folder enters it, the download button of a file downloads it, a long press
// on a file previews it.
class RemoteFileList : public QAbstractScrollArea {
public:
    std::function<void(int)> onEnter, onDownload, onPreview;

    explicit RemoteFileList(QList<pilot::DirectoryItem> items) : _items(std::move(items)) {
        setObjectName(QStringLiteral("RemoteFileList"));
        setFrameShape(QFrame::NoFrame);
        makeTransparentScrollArea(this);
        makeThinScrollBars(this);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setMouseTracking(true);
        _press.setSingleShot(true);
        _press.setInterval(500);
        QObject::connect(&_press, &QTimer::timeout, viewport(), [this] {
            const int row = _pressedRow;
            _pressedRow = -1;
            if (row >= 0 && row < _items.size() && !_items[row].isDirectory && onPreview)
                onPreview(row);
        });
        _subtitles.resize(_items.size());
        _icons.resize(_items.size());
        _haveText.fill(false, _items.size());
    }
    const QList<pilot::DirectoryItem> &items() const { return _items; }
    QRect rowRect(int row) const {
        return QRect(0, row * (kExplorerRowHeight + kExplorerRowGap) - verticalScrollBar()->value(), viewport()->width(),
                     kExplorerRowHeight);
    }
    QRect downloadRect(int row) const {
        const QRect r = rowRect(row);
        return QRect(r.right() - 40, r.top() + (r.height() - 28) / 2, 28, 28);
    }
    QString subtitleOf(int row) const {
        ensureTexts(row);
        return _subtitles[row];
    }
    QString iconOf(int row) const {
        ensureTexts(row);
        return _icons[row];
    }
    int rowAt(const QPoint &p) const {
        const int y = p.y() + verticalScrollBar()->value();
        const int row = y / (kExplorerRowHeight + kExplorerRowGap);
        if (row < 0 || row >= _items.size() || y % (kExplorerRowHeight + kExplorerRowGap) >= kExplorerRowHeight)
            return -1;
        return row;
    }
    QSize sizeHint() const override { return QSize(600, 400); }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QAbstractScrollArea::resizeEvent(e);
        updateRange();
    }
    void showEvent(QShowEvent *e) override {
        QAbstractScrollArea::showEvent(e);
        updateRange();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const int stride = kExplorerRowHeight + kExplorerRowGap;
        const int first = std::max(0, verticalScrollBar()->value() / stride);
        const int last = std::min<int>(int(_items.size()) - 1, (verticalScrollBar()->value() + viewport()->height()) / stride);
        QFont titleFont = font();
        titleFont.setPixelSize(scaledTextPixels(13));
        titleFont.setWeight(QFont::Medium);
        QFont subFont = font();
        subFont.setPixelSize(scaledTextPixels(11));
        const QColor accent = DesktopLayoutTokens::primaryColor(t);
        const QColor muted = DesktopLayoutTokens::mutedColor(t);
        for (int row = first; row <= last; ++row) {
            const pilot::DirectoryItem &item = _items[row];
            const QRect r = rowRect(row);
            if (row == _hoverRow) {
                p.setPen(Qt::NoPen);
                p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(t));
                p.drawRoundedRect(QRectF(r), 8, 8);
            }
            const QRectF tile(r.left() + 10, r.top() + (r.height() - 32) / 2.0, 32, 32);
            QColor tint = item.isDirectory ? accent : DesktopLayoutTokens::line(t, 0.08);
            if (item.isDirectory)
                tint.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(tile, 8, 8);
            LucideIconRenderer::paint(p, tile.adjusted(7, 7, -7, -7),
                                      {.name = iconOf(row), .size = 18, .color = item.isDirectory ? accent : muted,
                                       .devicePixelRatio = devicePixelRatioF()});
            const int textLeft = int(tile.right()) + 12;
            const int textRight = r.right() - 52;
            const QString sub = subtitleOf(row);
            p.setFont(titleFont);
            p.setPen(DesktopLayoutTokens::textColor(t));
            const QFontMetrics tm(titleFont);
            const QRect titleBox(textLeft, sub.isEmpty() ? r.top() : r.top() + 8, textRight - textLeft,
                                 sub.isEmpty() ? r.height() : tm.height());
            p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(item.name, Qt::ElideRight, titleBox.width()));
            if (!sub.isEmpty()) {
                p.setFont(subFont);
                p.setPen(muted);
                const QFontMetrics sm(subFont);
                p.drawText(QRect(textLeft, titleBox.bottom() + 3, textRight - textLeft, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           sm.elidedText(sub, Qt::ElideRight, textRight - textLeft));
            }
            const QRect end = downloadRect(row);
            LucideIconRenderer::paint(p, QRectF(end).adjusted(5, 5, -5, -5),
                                      {.name = item.isDirectory ? QStringLiteral("chevron-right") : QStringLiteral("download"),
                                       .size = 18, .color = item.isDirectory ? DesktopLayoutTokens::faintColor(t) : accent,
                                       .devicePixelRatio = devicePixelRatioF()});
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        _pressedRow = rowAt(e->position().toPoint());
        if (_pressedRow >= 0 && !_items[_pressedRow].isDirectory && !downloadRect(_pressedRow).contains(e->position().toPoint()))
            _press.start();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const int row = _pressedRow;
        _pressedRow = -1;
        _press.stop();
        if (e->button() != Qt::LeftButton || row < 0 || row != rowAt(e->position().toPoint()))
            return;
        if (_items[row].isDirectory) {
            if (onEnter)
                onEnter(row);
        } else if (downloadRect(row).contains(e->position().toPoint()) && onDownload) {
            onDownload(row);
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const int row = rowAt(e->position().toPoint());
        if (row != _hoverRow) {
            _hoverRow = row;
            viewport()->update();
        }
        const bool onButton = row >= 0 && (_items[row].isDirectory || downloadRect(row).contains(e->position().toPoint()));
        viewport()->setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->setToolTip(row >= 0 && !_items[row].isDirectory && downloadRect(row).contains(e->position().toPoint())
                                   ? QStringLiteral("下载")
                                   : QString());
    }
    void leaveEvent(QEvent *) override {
        _hoverRow = -1;
        viewport()->update();
    }

private:
    void updateRange() {
        const int total = int(_items.size()) * (kExplorerRowHeight + kExplorerRowGap);
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(kExplorerRowHeight);
    }
    // Worked out for the rows that are drawn, once each.
    void ensureTexts(int row) const {
        if (_haveText[row])
            return;
        _subtitles[row] = RemoteFileExplorerView::_buildItemSubtitle(_items[row]);
        _icons[row] = _items[row].isDirectory ? QStringLiteral("folder") : RemoteFileExplorerView::_getFileIcon(_items[row].name);
        _haveText[row] = true;
    }

    QList<pilot::DirectoryItem> _items;
    mutable QStringList _subtitles;
    mutable QStringList _icons;
    mutable QBitArray _haveText;
    QTimer _press;
    int _pressedRow = -1;
    int _hoverRow = -1;
};

// The current path, cut with an ellipsis in the middle when the box is too narrow.
class RemotePathLabel : public QLabel {
public:
    RemotePathLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(DesktopLayoutTokens::textColor(currentDesktopTheme()));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// A dialog of a read-only monospace text: the icon and the title, the text and "关闭".
QWidget *explorerTextDialog(const QString &icon, SettingsColor iconColor, const QString &title, const QString &text,
                            const QString &name, double width, const std::function<void(QPlainTextEdit *)> &shape) {
    auto *head = new QWidget;
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(settingsIcon(icon, 18, std::move(iconColor)));
    h->addWidget(settingsText(title, 15, 600, SettingsInk::text()), 1);
    auto *edit = new QPlainTextEdit(text);
    edit->setObjectName(name + QStringLiteral("Text"));
    edit->setReadOnly(true);
    edit->setFont(explorerMono(12));
    shape(edit);
    QPointer<QWidget> inside(edit);
    auto *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, [inside] {
        if (inside)
            closeDesktopDialog(inside);
    });
    DesktopDialogFrameSettings f;
    f.titleView = head;
    f.content = edit;
    f.actions = {close};
    f.width = width;
    auto *frame = new DesktopDialogFrame(f);
    frame->setObjectName(name + QStringLiteral("Dialog"));
    return frame;
}

// The explorer dialog's card: the dialog background with rounded corners.
class RemoteExplorerCard : public SettingsPainted {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::line(t, 0.1), 1));
        p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

std::function<QString(QWidget *, QString, QString)> &RemoteFileExplorerView::saveFileDialog() {
    static std::function<QString(QWidget *, QString, QString)> f = [](QWidget *context, QString title, QString name) {
        return ui::saveFileName(context, title, name);
    };
    return f;
}

std::function<QString(QWidget *)> &RemoteFileExplorerView::openFileDialog() {
    static std::function<QString(QWidget *)> f = [](QWidget *context) { return ui::openFileName(context); };
    return f;
}

QString RemoteFileExplorerView::_getFileIcon(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("file");
    const QString ext = name.mid(dot + 1).toLower();
    static const QList<QPair<QString, QStringList>> table{
        {QStringLiteral("code"), {"dart", "js", "ts", "py", "java", "go", "rs", "cpp", "c", "h"}},
        {QStringLiteral("settings"), {"yaml", "yml", "json", "xml", "toml", "ini", "conf", "cfg"}},
        {QStringLiteral("file-text"), {"md", "txt", "log", "csv", "pdf"}},
        {QStringLiteral("image"), {"png", "jpg", "jpeg", "gif", "svg", "ico", "webp"}},
        {QStringLiteral("file-archive"), {"zip", "tar", "gz", "rar", "7z"}},
        {QStringLiteral("file-audio"), {"mp3", "wav", "flac", "aac"}},
        {QStringLiteral("file-video"), {"mp4", "avi", "mkv", "mov"}},
        {QStringLiteral("smartphone"), {"exe", "msi", "dmg", "deb", "apk"}},
    };
    for (const auto &[icon, extensions] : table)
        if (extensions.contains(ext))
            return icon;
    return QStringLiteral("file");
}

QString RemoteFileExplorerView::sizeText(std::int64_t bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824, 'f', 1) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

QString RemoteFileExplorerView::_buildItemSubtitle(const pilot::DirectoryItem &item) {
    QStringList parts;
    if (!item.isDirectory && item.size)
        parts << sizeText(*item.size);
    if (item.modified) {
        // The clock time as the text gives it: no conversion to local time.
        QDateTime at = QDateTime::fromString(*item.modified, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(*item.modified, Qt::ISODate);
        if (at.isValid()) {
            const QDate d = at.date();
            const QTime t = at.time();
            parts << QString::number(d.year()) + QStringLiteral("-") + QStringLiteral("%1").arg(d.month(), 2, 10, QChar(u'0')) +
                         QStringLiteral("-") + QStringLiteral("%1").arg(d.day(), 2, 10, QChar(u'0')) + QStringLiteral(" ") +
                         QStringLiteral("%1").arg(t.hour(), 2, 10, QChar(u'0')) + QStringLiteral(":") +
                         QStringLiteral("%1").arg(t.minute(), 2, 10, QChar(u'0'));
        }
    }
    return parts.join(QStringLiteral("  ·  "));
}

RemoteFileExplorerView::RemoteFileExplorerView(RemoteFileExplorerController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("RemoteFileExplorerView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(18, 16, 18, 18);
    box->setSpacing(12);
}

RemoteFileExplorerController *RemoteFileExplorerView::explorerController() const {
    return static_cast<RemoteFileExplorerController *>(controller());
}

void RemoteFileExplorerView::buildOnce() {
    RemoteFileExplorerController *c = explorerController();
    QPointer<RemoteFileExplorerController> guard(c);
    QPointer<RemoteFileExplorerView> self(this);
    auto *box = static_cast<QVBoxLayout *>(layout());
    _chips = new QWidget;
    auto *chips = new QHBoxLayout(_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    box->addWidget(new SettingsSectionTitle(c->deviceName + QStringLiteral(" - 文件管理"), QStringLiteral("浏览远程目录，上传或下载文件。"),
                                            QStringLiteral("folder-open"), _chips));

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto run = [guard](std::function<QCoro::Task<>(RemoteFileExplorerController *)> f) {
        return [guard, f] {
            if (guard)
                fireAndForget(f(guard.data()));
        };
    };
    _back = settingsIconButton(QStringLiteral("arrow-left"), QStringLiteral("后退"), run([](auto *x) { return x->goBack(); }));
    row->addWidget(_back);
    row->addWidget(settingsIconButton(QStringLiteral("folder-open"), QStringLiteral("根目录"), run([](auto *x) { return x->goRoot(); })));
    _path = new RemotePathLabel;
    _path->setObjectName(QStringLiteral("RemoteFilePath"));
    _path->setFont(explorerMono(12));
    _path->setTextFormat(Qt::PlainText);
    _path->setMinimumWidth(40);
    auto *pathBox = new SettingsTintBox(SettingsInk::muted(), 0.06, 0.12, 6);
    auto *pathLine = new QHBoxLayout(pathBox);
    pathLine->setContentsMargins(10, 5, 10, 5);
    pathLine->addWidget(_path);
    row->addWidget(pathBox, 1);
    row->addWidget(settingsIconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), run([](auto *x) { return x->refresh(); })));
    _upload = settingsIconButton(QStringLiteral("upload"), QStringLiteral("上传文件"), [self] {
        if (self)
            fireAndForget(self->_handleUpload());
    });
    row->addWidget(_upload);
    SettingsPanel::Settings toolbar;
    toolbar.child = bar;
    toolbar.inset = QMarginsF(8, 6, 8, 6);
    box->addWidget(new SettingsPanel(toolbar));

    _body = new QWidget;
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    SettingsPanel::Settings panel;
    panel.child = _body;
    panel.inset = QMarginsF(6, 6, 6, 6);
    box->addWidget(new SettingsPanel(panel), 1);
}

QWidget *RemoteFileExplorerView::_buildProgressChip(const QString &icon, const QString &text) {
    auto *chip = new SettingsTintBox(SettingsInk::primary(), 0.1, 0.3, 10);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(settingsIcon(icon, 13, SettingsInk::primary()));
    auto *label = settingsText(text, 11, 600, SettingsInk::primary());
    label->setObjectName(QStringLiteral("RemoteFileChip"));
    row->addWidget(label);
    return chip;
}

QWidget *RemoteFileExplorerView::_buildErrorView(const QString &message) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("RemoteFileError"));
    auto *v = new QVBoxLayout(view);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(settingsIcon(QStringLiteral("triangle-alert"), 44, SettingsInk::error()), 0, Qt::AlignHCenter);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("RemoteFileErrorText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setStyleSheet(scaledTextCss(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(SettingsInk::error()(currentDesktopTheme()).name())));
    v->addWidget(text);
    QPointer<RemoteFileExplorerController> guard(explorerController());
    auto *retry = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("重试")},
                                 [guard] {
                                     if (guard)
                                         fireAndForget(guard->refresh());
                                 });
    retry->setObjectName(QStringLiteral("RemoteFileRetry"));
    v->addWidget(retry, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return view;
}

QWidget *RemoteFileExplorerView::_buildFileList() {
    RemoteFileExplorerController *c = explorerController();
    if (c->items.isEmpty()) {
        DesktopEmptyState::Settings s;
        s.icon = QStringLiteral("folder-open");
        s.title = QStringLiteral("空目录");
        auto *empty = new DesktopEmptyState(s);
        empty->setObjectName(QStringLiteral("RemoteFileEmpty"));
        return empty;
    }
    auto *list = new RemoteFileList(c->items);
    QPointer<RemoteFileExplorerView> self(this);
    QPointer<RemoteFileList> guardList(list);
    auto itemAt = [guardList](int row) { return guardList->items().at(row); };
    list->onEnter = [self, itemAt](int row) {
        if (self && self->explorerController())
            fireAndForget(self->explorerController()->enterDirectory(itemAt(row)));
    };
    list->onDownload = [self, itemAt](int row) {
        if (self)
            fireAndForget(self->_handleDownload(itemAt(row)));
    };
    list->onPreview = [self, itemAt](int row) {
        if (self)
            fireAndForget(self->_handlePreview(itemAt(row)));
    };
    return list;
}

void RemoteFileExplorerView::build() {
    RemoteFileExplorerController *c = explorerController();
    if (!c)
        return;
    if (!_body)
        buildOnce();
    while (QLayoutItem *item = _chips->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (c->downloadingFileName)
        _chips->layout()->addWidget(_buildProgressChip(QStringLiteral("download"), QStringLiteral("下载: ") + *c->downloadingFileName + QStringLiteral(" ") +
                                                                                         QString::number(int(c->downloadProgress * 100)) + QStringLiteral("%")));
    if (c->uploadingFileName)
        _chips->layout()->addWidget(_buildProgressChip(QStringLiteral("upload"), QStringLiteral("上传: ") + *c->uploadingFileName + QStringLiteral(" ") +
                                                                                       QString::number(int(c->uploadProgress * 100)) + QStringLiteral("%")));
    _back->setEnabled(!c->pathHistory.isEmpty());
    _upload->setEnabled(!c->uploadingFileName);
    _path->setText(c->currentPath);
    _path->setToolTip(c->currentPath);

    const int state = c->isLoading ? 0 : c->errorMessage ? 1 : 2;
    if (state == _shownState && c->listingVersion == _shownVersion)
        return;
    _shownState = state;
    _shownVersion = c->listingVersion;
    while (QLayoutItem *item = _body->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater(); // a row's click may be what redraws
        }
        delete item;
    }
    QWidget *shown = nullptr;
    if (state == 0) {
        shown = settingsSpinner(26);
        shown->setObjectName(QStringLiteral("RemoteFileLoading"));
        static_cast<QVBoxLayout *>(_body->layout())->addWidget(shown, 1, Qt::AlignCenter);
        return;
    }
    shown = state == 1 ? _buildErrorView(*c->errorMessage) : _buildFileList();
    _body->layout()->addWidget(shown);
}

QAbstractScrollArea *RemoteFileExplorerView::fileList() const { return _body ? _body->findChild<RemoteFileList *>() : nullptr; }

int RemoteFileExplorerView::fileCount() const {
    auto *list = static_cast<RemoteFileList *>(fileList());
    return list ? int(list->items().size()) : 0;
}

QRect RemoteFileExplorerView::fileRowRect(int row) const {
    auto *list = static_cast<RemoteFileList *>(fileList());
    return list ? list->rowRect(row) : QRect();
}

QRect RemoteFileExplorerView::fileButtonRect(int row) const {
    auto *list = static_cast<RemoteFileList *>(fileList());
    return list ? list->downloadRect(row) : QRect();
}

QString RemoteFileExplorerView::fileSubtitle(int row) const {
    auto *list = static_cast<RemoteFileList *>(fileList());
    return list ? list->subtitleOf(row) : QString();
}

QString RemoteFileExplorerView::pathShown() const { return _path ? _path->text() : QString(); }

QStringList RemoteFileExplorerView::chipsShown() const {
    QStringList out;
    if (_chips)
        for (DesktopText *t : _chips->findChildren<DesktopText *>(QStringLiteral("RemoteFileChip")))
            out << t->text();
    return out;
}

DesktopButton *RemoteFileExplorerView::toolbarButton(const QString &tooltip) const {
    for (DesktopButton *b : findChildren<DesktopButton *>())
        if (b->toolTip() == tooltip || b->settings().tooltip == tooltip)
            return b;
    return nullptr;
}

QCoro::Task<> RemoteFileExplorerView::_handlePreview(pilot::DirectoryItem item) {
    QPointer<RemoteFileExplorerView> self(this);
    QPointer<RemoteFileExplorerController> c(explorerController());
    if (!c)
        co_return;
    // A progress dialog the barrier does not close, closed again whatever happens.
    QPointer<QWidget> progress;
    std::function<QWidget *()> spinner = [&progress]() -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("RemotePreviewProgress"));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(24, 24, 24, 24);
        v->addWidget(settingsSpinner(28), 0, Qt::AlignCenter);
        DesktopDialogFrameSettings f;
        f.content = box;
        f.width = 120;
        f.closeButton = false;
        progress = box;
        return new DesktopDialogFrame(f);
    };
    QCoro::Task<QVariant> shown = showDesktopDialog(this, spinner, false);
    std::optional<QString> text;
    try {
        text = co_await c->previewFile(item);
    } catch (...) {
        text.reset();
    }
    if (progress)
        closeDesktopDialog(progress);
    co_await std::move(shown);
    if (!self)
        co_return;
    if (!text) {
        SettingsToast::show(self, QStringLiteral("无法预览: ") + item.name);
        co_return;
    }
    const QString body = *text;
    const QString name = item.name;
    std::function<QWidget *()> dialog = [body, name]() -> QWidget * {
        return explorerTextDialog(QStringLiteral("scan"), SettingsInk::primary(), name, body, QStringLiteral("RemotePreview"), 636,
                                  [](QPlainTextEdit *edit) { edit->setFixedSize(600, 400); });
    };
    co_await showDesktopDialog(self, dialog, true);
}

QCoro::Task<> RemoteFileExplorerView::_showErrorDialog(QWidget *context, QString title, QString message) {
    std::function<QWidget *()> dialog = [title, message]() -> QWidget * {
        return explorerTextDialog(QStringLiteral("triangle-alert"), SettingsInk::error(), title, message, QStringLiteral("RemoteError"), 536,
                                  [](QPlainTextEdit *edit) {
                                      edit->setFixedWidth(500);
                                      edit->setMaximumHeight(QFontMetrics(explorerMono(12)).lineSpacing() * 8 + 16);
                                      const QColor error = SettingsInk::error()(currentDesktopTheme());
                                      edit->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: rgba(%2, %3, %4, 0.08); "
                                                                         "border: none; border-radius: 6px; }")
                                                              .arg(error.name())
                                                              .arg(error.red())
                                                              .arg(error.green())
                                                              .arg(error.blue()));
                                  });
    };
    co_await showDesktopDialog(context, dialog, true);
}

QCoro::Task<> RemoteFileExplorerView::_handleDownload(pilot::DirectoryItem item) {
    QPointer<RemoteFileExplorerController> c(explorerController());
    const QString path = saveFileDialog() ? saveFileDialog()(this, QStringLiteral("保存文件"),
                                                            RemoteFileExplorerController::suggestedSaveName(item.name))
                                          : QString();
    if (path.isEmpty() || !c)
        co_return;
    co_await runTransfer(c->downloadFile(item, path), QStringLiteral("下载失败"), QStringLiteral("下载完成: ") + item.name);
}

QCoro::Task<> RemoteFileExplorerView::_handleUpload() {
    QPointer<RemoteFileExplorerController> c(explorerController());
    const QString path = openFileDialog() ? openFileDialog()(this) : QString();
    if (path.isEmpty() || !c)
        co_return;
    const QString name = QFileInfo(path).fileName();
    co_await runTransfer(c->uploadFile(path, name), QStringLiteral("上传失败"), QStringLiteral("上传完成: ") + name);
}

QCoro::Task<> RemoteFileExplorerView::runTransfer(QCoro::Task<> transfer, QString failureTitle, QString doneText) {
    QPointer<RemoteFileExplorerView> self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(transfer);
    } catch (...) {
        failure = describeException(std::current_exception()).text;
    }
    // Shown only while the view is.
    if (!self)
        co_return;
    if (failure)
        co_await _showErrorDialog(self, failureTitle, *failure);
    else
        SettingsToast::show(self, doneText);
}

QCoro::Task<> RemoteFileExplorerView::showDialog(QWidget *context, QString deviceName, QString deviceId) {
    auto *controller = new RemoteFileExplorerController(deviceName, deviceId);
    // 800 by 600, or less in a smaller window.
    const QSize room = context && context->window() ? context->window()->size() - QSize(32, 32) : QSize(800, 600);
    const QSize size(std::clamp(room.width(), 300, 800), std::clamp(room.height(), 280, 600));
    std::function<QWidget *()> build = [controller, size]() -> QWidget * {
        auto *area = new RemoteExplorerCard;
        area->setObjectName(QStringLiteral("RemoteFileExplorerDialog"));
        area->setFixedSize(size);
        auto *box = new QVBoxLayout(area);
        box->setContentsMargins(0, 0, 0, 0);
        auto *view = new RemoteFileExplorerView(controller);
        controller->setParent(view);
        box->addWidget(view);
        return area;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv
