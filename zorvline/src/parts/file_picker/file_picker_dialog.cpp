/*
 * Builds the folder picker dialog and keeps its widgets in step with one FilePickerController.
 * User actions go to the controller; its notifications come back to two sync methods, one for the
 * path bar and one for the dialog, which read the state again and update or rebuild widgets.
 * Button callbacks check a QPointer before they act, because listings and nested dialogs can
 * outlast the widget that started them. The answer travels through closeDesktopDialog as a
 * QVariant, which the static show turns back into an optional result, and FilePickerService
 * reduces that to a single path.
 */
#include "parts/file_picker/file_picker_dialog.h"
#include "moc_file_picker_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/file_picker/file_list_view.h"
#include "parts/file_picker/file_picker_controller.h"
#include "parts/file_picker/file_system_adapter.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// minSide is a lower bound for width and height, while iconSize sets the icon alone: an icon of 20
// in a side of 32 leaves 12 spare in each direction. onPressed may be empty for a button that gets
// its action later through pickerEnable.
DesktopButton *pickerIconButton(const QString &icon, const QString &tooltip, double iconSize, double minSide,
                                std::function<void()> onPressed) {
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style =
                                  [minSide](const DesktopTheme &c) {
                                      // Worked out from the theme passed in, not from one read
                                      // when the button is built.
                                      DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                                      s.minimumSize = QSizeF(minSide, minSide);
                                      return s;
                                  },
                              .onPressed = std::move(onPressed),
                              .iconSize = iconSize});
}

DesktopButton *pickerTextButton(const QString &label, bool primary, std::function<void()> onPressed) {
    return new DesktopButton({.label = label,
                              .style =
                                  [primary](const DesktopTheme &c) {
                                      return primary ? DesktopLayoutTokens::primaryButtonStyle(c)
                                                     : DesktopLayoutTokens::secondaryButtonStyle(c);
                                  },
                              .onPressed = std::move(onPressed)});
}

// Sets action and enabled state together, so that a disabled button holds no action either. Both
// sync methods call it, and each call replaces the callback.
void pickerEnable(DesktopButton *button, bool enabled, std::function<void()> onPressed) {
    button->setOnPressed(enabled ? std::move(onPressed) : std::function<void()>());
    button->setEnabled(enabled);
}

QWidget *pickerLine(QWidget *parent, bool vertical) {
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("FilePickerLine"));
    // A plain child QWidget does not fill itself with the palette's Window colour, so auto fill
    // must be on for the line to show.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, schemeOf(parent).outlineVariant.toQColor());
    line->setPalette(p);
    // Only the thickness is fixed, at one pixel; the layout decides the length.
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// The label is created without a parent and gets one when it is added to a layout; context serves
// only to look up the colours.
QLabel *pickerSectionTitle(const QString &text, QWidget *context) {
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(12));
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(schemeOf(context).onSurfaceVariant.toQColor().name(QColor::HexArgb)));
    label->setContentsMargins(12, 8, 12, 4);
    return label;
}

// A small turning ring.
class PickerSpinner : public QWidget {
public:
    explicit PickerSpinner(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        // One step of 8 degrees every 16 ms: 360 / 8 = 45 steps, so a full turn takes about 0.72
        // s.
        _timer.setInterval(16);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 8) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the ring is visible, so the spinner page causes no repaints when
    // another page of the stack is shown.
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentDesktopTheme().primary, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree and anticlockwise, hence the factor 16 and the
        // minus sign, which makes the ring turn clockwise. The arc spans 270 degrees and leaves a
        // quarter open; the inset of 3 keeps the 3 pixel pen inside the 36 pixel square.
        p.drawArc(QRectF(3, 3, 30, 30), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

// Without an overlay for this widget the message is dropped silently. The label is made after that
// check, so the early return leaves nothing to delete.
void pickerShowToast(QWidget *context, const QString &text) {
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay)
        return;
    auto *toast = new QLabel(text);
    toast->setObjectName(QStringLiteral("FilePickerToast"));
    toast->setStyleSheet(QStringLiteral("background: rgba(50,50,50,230); color: white; border-radius: 8px; padding: 8px 14px;"));
    // The label is in no layout here, so it has to take the size of its text by itself.
    toast->adjustSize();
    overlay->showToast(toast, std::chrono::milliseconds(2000));
}

} // namespace

// ---- path bar

PathInputField::PathInputField(FilePickerController *controller, QWidget *parent) : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("PathInputField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    QPointer<PathInputField> self(this);
    // Up, back and forward start without an action; sync gives them one, together with their
    // enabled state.
    _up = pickerIconButton(QStringLiteral("arrow-up"), QStringLiteral("上级目录"), 20, 32, {});
    _back = pickerIconButton(QStringLiteral("arrow-left"), QStringLiteral("后退"), 20, 32, {});
    _forward = pickerIconButton(QStringLiteral("arrow-right"), QStringLiteral("前进"), 20, 32, {});
    _refresh = pickerIconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), 20, 32, [self] {
        if (self && self->_controller)
            fireAndForget(self->_controller->refresh());
    });
    row->addWidget(_up);
    row->addSpacing(4);
    row->addWidget(_back);
    row->addWidget(_forward);
    row->addSpacing(4);

    const ColorScheme s = schemeOf(parent);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("PathInputBox"));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 2, 0);
    boxRow->setSpacing(0);
    _field = new QLineEdit(box);
    _field->setObjectName(QStringLiteral("PathInputEdit"));
    _field->setPlaceholderText(QStringLiteral("输入路径..."));
    QFont f = _field->font();
    f.setPixelSize(scaledTextPixels(12));
    _field->setFont(f);
    box->setStyleSheet(QStringLiteral("#PathInputBox { border: 1px solid %1; border-radius: 6px; }"
                                      "#PathInputEdit { border: none; background: transparent; padding: 6px 8px; }")
                           .arg(s.outlineVariant.toQColor().name(QColor::HexArgb)));
    // Lets eventFilter see the clicks and focus changes of the field, from which _editing is kept.
    _field->installEventFilter(this);
    boxRow->addWidget(_field, 1);
    // The cross leaves the folder for the root list instead of only emptying the text. The text
    // follows through sync, which leaves it alone while it is being edited.
    _clear = pickerIconButton(QStringLiteral("x"), QString(), 18, 24, [self] {
        if (self && self->_controller)
            fireAndForget(self->_controller->loadRootPaths());
    });
    boxRow->addWidget(_clear);
    row->addWidget(box, 1);
    row->addSpacing(4);
    row->addWidget(_refresh);
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        // Cleared before opening, so that the field losing focus afterwards does not open the same
        // text a second time.
        _editing = false;
        open();
    });
    if (controller) {
        // The lifetime handle lets the destructor find out whether the controller still exists.
        _alive = controller->lifetime();
        _listener = controller->addListener([this] { sync(); });
    }
    // The listener reports later changes only, so the first state has to be fetched here.
    sync();
}

// The controller belongs to the dialog too and can be destroyed before this field, so the listener
// is removed only while the lifetime handle has not expired.
PathInputField::~PathInputField() {
    if (_controller && !_alive.expired())
        _controller->removeListener(_listener);
}

// Asks for the folder typed, without blanks at either end. The path is not checked here: if the
// source cannot list it, the failure appears as the error page of the file area.
void PathInputField::open() {
    QString text = _field->text().trimmed();
    // The field shows names with non-UTF-8 bytes as U+FFFD; unchanged, it still means the folder shown.
    if (_controller && text == displayNameText(_controller->currentPath()))
        text = _controller->currentPath();
    // An emptied field leaves the folder as it is; navigateTo would take the empty path as the
    // root list.
    if (!text.isEmpty() && _controller)
        fireAndForget(_controller->navigateTo(text));
}

// Keeps _editing, which is set by a click or by gaining focus. While it is set, sync does not
// write the text, so a listing that ends while the user types cannot overwrite the input. Losing
// focus confirms the text, as Enter does.
bool PathInputField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
            _editing = true;
        } else if (event->type() == QEvent::FocusOut && _editing) {
            // Reset before open, because navigateTo can notify at once and sync must by then be
            // free to write the field.
            _editing = false;
            open();
        }
    }
    // The event is passed on, so the field still handles the click or focus change itself.
    return QWidget::eventFilter(watched, event);
}

// Runs on every notification of the controller, so it must cope with frequent calls in which
// nothing has changed for the path bar.
void PathInputField::sync() {
    FilePickerController *c = _controller;
    if (!c)
        return;
    // The comparison avoids setText with equal text, which would move the cursor to the end and
    // drop the undo history.
    if (!_editing && _field->text() != displayNameText(c->currentPath()))
        _field->setText(displayNameText(c->currentPath()));
    // The callbacks stay in the buttons between two syncs, so they check that the controller still
    // exists when they are pressed.
    QPointer<FilePickerController> ctrl(c);
    pickerEnable(_up, c->canGoUp(), [ctrl] {
        if (ctrl)
            fireAndForget(ctrl->goUp());
    });
    pickerEnable(_back, c->canGoBack(), [ctrl] {
        if (ctrl)
            ctrl->goBack();
    });
    pickerEnable(_forward, c->canGoForward(), [ctrl] {
        if (ctrl)
            ctrl->goForward();
    });
    _clear->setVisible(!c->currentPath().isEmpty());
}

// ---- dialog

FilePickerDialog::FilePickerDialog(PickerConfig config, QList<std::shared_ptr<FileSystemAdapter>> adapters, QWidget *parent)
    : QWidget(parent), _controller(new FilePickerController(std::move(adapters), std::move(config), this)) {
    setObjectName(QStringLiteral("FilePickerDialog"));
    const ColorScheme s = schemeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(4);
    auto *title = new QLabel(_controller->config().title, header);
    title->setObjectName(QStringLiteral("FilePickerTitle"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    headerRow->addWidget(title, 1);
    QPointer<FilePickerDialog> self(this);
    _viewMode = pickerIconButton(QStringLiteral("layout-grid"), QStringLiteral("网格视图"), 20, 32, [self] {
        if (self)
            self->_controller->toggleViewMode();
    });
    _newFolder = pickerIconButton(QStringLiteral("folder-plus"), QStringLiteral("新建文件夹"), 20, 32, [self] {
        if (self)
            self->openNewFolderDialog();
    });
    headerRow->addWidget(_viewMode);
    headerRow->addWidget(_newFolder);
    column->addWidget(header);
    column->addWidget(pickerLine(this, false));

    // 2. Path bar.
    _pathBar = new PathInputField(_controller, this);
    column->addWidget(_pathBar);

    // 3. Quick access.
    _quick = new QWidget(this);
    _quick->setObjectName(QStringLiteral("QuickAccessPanel"));
    auto *quickColumn = new QVBoxLayout(_quick);
    quickColumn->setContentsMargins(0, 0, 0, 8);
    quickColumn->setSpacing(0);
    quickColumn->addWidget(pickerSectionTitle(QStringLiteral("快速访问"), this));
    _chipsArea = new QWidget(_quick);
    auto *chipsRow = new QHBoxLayout(_chipsArea);
    chipsRow->setContentsMargins(12, 0, 12, 0);
    chipsRow->setSpacing(8);
    quickColumn->addWidget(_chipsArea);
    // Hidden until sync finds the root list of a local source shown.
    _quick->hide();
    // A low window takes its height from the file area, not from the chips.
    _quick->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(_quick);

    // 4. Main row.
    auto *main = new QWidget(this);
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    _sources = new QWidget(main);
    _sources->setObjectName(QStringLiteral("StorageSourceSelector"));
    _sources->setFixedWidth(180);
    auto *sourceColumn = new QVBoxLayout(_sources);
    sourceColumn->setContentsMargins(0, 0, 0, 0);
    sourceColumn->setSpacing(0);
    sourceColumn->addWidget(pickerSectionTitle(QStringLiteral("存储位置"), this));
    auto *rowsHost = new QWidget(_sources);
    _sourceRowsLayout = new QVBoxLayout(rowsHost);
    _sourceRowsLayout->setContentsMargins(4, 0, 4, 0);
    _sourceRowsLayout->setSpacing(1);
    sourceColumn->addWidget(rowsHost);
    sourceColumn->addSpacing(8);
    sourceColumn->addWidget(pickerLine(_sources, false));
    sourceColumn->addStretch(1);
    mainRow->addWidget(_sources);
    // A single source leaves nothing to choose, so the column shows only with two or more.
    _sources->setVisible(_controller->adapters().size() > 1);
    _divider = pickerLine(main, true);
    _divider->setObjectName(QStringLiteral("FilePickerDivider"));
    mainRow->addWidget(_divider);

    _fileArea = new QWidget(main);
    // A low window lowers the file area (its list scrolls) instead of the controls above it.
    _fileArea->setMinimumHeight(48);
    // The pages are told apart by the order in which they are added: 0 is the spinner, 1 the
    // error, 2 the list. sync selects them by these numbers, so a page inserted between them would
    // shift the indices it relies on.
    auto *stack = new QStackedLayout(_fileArea);
    auto *progressHost = new QWidget(_fileArea);
    auto *progressLayout = new QVBoxLayout(progressHost);
    _progress = new PickerSpinner(progressHost);
    _progress->setObjectName(QStringLiteral("FilePickerProgress"));
    progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
    stack->addWidget(progressHost);
    _errorState = new QWidget(_fileArea);
    auto *errorColumn = new QVBoxLayout(_errorState);
    errorColumn->addStretch(1);
    QColor errorColor = currentDesktopTheme().error;
    QColor errorIcon = errorColor;
    errorIcon.setAlphaF(0.7f);
    errorColumn->addWidget(new LucideIcon(QStringLiteral("triangle-alert"), 48, errorIcon), 0, Qt::AlignHCenter);
    errorColumn->addSpacing(12);
    _errorText = new QLabel(_errorState);
    _errorText->setObjectName(QStringLiteral("FilePickerError"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorText->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name(QColor::HexArgb)));
    errorColumn->addWidget(_errorText);
    errorColumn->addSpacing(16);
    // The controller keeps a failed path as the current one, so refresh asks for that same folder
    // again.
    _retry = pickerTextButton(QStringLiteral("重试"), false, [self] {
        if (self)
            fireAndForget(self->_controller->refresh());
    });
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    stack->addWidget(_errorState);
    // Default settings only; entries, selection and callbacks arrive with setSettings in sync.
    AdaptiveFileListView::Settings listSettings;
    _list = new AdaptiveFileListView(listSettings, _fileArea);
    stack->addWidget(_list);
    mainRow->addWidget(_fileArea, 1);
    column->addWidget(main, 1);

    // 5. Breadcrumbs.
    _crumbs = new QScrollArea(this);
    auto *crumbScroll = static_cast<QScrollArea *>(_crumbs);
    _crumbs->setObjectName(QStringLiteral("BreadcrumbNav"));
    crumbScroll->setFrameShape(QFrame::NoFrame);
    crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The host widget fills the width of the area and scrolls sideways only when the crumbs need
    // more. With the fixed height below, a long path does not change the layout of the dialog.
    crumbScroll->setWidgetResizable(true);
    crumbScroll->setFixedHeight(36);
    auto *crumbHost = new QWidget;
    _crumbLayout = new QHBoxLayout(crumbHost);
    _crumbLayout->setContentsMargins(8, 2, 8, 2);
    _crumbLayout->setSpacing(0);
    crumbScroll->setWidget(crumbHost);
    crumbScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _crumbs->hide();
    column->addWidget(_crumbs);

    // 6. Footer.
    column->addWidget(pickerLine(this, false));
    auto *footer = new QWidget(this);
    footer->setFixedHeight(52);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(0);
    _selection = new QLabel(footer);
    _selection->setObjectName(QStringLiteral("FilePickerSelection"));
    QFont sf = _selection->font();
    sf.setPixelSize(scaledTextPixels(12));
    _selection->setFont(sf);
    _selection->setStyleSheet(QStringLiteral("color: %1;").arg(s.primary.toQColor().name(QColor::HexArgb)));
    footerRow->addWidget(_selection);
    footerRow->addStretch(1);
    _cancel = pickerTextButton(QStringLiteral("取消"), false, [self] {
        if (self)
            self->close(std::nullopt);
    });
    footerRow->addWidget(_cancel);
    footerRow->addSpacing(8);
    // Action and enabled state come from sync, depending on whether a folder is shown.
    _confirm = pickerTextButton(QStringLiteral("选择文件夹"), true, {});
    footerRow->addWidget(_confirm);
    column->addWidget(footer);

    // The order matters. A QCoro task runs at once up to its first wait, so initialize already
    // notifies on the way and the listener has to be in place before it. sync uses the widgets
    // built above, so this block must stay at the end of the constructor.
    _listener = _controller->addListener([this] { sync(); });
    rebuildSources();
    sync();
    // Started at once and not awaited: the first frame shows the loading root list.
    fireAndForget(_controller->initialize());
}

// The listener captures this, so it is removed before the members it uses are gone. dispose then
// makes listings still under way stop when they resume; the controller itself is deleted as a
// child of the dialog.
FilePickerDialog::~FilePickerDialog() {
    _controller->removeListener(_listener);
    _controller->dispose();
}

QSize FilePickerDialog::sizeHint() const { return QSize(800, 560); }

// The dialog draws its own background with corners of radius 12; what lies outside the rounded
// path is not painted here.
void FilePickerDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, schemeOf(this).surface.toQColor());
}

QString FilePickerDialog::crumbDisplayName(const QString &path) {
    if (path.isEmpty())
        return {};
    QString p = path;
    // A trailing separator would leave an empty last part, so /home/user/ is first cut to
    // /home/user.
    while (!p.isEmpty() && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    // Both kinds of separator count and the later one wins: in /home/user the cut is at 5 and
    // mid(6) gives user. With no separator left, as in C: made from C:\, the whole text is the
    // name.
    const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return oneLineName(displayNameText(cut < 0 ? p : p.mid(cut + 1)));
}

QList<QuickAccessItem> FilePickerDialog::quickAccessPaths() {
    // An empty answer from QStandardPaths means that no such location could be determined; a
    // folder with the fallback name under the home folder is offered instead. Nothing here checks
    // that the folder exists.
    const auto at = [](QStandardPaths::StandardLocation l, const char *fallback) {
        const QString path = QStandardPaths::writableLocation(l);
        return path.isEmpty() ? QDir::homePath() + u'/' + QLatin1String(fallback) : path;
    };
    return {
        {QStringLiteral("桌面"), at(QStandardPaths::DesktopLocation, "Desktop"), QStringLiteral("monitor")},
        {QStringLiteral("文档"), at(QStandardPaths::DocumentsLocation, "Documents"), QStringLiteral("file-text")},
        {QStringLiteral("下载"), at(QStandardPaths::DownloadLocation, "Downloads"), QStringLiteral("download")},
        {QStringLiteral("图片"), at(QStandardPaths::PicturesLocation, "Pictures"), QStringLiteral("image")},
        {QStringLiteral("音乐"), at(QStandardPaths::MusicLocation, "Music"), QStringLiteral("file-audio")},
        {QStringLiteral("视频"), at(QStandardPaths::MoviesLocation, "Videos"), QStringLiteral("file-video")},
    };
}

// Gives the labels from left to right, the button for the root list first. The list is empty while
// the root list itself is shown, as there are no crumbs then.
QStringList FilePickerDialog::crumbTexts() const {
    QStringList out;
    for (DesktopButton *b : _crumbButtons)
        out << b->settings().label;
    return out;
}

// Brings the view in line with the controller after every notification, without knowing what
// changed. Chips and crumbs are therefore rebuilt only when a comparison calls for it, while the
// source rows are made anew each time.
void FilePickerDialog::sync() {
    FilePickerController *c = _controller;
    // Header.
    _viewMode->setIcon(c->isGridView() ? QStringLiteral("list") : QStringLiteral("layout-grid"));
    // Icon and tooltip name the view a press leads to, not the one shown: in grid view the button
    // offers the list.
    _viewMode->setToolTip(c->isGridView() ? QStringLiteral("列表视图") : QStringLiteral("网格视图"));
    // Quick access: the local root list only.
    const bool quick = c->currentPath().isEmpty() && dynamic_cast<LocalFileSystemAdapter *>(c->currentAdapter());
    // The chips are made anew only on the change from hidden to shown. A notification about
    // loading or selection leaves them alone, while a return to the root list reads the standard
    // folders again.
    if (quick && !_quickShown)
        rebuildQuickAccess();
    _quickShown = quick;
    _quick->setVisible(quick && !_chips.isEmpty());
    // Source rows follow the current source.
    if (_sources->isVisible() || c->adapters().size() > 1)
        rebuildSources();
    // File area.
    auto *stack = static_cast<QStackedLayout *>(_fileArea->layout());
    QPointer<FilePickerDialog> self(this);
    // The spinner shows only when there are no entries; entries already present stay visible
    // during a listing. An empty folder that is neither loading nor failed reaches the last branch
    // and shows as an empty list.
    if (c->isLoading() && c->items().isEmpty()) {
        stack->setCurrentIndex(0);
    } else if (c->error() && c->items().isEmpty()) {
        _errorText->setText(*c->error());
        stack->setCurrentIndex(1);
    } else {
        // A complete set is built each time, callbacks included, so the list gets entries, view
        // mode and selection of the same moment.
        AdaptiveFileListView::Settings s;
        s.items = c->items();
        s.isGridView = c->isGridView();
        s.selectedPaths = c->selectedPaths();
        s.onItemTap = [self](const FileItem &item) {
            if (self)
                self->handleItemTap(item);
        };
        s.onItemDoubleTap = [self](const FileItem &item) {
            if (self)
                self->handleItemDoubleTap(item);
        };
        s.onToggleSelection = [self](const FileItem &item) {
            if (self)
                self->_controller->toggleSelection(item);
        };
        _list->setSettings(std::move(s));
        stack->setCurrentIndex(2);
    }
    rebuildCrumbs();
    // Footer.
    _selection->setText(c->selectedCount() > 0 ? QStringLiteral("已选择 %1 项").arg(c->selectedCount()) : QString());
    // Enabled by the path shown, not by the selection: with nothing selected, confirmSelection
    // answers the folder shown.
    pickerEnable(_confirm, !c->currentPath().isEmpty(), [self] {
        if (self)
            self->confirmSelection();
    });
}

void FilePickerDialog::rebuildCrumbs() {
    const QStringList crumbs = _controller->breadcrumbs();
    // Loading and selection changes notify too. While the crumbs are the same the buttons stay, so
    // they are not replaced without need. The second half makes sure that buttons exist exactly
    // when there are crumbs.
    if (crumbs == _shownCrumbs && !_crumbButtons.isEmpty() == !crumbs.isEmpty())
        return;
    _shownCrumbs = crumbs;
    // takeAt hands over the layout item but not the widget behind it, so both have to be removed.
    // The widget is hidden now and deleted later, because this can run inside the press of one of
    // these very buttons: navigateTo notifies before it first waits.
    while (QLayoutItem *item = _crumbLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _crumbButtons.clear();
    _crumbs->setVisible(!crumbs.isEmpty());
    if (crumbs.isEmpty())
        return;
    QPointer<FilePickerDialog> self(this);
    const ColorScheme s = schemeOf(this);
    // target is the folder a press opens; without one the crumb stands for the current folder,
    // drawn bolder and without an action. The lambda may take the locals by reference because it
    // is used only inside this method, while the callbacks kept by the buttons copy what they
    // need.
    const auto crumb = [&](const QString &label, std::optional<QString> target) {
        const bool last = !target;
        const QColor color = last ? s.onSurface.toQColor() : s.onSurfaceVariant.toQColor();
        auto *b = new DesktopButton({.label = label,
                                     .style =
                                         [color, last](const DesktopTheme &c) {
                                             DesktopButtonStyle st = DesktopLayoutTokens::secondaryButtonStyle(c);
                                             st.padding = QMarginsF(4, 2, 4, 2);
                                             st.radius = 4;
                                             st.minimumSize = QSizeF(0, 24);
                                             st.foregroundColor = stateColorAll(color);
                                             st.textStyle.size = 12;
                                             st.textStyle.weight = last ? 600 : 400;
                                             return st;
                                         },
                                     .onPressed = last ? std::function<void()>() : std::function<void()>([self, target] {
                                         if (self)
                                             fireAndForget(self->_controller->navigateTo(*target));
                                     })});
        if (last)
            b->setEnabled(true); // drawn as the current folder, without a tap action
        _crumbLayout->addWidget(b);
        _crumbButtons.append(b);
    };
    // QString() gives an optional that holds an empty path, not an empty optional. So this button
    // has an action, and navigateTo takes the empty path as the root list.
    crumb(QStringLiteral("根目录"), QString());
    // With the crumbs /home and /home/user the row reads root, home, user: home opens /home, and
    // user, being the last, has no target.
    for (int i = 0; i < crumbs.size(); ++i) {
        _crumbLayout->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 18, s.onSurfaceVariant.toQColor()));
        const bool last = i == crumbs.size() - 1;
        crumb(crumbDisplayName(crumbs[i]), last ? std::nullopt : std::optional<QString>(crumbs[i]));
    }
    _crumbLayout->addStretch(1);
}

void FilePickerDialog::rebuildQuickAccess() {
    auto *row = static_cast<QHBoxLayout *>(_chipsArea->layout());
    // This also removes the stretch at the end, an item without a widget, so that repeated
    // rebuilding does not pile up stretches.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _chips.clear();
    QPointer<FilePickerDialog> self(this);
    const ColorScheme s = schemeOf(this);
    const QColor chipColor = s.surfaceContainerHighest.toQColor(), iconColor = s.onSurfaceVariant.toQColor();
    for (const QuickAccessItem &item : quickAccessPaths()) {
        // A copy, since the list of items is gone after the loop while the callback still needs
        // its path.
        const QString path = item.path;
        auto *chip = new DesktopButton({.icon = item.icon,
                                        .label = item.name,
                                        .style =
                                            [chipColor, iconColor](const DesktopTheme &c) {
                                                DesktopButtonStyle st = DesktopLayoutTokens::secondaryButtonStyle(c);
                                                st.padding = QMarginsF(10, 6, 10, 6);
                                                st.radius = 8;
                                                st.minimumSize = QSizeF(0, 30);
                                                st.backgroundColor = stateColorAll(chipColor);
                                                st.iconColor = stateColorAll(iconColor);
                                                st.iconSize = 18;
                                                st.textStyle.size = 11;
                                                return st;
                                            },
                                        .onPressed =
                                            [self, path] {
                                                if (self)
                                                    fireAndForget(self->_controller->navigateTo(path));
                                            },
                                        .iconGap = 4});
        // The label is only a short name; the tooltip tells which folder a press opens.
        chip->setToolTip(path);
        row->addWidget(chip);
        _chips.append(chip);
    }
    row->addStretch(1);
}

void FilePickerDialog::rebuildSources() {
    const bool many = _controller->adapters().size() > 1;
    _sources->setVisible(many);
    if (!many)
        return;
    // The rows are replaced on each call, and that can happen inside a row's own press, since
    // switchAdapter notifies before its first wait. Deleting directly would destroy the button
    // while it is still handling that press.
    while (QLayoutItem *item = _sourceRowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _sourceRows.clear();
    QPointer<FilePickerDialog> self(this);
    const ColorScheme s = schemeOf(this);
    for (const auto &adapter : _controller->adapters()) {
        // Compared by address, so two sources with the same name are still told apart.
        const bool current = adapter.get() == _controller->currentAdapter();
        const QColor primary = s.primary.toQColor(), muted = s.onSurfaceVariant.toQColor(), text = s.onSurface.toQColor();
        const QColor soft = schemeColor(s.primaryContainer, 0.5);
        // Stays empty for an unsupported source, whose row is also disabled below. Otherwise the
        // callback shares ownership of the source, so it can be handed to switchAdapter at any
        // later press.
        std::function<void()> press;
        if (adapter->isSupported())
            press = [self, adapter] {
                if (self)
                    fireAndForget(self->_controller->switchAdapter(adapter));
            };
        auto *row = new DesktopButton({.icon = QStringLiteral("archive"),
                                       .label = adapter->name(),
                                       .style =
                                           [=](const DesktopTheme &c) {
                                               DesktopButtonStyle st = DesktopLayoutTokens::secondaryButtonStyle(c);
                                               st.alignment = Qt::AlignLeft | Qt::AlignVCenter;
                                               st.padding = QMarginsF(8, 6, 8, 6);
                                               st.radius = 8;
                                               st.iconSize = 20;
                                               st.textStyle.size = 14;
                                               st.textStyle.weight = current ? 600 : 400;
                                               st.foregroundColor = stateColorAll(current ? primary : text);
                                               st.iconColor = stateColorAll(current ? primary : muted);
                                               // The other rows keep the background of the
                                               // secondary style.
                                               if (current)
                                                   st.backgroundColor = stateColorAll(soft);
                                               return st;
                                           },
                                       .onPressed = press});
        row->setEnabled(adapter->isSupported());
        row->setProperty("current", current);
        _sourceRowsLayout->addWidget(row);
        _sourceRows.append(row);
    }
}

// Opening and selecting are separate for folders: a tap opens the folder, while choosing it
// without opening comes through the list's onToggleSelection.
void FilePickerDialog::handleItemTap(const FileItem &item) {
    if (item.isDirectory)
        fireAndForget(_controller->navigateTo(item.path));
    else
        _controller->toggleSelection(item);
}

void FilePickerDialog::handleItemDoubleTap(const FileItem &item) {
    if (item.isDirectory) {
        fireAndForget(_controller->navigateTo(item.path));
        return;
    }
    // A double-clicked file answers the folder that holds it.
    _controller->clearSelection();
    _controller->toggleSelection(item);
    // toggleSelection takes only folders, so nothing is selected at this point and
    // confirmSelection falls back to the folder shown.
    confirmSelection();
}

// The selection goes before the folder shown: with /a shown and /a/b selected the answer is /a/b,
// with nothing selected it is /a. On the root list with nothing selected there is no answer, and
// the dialog stays open.
void FilePickerDialog::confirmSelection() {
    std::optional<PickerResult> result = _controller->getResult();
    if ((!result || result->isEmpty()) && !_controller->currentPath().isEmpty())
        result = PickerResult{{_controller->currentPath()}};
    if (result && result->isNotEmpty())
        close(result);
}

// Takes effect once; a further call, such as a second press while the dialog is going away, does
// nothing. Chosen paths travel as a QStringList inside the variant and a cancel as an invalid
// variant, which is how show tells them apart.
void FilePickerDialog::close(const std::optional<PickerResult> &result) {
    if (_closed)
        return;
    _closed = true;
    closeDesktopDialog(this, result ? QVariant(result->paths) : QVariant());
}

// Opens a small dialog over the picker. The coroutine only waits for it to close and uses no
// result: the folder is created from the small dialog's own button or the Enter key.
void FilePickerDialog::openNewFolderDialog() {
    QPointer<FilePickerDialog> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto builder = [self]() -> QWidget * {
            auto *field = new QLineEdit;
            field->setObjectName(QStringLiteral("NewFolderName"));
            field->setPlaceholderText(QStringLiteral("文件夹名称"));
            field->setMinimumHeight(36);
            DesktopDialogFrameSettings fs;
            fs.title = QStringLiteral("新建文件夹");
            fs.content = field;
            fs.width = 360;
            // The frame takes the buttons in its settings, so they must exist before it, while
            // their actions need the frame. They are therefore created without an action and get
            // one further down.
            auto *cancel = pickerTextButton(QStringLiteral("取消"), false, {});
            auto *create = pickerTextButton(QStringLiteral("创建"), true, {});
            create->setObjectName(QStringLiteral("NewFolderCreate"));
            fs.actions = {cancel, create};
            auto *frame = new DesktopDialogFrame(fs);
            frame->setObjectName(QStringLiteral("NewFolderDialog"));
            QPointer<DesktopDialogFrame> framePtr(frame);
            cancel->setOnPressed([framePtr] {
                if (framePtr)
                    closeDesktopDialog(framePtr);
            });
            // Shared by the button and the Enter key. field is a raw pointer, read only after the
            // frame that holds it as content is known to exist.
            auto run = [self, framePtr, field] {
                if (self && framePtr)
                    fireAndForget(self->createNewFolder(field->text(), framePtr));
            };
            create->setOnPressed(run);
            QObject::connect(field, &QLineEdit::returnPressed, field, run);
            // Runs from the event loop, after the builder has returned the frame to its caller;
            // focus requested right here would come before the field is part of a shown dialog.
            // With field as the context, the call is dropped if the field is gone by then.
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
            return frame;
        };
        co_await showDesktopDialog(self, builder);
    });
}

// typed is taken by value, because the coroutine can go on after the caller's text is gone. A name
// made of blanks alone does nothing and leaves the small dialog open for another try.
QCoro::Task<> FilePickerDialog::createNewFolder(QString typed, QWidget *smallDialog) {
    const QString name = typed.trimmed();
    if (name.isEmpty())
        co_return;
    // Either dialog can go away during the wait, so each has its own guard and is checked by
    // itself afterwards.
    QPointer<FilePickerDialog> self(this);
    QPointer<QWidget> dialog(smallDialog);
    // On success this ends only after the folder shown has been listed again, because
    // createNewDirectory awaits its refresh; the small dialog stays open until then. A refused
    // name such as a/b gives false without asking the source.
    const bool made = co_await _controller->createNewDirectory(name);
    // The small dialog closes on failure too, and the message then appears over the picker.
    if (dialog)
        closeDesktopDialog(dialog);
    if (!made && self)
        pickerShowToast(self, QStringLiteral("创建文件夹失败"));
}

QCoro::Task<std::optional<PickerResult>> FilePickerDialog::show(QWidget *context, PickerConfig config,
                                                                QList<std::shared_ptr<FileSystemAdapter>> adapters) {
    // 800 x 560 where the window has room: the dialog host keeps it inside the window, and
    // within it again when the window is resized. A fixed size would overflow a small window.
    auto builder = [config, adapters]() -> QWidget * { return new FilePickerDialog(config, adapters); };
    // Waits until the dialog is closed; the builder holds its own copies of the settings and the
    // sources.
    QVariant value = co_await showDesktopDialog(context, builder);
    // A confirmed choice arrives as a string list. A cancel arrives as an invalid variant, and
    // that or any other type counts as no choice.
    if (value.typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    co_return PickerResult{value.toStringList()};
}

const QList<std::shared_ptr<FileSystemAdapter>> &FilePickerService::defaultAdapters() {
    // Built on the first call and shared by all pickers that use it. They work on the same adapter
    // object, while each controller keeps its own cache, history and selection.
    static const QList<std::shared_ptr<FileSystemAdapter>> adapters{std::make_shared<LocalFileSystemAdapter>()};
    return adapters;
}

QCoro::Task<std::optional<QString>> FilePickerService::pickDirectory(QWidget *context, QString title,
                                                                     QList<std::shared_ptr<FileSystemAdapter>> adapters) {
    PickerConfig config{title};
    // An empty list stands for the local file system. That is a single source, so the source
    // column stays hidden.
    if (adapters.isEmpty())
        adapters = defaultAdapters();
    std::optional<PickerResult> result = co_await FilePickerDialog::show(context, config, adapters);
    if (!result)
        co_return std::nullopt;
    // The controller holds at most one selected folder and the fallback is a single path, so the
    // first path is the whole answer.
    co_return result->firstPath();
}

} // namespace zorv
