/*
 * Builds a release dialog whose widgets are created once and afterwards only relabelled, shown or
 * hidden. The constructor preselects an installer, subscribes to the download service and lays
 * everything out; buildActions() must have run before the first sync(), which uses its widgets.
 * Button handlers start, cancel or reveal a download on the service, and the service's listener
 * leads back into sync(), the one place where status, progress and selection reach the widgets.
 * Handlers and coroutines hold the dialog through a QPointer, because it can be closed while they
 * wait.
 */
#include "parts/update/update_dialog.h"
#include "moc_update_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "core/version/apk_download_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// These two are functions so that they can be passed on as colour builders and read the theme when
// called. Calling one on the spot, as the fixed icons below do, hands over the colour of that
// moment.
QColor updatePrimary() { return currentDesktopTheme().primary; }
QColor updateOnSurface() { return DesktopLayoutTokens::neutralTextColor(currentDesktopTheme()); }

// The colour is passed as a function and resolved inside the style builder, so each time the style
// is built it comes from the theme in force then. An absent height is passed through as nullopt.
DesktopText *updateText(const QString &text, double size, int weight, std::function<QColor()> color, int maxLines = 1,
                        std::optional<double> height = std::nullopt) {
    return new DesktopText(text, [size, weight, color, height](const DesktopTheme &) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color();
        s.height = height;
        return s;
    }, maxLines);
}

// A box with a fill, an optional border and rounded corners.
class UpdateBox : public QWidget {
public:
    // Either function may be empty: without a border no outline is drawn, without a fill the
    // inside stays transparent. Both are called at each paint, so a change in what they read needs
    // only an update().
    UpdateBox(std::function<QColor()> fill, std::function<QColor()> border, double radius, bool squareBottom = false)
        : _fill(std::move(fill)), _border(std::move(border)), _radius(radius), _squareBottom(squareBottom) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset puts the centre of the 1 px outline on pixel centres; otherwise
        // half of the line would fall outside the widget and be cut off.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        if (_squareBottom) {
            // Square bottom corners come from making the shape taller by one radius and clipping
            // it back. With radius 16 and a height of 100, the shape is 116 high, its lower curves
            // lie entirely in the extra 16, and the clip leaves a straight edge at 100.
            path.addRoundedRect(r.adjusted(0, 0, 0, _radius), _radius, _radius);
            QPainterPath clip;
            clip.addRect(r);
            path = path.intersected(clip);
        } else {
            path.addRoundedRect(r, _radius, _radius);
        }
        p.setPen(_border ? QPen(_border(), 1) : Qt::NoPen);
        p.setBrush(_fill ? _fill() : QColor(Qt::transparent));
        p.drawPath(path);
    }

private:
    std::function<QColor()> _fill, _border;
    double _radius;
    bool _squareBottom;
};

// The round check mark of an attachment row. It does not change its own state on a tap: it only
// calls the handler, and the new state comes back through setSelected().
class UpdateSelector : public LucideIcon {
public:
    explicit UpdateSelector(std::function<void()> onTap)
        : LucideIcon(QStringLiteral("circle"), 20), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("UpdateAttachmentSelector"));
        setCursor(Qt::PointingHandCursor);
        setSelected(false);
    }
    void setSelected(bool selected) {
        // The state is also kept as a dynamic property, so it can be read from outside through a
        // plain QWidget pointer.
        setProperty("selected", selected);
        setName(selected ? QStringLiteral("circle-check") : QStringLiteral("circle"));
        // The builder captures the flag by value and not the widget, so each change of state has
        // to install a new builder.
        setColorBuilder([selected] { return selected ? updatePrimary() : colorAtAlpha(updateOnSurface(), 0.4); });
    }
    void tap() {
        if (_onTap)
            _onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A tap counts on release and only inside the icon, so sliding off before letting go
        // leaves the selection alone.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            tap();
    }

private:
    std::function<void()> _onTap;
};

// Starts from the shared primary style and replaces only padding and radius, so colours and states
// keep following the theme.
DesktopButtonStyle updateFilledStyle(const DesktopTheme &t) {
    DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
    s.padding = QMarginsF(16, 12, 16, 12);
    s.radius = 8;
    return s;
}

// One installer of the release: icon, name, size and, unless a download runs, its selector.
// Made once; a selection or a download only changes its state.
class UpdateAttachmentRow : public UpdateBox {
public:
    // The base class gets lambdas that read _selected before that member is initialised. This
    // works because they are only stored here and first run when the row paints; do not call them
    // from the UpdateBox constructor.
    UpdateAttachmentRow(const VersionAttachment &attachment, std::function<void()> onSelect)
        : UpdateBox([this] { return _selected ? colorAtAlpha(updatePrimary(), 0.05) : QColor(Qt::transparent); },
                    [this] {
                        return _selected ? colorAtAlpha(updatePrimary(), 0.5)
                                         : colorAtAlpha(DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()), 0.2);
                    },
                    8),
          _id(attachment.id) {
        setObjectName(QStringLiteral("UpdateAttachmentItem"));
        setProperty("fileName", attachment.fileName);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        _icon = new LucideIcon(UpdateDialog::attachmentIcon(attachment), 20);
        row->addWidget(_icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(updateText(attachment.fileName, 12, 500, updateOnSurface));
        texts->addWidget(updateText(attachment.formattedFileSize(), 11, 400, [] { return colorAtAlpha(updateOnSurface(), 0.5); }));
        row->addLayout(texts, 1);
        _selector = new UpdateSelector(std::move(onSelect));
        row->addWidget(_selector);
        // Must come after the icon and the selector exist, since setSelected() uses both. It also
        // gives the icon its first colour.
        setSelected(false);
    }
    std::int64_t id() const { return _id; }
    void setSelected(bool selected) {
        _selected = selected;
        setProperty("selected", selected);
        _selector->setSelected(selected);
        _icon->setColorBuilder([selected] { return selected ? updatePrimary() : colorAtAlpha(updateOnSurface(), 0.5); });
        // The box's fill and border depend on _selected but are only read while painting, so a
        // repaint has to be requested.
        update();
    }
    // Hides the selector during a download, which keeps the user from switching installers
    // halfway; the row and its highlight stay.
    void setSelectable(bool selectable) { _selector->setVisible(selectable); }

private:
    std::int64_t _id;
    bool _selected = false;
    LucideIcon *_icon;
    UpdateSelector *_selector;
};

} // namespace

bool UpdateDialog::isAttachmentForCurrentPlatform(const VersionAttachment &attachment) {
    // Only the end of the name counts: "Tool.DEB" matches, "tool.deb.zip" does not.
    return attachment.fileName.toLower().endsWith(QStringLiteral(".deb"));
}

QString UpdateDialog::attachmentIcon(const VersionAttachment &) { return QStringLiteral("monitor"); }

// Takes the first matching attachment as the selection. If none matches, _selected stays empty and
// sync() gives the download button an empty handler.
UpdateDialog::UpdateDialog(AppVersion version, QWidget *parent)
    : QWidget(parent), _version(std::move(version)), _download(std::make_unique<ApkDownloadService>()) {
    setObjectName(QStringLiteral("UpdateDialog"));
    for (const VersionAttachment &a : _version.attachments)
        if (isAttachmentForCurrentPlatform(a)) {
            _selected = a;
            break;
        }
    // Shared by the listener and the row handlers below, which check it before touching the
    // dialog.
    QPointer<UpdateDialog> self(this);
    _listener = _download->addListener([self] {
        if (self)
            self->sync();
    });
    // 400 wide and at most 600 high where the window has room; the dialog host makes it smaller.
    setMaximumSize(400, 600);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Header.
    auto *header = new UpdateBox([] { return colorAtAlpha(updatePrimary(), 0.08); }, {}, 16, true);
    // Kept, like _inner below, so that sizeHint() can add up the two natural heights.
    _header = header;
    header->setObjectName(QStringLiteral("UpdateDialogHeader"));
    auto *h = new QVBoxLayout(header);
    h->setContentsMargins(20, 24, 20, 16);
    h->setSpacing(0);
    auto *circle = new UpdateBox([] { return colorAtAlpha(updatePrimary(), 0.15); }, {}, 28);
    // A 56 px box with radius 28 is a full disc, and margins of 14 on both sides leave 56 - 28 =
    // 28 px, exactly the icon's size.
    circle->setFixedSize(56, 56);
    auto *ch = new QHBoxLayout(circle);
    ch->setContentsMargins(14, 14, 14, 14);
    ch->addWidget(new LucideIcon(QStringLiteral("monitor"), 28, updatePrimary()));
    h->addWidget(circle, 0, Qt::AlignHCenter);
    h->addSpacing(12);
    auto *title = updateText(QStringLiteral("发现新版本"), 22, 700, updateOnSurface);
    title->setAlignment(Qt::AlignHCenter);
    h->addWidget(title);
    h->addSpacing(4);
    auto *code = updateText(_version.versionCode, 14, 600, updatePrimary);
    code->setObjectName(QStringLiteral("UpdateVersionCode"));
    code->setAlignment(Qt::AlignHCenter);
    h->addWidget(code);
    // The spacing is added inside the condition, so a release without a title leaves no gap under
    // the version code. Notes and attachments below follow the same pattern.
    if (!_version.title.isEmpty()) {
        h->addSpacing(4);
        auto *sub = updateText(_version.title, 12, 400, [] { return colorAtAlpha(updateOnSurface(), 0.6); });
        sub->setObjectName(QStringLiteral("UpdateReleaseTitle"));
        sub->setAlignment(Qt::AlignHCenter);
        h->addWidget(sub);
    }
    column->addWidget(header);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Both the scroll area and the content widget inside its viewport must be transparent, or they
    // would cover the background that paintEvent() draws.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The content follows the viewport's width, so long notes wrap instead of needing the
    // horizontal bar that is switched off next.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    _inner = inner;
    auto *body = new QVBoxLayout(inner);
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(0);
    if (!_version.content.isEmpty()) {
        body->addSpacing(16);
        auto *notes = new UpdateBox([] { return colorAtAlpha(DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()), 0.3 * 3); }, {}, 8);
        notes->setObjectName(QStringLiteral("UpdateNotes"));
        auto *n = new QVBoxLayout(notes);
        n->setContentsMargins(12, 12, 12, 12);
        n->setSpacing(8);
        auto *nh = new QHBoxLayout;
        nh->setSpacing(6);
        nh->addWidget(new LucideIcon(QStringLiteral("file-text"), 16, updatePrimary()));
        nh->addWidget(updateText(QStringLiteral("更新内容"), 12, 600, updatePrimary));
        nh->addStretch(1);
        n->addLayout(nh);
        auto *content = new QLabel(_version.content);
        content->setObjectName(QStringLiteral("UpdateNotesText"));
        content->setWordWrap(true);
        // Release notes are shown literally: without this QLabel would guess the format and could
        // render markup found in the text.
        content->setTextFormat(Qt::PlainText);
        QFont f = content->font();
        f.setPixelSize(scaledTextPixels(12));
        content->setFont(f);
        content->setStyleSheet(QStringLiteral("color: %1; line-height: 160%;").arg(colorAtAlpha(updateOnSurface(), 0.8).name(QColor::HexArgb)));
        n->addWidget(content);
        body->addWidget(notes);
    }
    if (!_version.attachments.isEmpty()) {
        body->addSpacing(16);
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("UpdateAttachments"));
        auto *sc = new QVBoxLayout(section);
        sc->setContentsMargins(0, 0, 0, 0);
        sc->setSpacing(8);
        auto *sh = new QHBoxLayout;
        sh->setSpacing(6);
        sh->addWidget(new LucideIcon(QStringLiteral("file-plus"), 16, updatePrimary()));
        sh->addWidget(updateText(QStringLiteral("下载文件"), 12, 600, updatePrimary));
        sh->addStretch(1);
        sc->addLayout(sh);
        // Stays null when the release has no attachments at all, which is why selectors() tests
        // it.
        _attachments = new QWidget;
        auto *al = new QVBoxLayout(_attachments);
        al->setContentsMargins(0, 0, 0, 0);
        al->setSpacing(6);
        for (const VersionAttachment &a : _version.attachments) {
            if (!isAttachmentForCurrentPlatform(a))
                continue;
            // The handler keeps its own copy of the attachment, so a later tap does not depend on
            // the loop's reference.
            const VersionAttachment copy = a;
            auto *item = new UpdateAttachmentRow(a, [self, copy] {
                if (self)
                    self->selectAttachment(copy);
            });
            al->addWidget(item);
            _rows.append(item);
        }
        sc->addWidget(_attachments);
        body->addWidget(section);
    }
    body->addSpacing(16);
    _actions = new QWidget;
    _actions->setObjectName(QStringLiteral("UpdateActions"));
    // Needs _actions to exist, because it installs its layout on that widget.
    buildActions();
    body->addWidget(_actions);
    body->addSpacing(16);
    body->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    // Comes last: it dereferences the rows, bar, texts and buttons made above, and gives the
    // primary button its first label and handler.
    sync();
}

QSize UpdateDialog::sizeHint() const {
    // Adds the content's full height instead of asking the scroll area, whose own hint Qt limits
    // by font size. A header of 170 and content of 300 give 472; with content of 500 the sum of
    // 672 is cut to 600 and the rest scrolls.
    const int h = (_header ? _header->sizeHint().height() : 0) + (_inner ? _inner->sizeHint().height() : 0) + 2;
    return QSize(400, std::min(600, h));
}

void UpdateDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    // The radius equals that of the header's top corners, so the tinted header does not stick out
    // of the card.
    p.drawRoundedRect(rect(), 16, 16);
}

UpdateDialog::~UpdateDialog() {
    // The listener goes first. During this destructor the QPointer it holds is not yet null, so a
    // notification sent while cancelling would still reach sync() on a dialog that is being torn
    // down.
    _download->removeListener(_listener);
    _download->cancelDownload();
}

void UpdateDialog::selectAttachment(const VersionAttachment &attachment) {
    // Stores a copy; sync() then moves the highlight by comparing ids.
    _selected = attachment;
    sync();
}

QList<QWidget *> UpdateDialog::attachmentItems() const {
    QList<QWidget *> out;
    for (QWidget *row : _rows)
        out << row;
    return out;
}

QList<QWidget *> UpdateDialog::selectors() const {
    QList<QWidget *> out;
    if (_attachments)
        for (QWidget *w : _attachments->findChildren<QWidget *>(QStringLiteral("UpdateAttachmentSelector")))
            if (!w->isHidden())
                out << w;
    return out;
}

namespace {
// The part when it is shown in the dialog's current state, else null.
template <typename T>
T *updateShown(const QPointer<T> &part, const QWidget *dialog) {
    // isVisibleTo() looks at the hidden flags from the part up to the dialog, so a part also
    // counts as hidden when its container is. The cancel button, for example, gives null whenever
    // _downloading is hidden, whether or not the dialog itself is on screen.
    return part && part->isVisibleTo(dialog) ? part.data() : nullptr;
}
} // namespace

DesktopButton *UpdateDialog::primaryButton() const { return updateShown(_primary, this); }
DesktopButton *UpdateDialog::secondaryButton() const { return updateShown(_secondary, this); }
DesktopButton *UpdateDialog::laterButton() const { return updateShown(_later, this); }
DesktopButton *UpdateDialog::cancelButton() const { return updateShown(_cancel, this); }
QProgressBar *UpdateDialog::progressBar() const { return updateShown(_progress, this); }
DesktopText *UpdateDialog::errorText() const { return updateShown(_error, this); }
DesktopText *UpdateDialog::progressText() const { return updateShown(_progressText, this); }

// Creates two sibling groups, _downloading and _choices, of which sync() shows exactly one.
// Nothing here depends on the download's state; that is applied afterwards.
void UpdateDialog::buildActions() {
    auto *col = new QVBoxLayout(_actions);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<UpdateDialog> self(this);

    // While a download runs: the bar, the sizes and percentage, and the cancel button.
    _downloading = new QWidget;
    auto *running = new QVBoxLayout(_downloading);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(0);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("UpdateProgress"));
    // A thousand steps let the bar move in tenths of a percent.
    _progress->setRange(0, 1000);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(8);
    running->addWidget(_progress);
    running->addSpacing(8);
    auto *row = new QWidget;
    auto *r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    _sizes = updateText(QString(), 12, 400, [] { return colorAtAlpha(updateOnSurface(), 0.6); });
    _sizes->setObjectName(QStringLiteral("UpdateSizes"));
    r->addWidget(_sizes, 1);
    _progressText = updateText(QString(), 12, 600, updatePrimary);
    _progressText->setObjectName(QStringLiteral("UpdateProgressText"));
    r->addWidget(_progressText);
    running->addWidget(row);
    running->addSpacing(12);
    DesktopButton::Settings c;
    c.label = QStringLiteral("取消下载");
    c.style = [](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
        s.foregroundColor = stateColorAll(t.error);
        s.borderColor = stateColorAll(colorAtAlpha(t.error, 0.5));
        s.borderWidth = 1;
        return s;
    };
    c.onPressed = [self] {
        if (self)
            self->cancelDownload();
    };
    _cancel = new DesktopButton(c);
    _cancel->setObjectName(QStringLiteral("UpdateCancelButton"));
    running->addWidget(_cancel);
    col->addWidget(_downloading);

    // Otherwise: the error of a failed download, the primary action, the second one and "later".
    _choices = new QWidget;
    auto *choices = new QVBoxLayout(_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(8); // hidden parts take no gap
    _error = updateText(QString(), 12, 400, [] { return currentDesktopTheme().error; }, 0);
    _error->setObjectName(QStringLiteral("UpdateErrorText"));
    _error->setAlignment(Qt::AlignHCenter);
    choices->addWidget(_error);
    DesktopButton::Settings p;
    p.iconSize = 20;
    p.iconGap = 6;
    p.style = [](const DesktopTheme &t) { return updateFilledStyle(t); };
    // Made without label, icon or handler, since all three depend on the status and are set in
    // sync().
    _primary = new DesktopButton(p);
    _primary->setObjectName(QStringLiteral("UpdatePrimaryButton"));
    choices->addWidget(_primary);
    DesktopButton::Settings again;
    again.label = QStringLiteral("重新下载");
    again.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    again.onPressed = [self] {
        if (self)
            fireAndForget(self->startDownload());
    };
    _secondary = new DesktopButton(again);
    _secondary->setObjectName(QStringLiteral("UpdateSecondaryButton"));
    choices->addWidget(_secondary);
    DesktopButton::Settings later;
    later.label = QStringLiteral("稍后提醒");
    later.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    later.onPressed = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    _later = new DesktopButton(later);
    _later->setObjectName(QStringLiteral("UpdateLaterButton"));
    choices->addWidget(_later);
    col->addWidget(_choices);
}

// Runs on every service notification and every selection change. The first half is refreshed each
// time; the second half, which changes visibility, handlers and focus, runs only when the status
// changes or a selection first appears or goes away.
void UpdateDialog::sync() {
    const ApkDownloadStatus status = _download->status();
    const bool downloading = status == ApkDownloadStatus::downloading;
    for (QWidget *w : _rows) {
        // The cast relies on _rows being filled only in the constructor, and only with
        // UpdateAttachmentRow objects.
        auto *row = static_cast<UpdateAttachmentRow *>(w);
        row->setSelected(_selected && _selected->id == row->id());
        row->setSelectable(!downloading);
    }
    // Progress reports change texts and the bar only: the buttons stay, with their focus and a press in progress.
    _progress->setValue(int(_download->progress() * 1000));
    // A style sheet holds colours as fixed text, so it is rebuilt from the current theme at each
    // call. HexArgb writes the alpha as well.
    _progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; } QProgressBar::chunk { border-radius: 4px; background: %2; }")
                                 .arg(DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()).name(QColor::HexArgb),
                                      updatePrimary().name(QColor::HexArgb)));
    _sizes->setText(_download->downloadedSizeText() + QStringLiteral(" / ") + _download->totalSizeText());
    _progressText->setText(_download->progressText());

    // The empty _shownStatus makes the first call count as a change. Going from 10 to 11 percent
    // does not, nor does switching from one installer to another: the press handler needs no
    // replacement then, as startDownload() reads _selected when it runs.
    const bool shapeChanged = !_shownStatus || *_shownStatus != status || _shownSelection != _selected.has_value();
    _shownStatus = status;
    _shownSelection = _selected.has_value();
    if (!shapeChanged)
        return;
    QPointer<UpdateDialog> self(this);
    // Has to be read before the groups are switched, because hiding the focused widget makes Qt
    // move the focus elsewhere.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    _downloading->setVisible(downloading);
    _choices->setVisible(!downloading);
    // Any status other than failed clears the old message, so a retry does not keep showing it. A
    // failure without a message hides the text too.
    const QString failure = status == ApkDownloadStatus::failed ? _download->error().value_or(QString()) : QString();
    _error->setText(failure);
    _error->setVisible(!failure.isEmpty());
    auto start = [self] {
        if (self)
            fireAndForget(self->startDownload());
    };
    switch (status) {
    case ApkDownloadStatus::completed:
        _primary->setLabel(QStringLiteral("打开 DEB 安装"));
        _primary->setIcon(QStringLiteral("folder-open"));
        _primary->setOnPressed([self] {
            if (self)
                fireAndForget(self->openPackage());
        });
        break;
    case ApkDownloadStatus::failed:
        _primary->setLabel(QStringLiteral("重试下载"));
        _primary->setIcon(QString());
        _primary->setOnPressed(start);
        break;
    case ApkDownloadStatus::idle:
    case ApkDownloadStatus::cancelled:
    case ApkDownloadStatus::downloading:
        _primary->setLabel(QStringLiteral("立即下载"));
        _primary->setIcon(QString());
        // With no installer selected the handler is empty. Because a first selection counts as a
        // change above, the button gets its real handler as soon as one is made. While downloading
        // this button is set up too, but its group is hidden.
        _primary->setOnPressed(_selected ? std::function<void()>(start) : std::function<void()>());
        break;
    }
    _secondary->setVisible(status == ApkDownloadStatus::completed);
    // The part the keyboard was on may have gone: the next state's first action takes the focus.
    if (hadFocus && !isAncestorOf(QApplication::focusWidget())) {
        QWidget *next = downloading ? static_cast<QWidget *>(_cancel.data()) : static_cast<QWidget *>(_primary.data());
        // A disabled button cannot take the focus, so it is left where Qt put it.
        if (next && next->isEnabled())
            next->setFocus(Qt::OtherFocusReason);
    }
    // The visible parts differ now, so sizeHint() does too, and a surrounding layout must be told
    // to ask again.
    updateGeometry();
    // Looks for the nearest dialog host above, which positions the card itself. During the
    // constructor's call a dialog made by show() has no parent yet, so the loop finds nothing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *host = qobject_cast<DesktopDialogHost *>(w)) {
            QPointer<DesktopDialogHost> h(host);
            // Placing waits for the next turn of the event loop, after the current changes are
            // finished. The host is the timer's context, so the call is dropped if the host is
            // destroyed first.
            QTimer::singleShot(0, host, [h] {
                if (h)
                    h->placeCard();
            });
            break;
        }
}

QCoro::Task<> UpdateDialog::startDownload() {
    // Without a selection or an address this ends quietly, and the status stays as it was.
    if (!_selected || _selected->bestDownloadUrl().isEmpty())
        co_return;
    // A copy, because the selection may change while the coroutine is suspended; the download
    // keeps the address, name and size it started with.
    const VersionAttachment a = *_selected;
    // Puts the service back to its starting state first, as this also serves retries and
    // downloading again after a completed one.
    _download->reset();
    ApkDownloadService *service = _download.get();
    co_await service->downloadApk(a.bestDownloadUrl(), a.fileName, a.fileSize);
}

void UpdateDialog::cancelDownload() { _download->cancelDownload(); }

QCoro::Task<> UpdateDialog::openPackage() {
    // Taken before the first suspension, since afterwards the dialog may be gone and "this" may no
    // longer be used unchecked.
    QPointer<UpdateDialog> self(this);
    if (!_download->filePath() || _download->filePath()->isEmpty())
        co_return;
    ApkDownloadService *service = _download.get();
    const bool shown = co_await service->revealDownloadedFile();
    // The user may have closed the dialog during the wait; then there is nothing left to close and
    // nowhere to show a message.
    if (!self)
        co_return;
    if (shown) {
        closeDesktopDialog(self);
        co_return;
    }
    const QString reason = QStringLiteral("无法显示下载文件夹");
    LogUtil::print(QStringLiteral("[UpdateDialog] 打开 DMG 失败: ") + reason);
    showShellToast(self, QStringLiteral("打开 DMG 失败: ") + reason);
}

QCoro::Task<> UpdateDialog::show(QWidget *context, AppVersion version) {
    // The builder owns a copy of the version, so it does not rely on the parameter. It creates the
    // dialog without a parent and leaves placing it to the dialog host.
    std::function<QWidget *()> builder = [version]() -> QWidget * { return new UpdateDialog(version); };
    co_await showDesktopDialog(context, builder, false);
}

} // namespace zorv
