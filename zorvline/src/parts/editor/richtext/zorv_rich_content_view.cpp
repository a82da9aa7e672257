/*
 * Builds and maintains the desktop view of a rich-text note: a split with the note column on one
 * side and its outline on the other. build() makes the split once, then remakes the outline or the
 * column when what they depend on has changed, and finally runs syncParts() and applyWidth() to
 * refresh the existing widgets in place. User actions go from buttons and menu entries to the
 * controller, and its state comes back through build(). The member pointers to column widgets are
 * shared by nearly all methods, so code that deletes the column's content has to clear them too.
 * When the controller changes its editor instance, dropEditorInstance() removes the old editor
 * widgets at once and leaves the next build() to make new ones.
 */
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "moc_zorv_rich_content_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the picker's input controller
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/richtext/rich_note_toolbars.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "parts/editor/widget/note_info_dialog.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "parts/editor/widget/note_view_slots.h"
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/widget/outline_tree.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/integration/zorv_editor_configuration.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/outline_tree.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>

namespace zorv {


// Turns a raw layout width into one the other rules can calculate with: NaN and infinity become
// maxContentWidth, and a negative width becomes 0. The other three rules start from this result,
// so none of them has to repeat these checks.
double RichTextWidthRules::availableWidthFor(double maxWidth) {
    // NaN needs its own test because every ordering comparison with it is false: it would pass the
    // check for negative widths and spread into the paddings. An infinite width would give
    // editorPaddingFor an infinite side gutter.
    if (std::isnan(maxWidth) || std::isinf(maxWidth))
        return maxContentWidth;
    return maxWidth < 0 ? 0 : maxWidth;
}

double RichTextWidthRules::contentWidthFor(double maxWidth) {
    return std::min(availableWidthFor(maxWidth), maxContentWidth);
}

// The comparison is strict, so a width of exactly maxContentWidth still counts as filled and is
// left aligned. Centring begins when there is surplus to share out, the same point at which
// editorPaddingFor starts to add side gutters.
Qt::Alignment RichTextWidthRules::contentAlignmentFor(double maxWidth) {
    return availableWidthFor(maxWidth) > maxContentWidth ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
}

// Margins are left, top, right, bottom. Half of the surplus over maxContentWidth goes to each
// side, and the right side has 24 more. A width 200 above the maximum gives 100, 18, 124, 36, and
// a width at or below it gives 0, 18, 24, 36.
QMarginsF RichTextWidthRules::editorPaddingFor(double maxWidth) {
    const double available = availableWidthFor(maxWidth);
    const double extra = available > maxContentWidth ? (available - maxContentWidth) / 2 : 0;
    return QMarginsF(extra, 18, extra + 24, 36);
}

// Counts the tags that still have text after trimming, the same test rebuildMetadataTags uses for
// its chips, so the count and the chips agree. The list "a", " ", "" gives 1. Duplicates are
// counted separately.
int richTextTagCount(const QStringList &tags) {
    int n = 0;
    for (const QString &tag : tags)
        n += tag.trimmed().isEmpty() ? 0 : 1;
    return n;
}

// A zero or negative count gives a null string, and three digits are never shown: 99 stays "99"
// and 100 becomes "99+", which keeps the text short enough for the fixed width of the toolbar's
// tag button.
QString richTextTagCountText(int count) {
    if (count <= 0)
        return QString();
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

namespace {

DesktopButton *richViewIconButton(const QString &icon, const QString &tooltip, std::function<void()> action,
                                  bool enabled = true) {
    DesktopButton::Settings b;
    b.icon = icon;
    b.iconSize = 20;
    b.tooltip = tooltip;
    b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    // With enabled false the action is dropped and onPressed stays empty, the same state syncParts
    // gives the save button when isCache() is false. A caller can still set an action later with
    // setOnPressed, as the tag button does once its own pointer exists.
    if (enabled)
        b.onPressed = std::move(action);
    auto *button = new DesktopButton(std::move(b));
    button->setProperty("icon", icon);
    return button;
}

// Tab anywhere in the header moves focus into the editor.
class RichHeaderTabFilter : public QObject {
public:
    RichHeaderTabFilter(QObject *parent, QPointer<ZorvRichContentController> owner)
        : QObject(parent), _owner(std::move(owner)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift+Tab arrives as Key_Backtab, so it passes through here and keeps Qt's usual
        // backward focus movement.
        if (key->key() != Qt::Key_Tab)
            return false;
        // One stroke of Tab can arrive twice, first as ShortcutOverride and then as KeyPress. Both
        // are consumed, but the focus is requested on the second alone, so it moves once.
        // Accepting the override claims the key, so that Qt delivers it as a key press and not to
        // a shortcut.
        if (event->type() == QEvent::KeyPress && _owner)
            _owner->requestRichTextFocus();
        event->accept();
        return true;
    }

private:
    QPointer<ZorvRichContentController> _owner;
};

// A bordered chip: at least 23 high, radius 4, the tag in 11-pixel semibold text.
class RichTagChip : public QWidget {
public:
    explicit RichTagChip(QString tag, QWidget *parent = nullptr) : QWidget(parent), _tag(std::move(tag)) {
        setObjectName(QStringLiteral("RichTagChip"));
        QFont f = font();
        f.setPixelSize(scaledTextPixels(11));
        f.setWeight(QFont::DemiBold);
        setFont(f);
        // The 14 extra pixels are the two 7-pixel side insets that paintEvent uses. A tag 50
        // pixels wide gives a chip of 64, while one of 300 is held at 240, which leaves 226 for
        // the text, and paintEvent elides the rest.
        fitToFont(this, [this] { setFixedSize(std::min(240, fontMetrics().horizontalAdvance(_tag) + 14), 23); });
    }
    const QString &tag() const { return _tag; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.16), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the border is drawn sharp
        // and no part of the stroke falls outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(DesktopLayoutTokens::neutralTextColor(t));
        const QRect text = rect().adjusted(7, 0, -7, 0);
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, fontMetrics().elidedText(_tag, Qt::ElideRight, text.width()));
    }

private:
    QString _tag;
};

// A flat filled box (the toolbar strip's surface between its hairlines).
class RichToolbarStrip : public QWidget {
public:
    explicit RichToolbarStrip(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("RichToolbarStrip"));
        // 32 pixels for the controls plus one for each hairline. applyWidth places the content at
        // y 1 with a height of 32, so the three numbers have to change together.
        setFixedHeight(32 + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &t = currentDesktopTheme();
        p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceColor(t));
        p.fillRect(QRect(0, 0, width(), 1), DesktopLayoutTokens::neutralLineColor(t));
        p.fillRect(QRect(0, height() - 1, width(), 1), DesktopLayoutTokens::neutralLineColor(t));
    }
};

// Lays the column out again for its own width.
class RichColumnResizeWatcher : public QObject {
public:
    RichColumnResizeWatcher(QObject *parent, std::function<void()> onResize)
        : QObject(parent), _onResize(std::move(onResize)) {}

protected:
    // The column can change width while the view keeps its size, as when the outline opens or the
    // divider moves, and the view's own resizeEvent doesn't see that. The new geometry is already
    // set when the event arrives. Returning false lets the column handle its resize as usual.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            _onResize();
        return false;
    }

private:
    std::function<void()> _onResize;
};

// The vertical hairline between the strip's own buttons and the editor's toolbar.
class RichToolbarDivider : public QWidget {
public:
    RichToolbarDivider() {
        setObjectName(QStringLiteral("RichToolbarDivider"));
        setFixedSize(9, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // In a box 9 wide the line is at x 4, with 4 clear pixels on each side. In a height of 32
        // it runs from y 8 to y 24.
        p.fillRect(QRect(width() / 2, 8, 1, height() - 16), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12));
    }
};

// The title field's autofocus: it takes the focus as soon as it is on screen (a child added to a
// shown layout is shown a turn later), with the caret after its text, where typing goes on, when
// the whole title fits; a longer one keeps its start in sight. Whether it fits is known only once
// the field has its width, which can come after the focus (a field shown before its layout ran is
// a few pixels wide): until the user types, clicks or leaves the field, each new width places the
// caret again. A press of a mouse button in the window before the focus is the user's own choice,
// made first: the title leaves the focus there. (Keys typed meanwhile are held for the field by
// the note's creation.)
class TitleAutofocus : public QObject {
public:
    explicit TitleAutofocus(QLineEdit *field) : QObject(field), _field(field), _fieldObject(field) {
        field->installEventFilter(this);
        // The application-wide filter is needed to see mouse presses on other widgets. Events of
        // the field itself now pass through this filter twice, once for each installation, so the
        // handling below has to tolerate repeats.
        qApp->installEventFilter(this);
        if (field->isVisible())
            grant();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
            // The field's Show event comes through both installed filters, and _granting keeps the
            // second pass from queuing another grant. The timer has this object as its context, so
            // the call is dropped if the field and its autofocus are destroyed first.
            if (watched == _fieldObject && !_granting && !_granted) {
                _granting = true;
                QTimer::singleShot(0, this, [this] { grant(); });
            }
            break;
        case QEvent::Resize:
            if (_granted && watched == _fieldObject)
                placeCaret();
            break;
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::FocusOut:
            // Ends the autofocus at the first sign that the user has taken over or the focus has
            // left, so a later resize no longer moves the caret. Deletion is deferred because this
            // object is still inside its own event filter, and the event itself goes on to the
            // field.
            if (_granted && watched == _fieldObject)
                deleteLater();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Presses in other windows don't count. _withdrawn is needed besides deleteLater
            // because a grant already queued by the Show event may run before the deferred
            // deletion does, and it must then leave the focus alone. After the grant, a press in
            // the window simply ends the caret placing.
            if (widget && _field && widget->window() == _field->window()) {
                _withdrawn = true;
                deleteLater();
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void grant() {
        QLineEdit *f = _field;
        // Checked again here because a turn of the event loop may have passed since the Show
        // event, in which the field could have been hidden or disabled, or the user could have
        // pressed elsewhere. The attempt isn't repeated: the object goes away and the focus stays
        // where it is.
        if (_withdrawn || !f || !f->isVisible() || !f->isEnabled()) {
            deleteLater();
            return;
        }
        _granted = true;
        f->setFocus(Qt::OtherFocusReason);
        placeCaret();
    }
    void placeCaret() {
        QLineEdit *f = _field;
        if (!f)
            return;
        // The pixels left for text, with 4 held back. In a field with a contents width of 300 and
        // no text margins, room is 296: a title 296 wide gets the caret at its end, and one of 297
        // gets it at position 0.
        const int room = f->contentsRect().width() - f->textMargins().left() - f->textMargins().right() - 4;
        f->setCursorPosition(f->fontMetrics().horizontalAdvance(f->text()) <= room ? int(f->text().size()) : 0);
    }

    QPointer<QLineEdit> _field;
    // The field's plain address: a field being destroyed is no longer a QLineEdit, and it still
    // sends events (its focus going out) that the filter compares with it.
    const QObject *_fieldObject;
    bool _granting = false;
    bool _granted = false;
    bool _withdrawn = false;
};

// Calls back each time the outline pane opens (its width leaves 0).
class RichOutlineOpenWatcher : public QObject {
public:
    RichOutlineOpenWatcher(QWidget *pane, std::function<void()> onOpen) : QObject(pane), _onOpen(std::move(onOpen)) {
        pane->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            // The old width is -1 when Qt reports no earlier size, so the test is for 0 or less.
            // Going from 0 to 300 calls back; going from 300 to 420, or back to 0, does not. A
            // pane that widens in steps calls back on the first step alone.
            if (resize->oldSize().width() <= 0 && resize->size().width() > 0)
                _onOpen();
        }
        return false;
    }

private:
    std::function<void()> _onOpen;
};

} // namespace

ZorvRichContentView::ZorvRichContentView(ZorvRichContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvRichContentView"));
    // The editor draws from the colours it was built with: a brightness change while
    // the note is open gives it the new ones.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { followTheme(); });
}

// The editor views refer to their instance's controllers: they go first.
ZorvRichContentView::~ZorvRichContentView() { delete _split; }

// Empties a layout and deletes its widgets at once, not through deleteLater. Each item is taken
// out before its widget goes, and an item with no widget is simply deleted. Widgets inside a
// nested layout would not be deleted, so the callers add widgets directly. Pointers to the deleted
// widgets have to be cleared by the caller.
void ZorvRichContentView::clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ZorvRichContentView::dropEditorInstance() {
    if (_column) {
        clearLayout(_column->layout());
        // The cleared pointers matter before the next build(): a resize can still call applyWidth
        // and a theme change can call followTheme, and both test these members to see what exists.
        _headerFrames.clear();
        _titleRow = _metadataRow = _metadataTags = _metadataTime = _toolbarStrip = _toolbarContent = nullptr;
        _titleField = nullptr;
        _saveButton = _toolbarTagButton = nullptr;
        _menu = nullptr;
        _editor = nullptr;
        _body = _stateView = _emptyHint = nullptr;
    }
    if (_outlinePane)
        clearLayout(_outlinePane->layout());
    _outlineBootstrap = nullptr;
    // The key holds the bootstrap as a bare value to compare, so a new instance could match the
    // old one. With the key reset, the next build() rebuilds the column whatever it finds.
    _columnKey.reset();
    if (controller())
        controller()->updateView();
}

ZorvRichContentController *ZorvRichContentView::richController() const {
    return qobject_cast<ZorvRichContentController *>(controller());
}

void ZorvRichContentView::build() {
    ZorvRichContentController *c = richController();
    if (!c)
        return;
    // Wires the signal once per controller. build() runs many times, and connecting on each run
    // would stack up slots that each drop the editor. When the controller has been exchanged, all
    // connections from the old one to this view are cut first, so it can no longer clear the new
    // one's column.
    if (_connected != c) {
        if (_connected)
            QObject::disconnect(_connected, nullptr, this, nullptr);
        _connected = c;
        connect(c, &ZorvRichContentController::richTextInstanceChanged, this, [this] { dropEditorInstance(); });
    }
    // The split, the column and the outline pane are made on the first build() and kept for the
    // life of the view. Later builds replace what is inside the two panes, so the divider position
    // and the watchers installed here survive.
    if (!_split) {
        _column = new QWidget;
        _column->setObjectName(QStringLiteral("RichNoteColumn"));
        _column->installEventFilter(new RichColumnResizeWatcher(_column, [this] { applyWidth(); }));
        auto *columnLayout = new QVBoxLayout(_column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        _outlinePane = new QWidget;
        _outlinePane->setObjectName(QStringLiteral("RichOutlinePane"));
        // Gives the keyboard to the outline when its pane opens. The child is looked up at that
        // moment because buildOutline may have replaced it since. A pane holding the plain
        // OutlineTree has no matching child, and the focus stays where it is.
        new RichOutlineOpenWatcher(_outlinePane, [this] {
            for (QObject *child : _outlinePane->children())
                if (auto *panel = dynamic_cast<richtext::ZorvOutlinePanel *>(child))
                    panel->tree()->setFocus(Qt::OtherFocusReason);
        });
        auto *outlineLayout = new QVBoxLayout(_outlinePane);
        outlineLayout->setContentsMargins(0, 0, 0, 0);
        ui::SplitLayout::Settings s;
        s.primary = _outlinePane;
        s.secondary = _column;
        s.primarySize = 0;
        s.primaryMinSize = 300;
        s.secondaryMinSize = 400;
        s.primaryPosition = ui::PrimaryPosition::right;
        s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
        _split = new ui::SplitLayout(c->splitLayoutController(), std::move(s), this);
        _split->setGeometry(rect());
        _split->show();
    }
    buildOutline();
    // These three values decide which widgets the column has: the editor instance, whether loading
    // failed, and whether the toolbar is fixed. New tags, a new update time or a new save state
    // leave the key equal, so they don't rebuild the editor under the user's cursor.
    const ColumnKey key{c->richTextBootstrap(), c->richTextLoadError().has_value(),
                        c->desktopToolbarMode() == richtext::ZorvDesktopToolbarMode::fixed};
    if (!_columnKey || !(*_columnKey == key)) {
        _columnKey = key;
        buildColumn();
    }
    // Runs after buildColumn because the new widgets start unfilled: the tag row is empty, the
    // time label has no text and the toolbar content has no geometry. When the column is kept,
    // these two calls are the whole update.
    syncParts();
    applyWidth();
}

void ZorvRichContentView::buildOutline() {
    ZorvRichContentController *c = richController();
    richtext::ZorvEditorBootstrap *bootstrap = c->richTextBootstrap();
    const bool rich = bootstrap && bootstrap->outlineController() && !c->richTextLoadError();
    // Keeps the pane while its kind and its bootstrap are unchanged, since remaking it on each
    // build() would throw away the tree the user is working in. An empty pane is filled in any
    // case, which covers the first build and the one after dropEditorInstance().
    if (_outlinePane->layout()->count() > 0 && rich == _outlineForRichText && bootstrap == _outlineBootstrap)
        return;
    _outlineForRichText = rich;
    _outlineBootstrap = bootstrap;
    clearLayout(_outlinePane->layout());
    QWidget *pane = nullptr;
    if (rich) {
        // The lambda below keeps its own copy of the theme, because it may run after this method
        // has returned and the local is gone.
        const richtext::EditorTheme theme = noteEditorTheme(this);
        pane = new richtext::ZorvOutlinePanel(
            bootstrap->outlineController(), 300,
            [theme](QWidget *parent) -> QWidget * {
                auto *empty = new QLabel(QStringLiteral("暂无大纲"), parent);
                empty->setObjectName(QStringLiteral("RichOutlineEmpty"));
                empty->setAlignment(Qt::AlignCenter);
                QPalette palette = empty->palette();
                palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.value_or(theme.onSurface));
                empty->setPalette(palette);
                return empty;
            },
            theme);
    } else {
        pane = new OutlineTree(c->outlineController());
    }
    // The outline takes the focus when it is first seen: a pane still closed (0 wide) would take
    // it from the note as the note shows, so the tree's autofocus waits for the pane to open.
    const ui::SplitLayoutController *split = c->splitLayoutController();
    // A missing split controller is treated as a closed pane. When the pane is opened later, the
    // watcher made in build() gives the tree the focus that is held back here. The plain
    // OutlineTree fails the cast and is left as it is.
    if (auto *panel = dynamic_cast<richtext::ZorvOutlinePanel *>(pane); panel && (!split || split->position <= 0))
        panel->tree()->setAutofocus(false);
    _outlinePane->layout()->addWidget(pane);
}

QWidget *ZorvRichContentView::buildHeaderFrame(QWidget *header) {
    // The header at the content width, aligned like the text (applyWidth places it).
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("RichHeaderFrame"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    auto *tabFilter = new RichHeaderTabFilter(frame, QPointer<ZorvRichContentController>(richController()));
    frame->installEventFilter(tabFilter);
    // findChildren searches all levels, but it finds just what exists now, so the header must be
    // complete before it is framed. Tag chips and the tag hint are added later without the filter,
    // which does no harm because they take no keyboard focus.
    for (QWidget *child : header->findChildren<QWidget *>())
        child->installEventFilter(tabFilter);
    // Remembered so that applyWidth can set the frame's side margins. Until it runs, the header
    // spans the full width of the column.
    _headerFrames.push_back(frame);
    return frame;
}

// Makes the title field, the save button and the menu, for both toolbar modes. In floating mode
// there is no toolbar strip, so the row also carries the outline button. In fixed mode the strip
// has that button, and the row gets 6 pixels of space above and below instead.
QWidget *ZorvRichContentView::buildTitleRow(bool withOutlineButton) {
    ZorvRichContentController *c = richController();
    QPointer<ZorvRichContentController> owner(c);
    QPointer<ZorvRichContentView> self(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("RichTitleRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, withOutlineButton ? 0 : 6, 0, withOutlineButton ? 0 : 6);
    layout->setSpacing(4);
    _titleField = new QLineEdit(row);
    _titleField->setObjectName(QStringLiteral("RichTitleField"));
    _titleField->setPlaceholderText(QStringLiteral("笔记标题"));
    _titleField->setFrame(false);
    QFont f = _titleField->font();
    f.setPixelSize(scaledTextPixels(22));
    f.setWeight(QFont::DemiBold);
    _titleField->setFont(f);
    // The field's height follows its font, which a font size change scales in place.
    QLineEdit *fitted = _titleField;
    // A font of 22 pixels gives 26.4, rounded up to 27, plus 8, so the field is 35 high.
    fitToFont(_titleField, [fitted] { fitted->setFixedHeight(int(std::ceil(fitted->font().pixelSize() * 1.2)) + 8); });
    _titleField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // A title longer than the field shows its start, not the end where setText leaves the cursor.
    if (NoteTitleController *title = c->titleController()) {
        _titleField->setText(title->text());
        _titleField->setCursorPosition(0);
    }
    QPointer<QLineEdit> field(_titleField);
    // textEdited is sent for the user's typing and not for setText, so the title written back by
    // the handler below can't return here and start another update.
    QObject::connect(_titleField, &QLineEdit::textEdited, _titleField, [owner](const QString &text) {
        if (owner)
            fireAndForget(owner->updateTitle(text));
    });
    QObject::connect(_titleField, &QLineEdit::returnPressed, _titleField, [owner] {
        if (owner)
            owner->requestRichTextFocus();
    });
    if (NoteTitleController *title = c->titleController()) {
        // The stored title is the field's text trimmed: its echo leaves a space being typed.
        QObject::connect(title, &NoteTitleController::changed, _titleField, [field, title] {
            // With "Plan " in the field and "Plan" stored, the trimmed texts match and the field
            // is left alone; setText would remove the space before the next word is typed. A real
            // difference replaces the text. While the field has the focus the cursor stays at the
            // end, where setText leaves it.
            if (field && field->text().trimmed() != title->text()) {
                field->setText(title->text());
                if (!field->hasFocus())
                    field->setCursorPosition(0);
            }
        });
    }
    layout->addWidget(_titleField, 1);
    // This action holds until the first syncParts(), which replaces it with one that depends on
    // the controller's isCache().
    _saveButton = richViewIconButton(QStringLiteral("save"), QStringLiteral("保存数据"), [owner, self] {
        if (owner)
            fireAndForget(runUserSave(owner->saveNote(), self.data()));
    });
    _saveButton->setObjectName(QStringLiteral("RichSaveButton"));
    layout->addWidget(_saveButton);
    if (withOutlineButton) {
        auto *outline = richViewIconButton(QStringLiteral("list-tree"), QStringLiteral("显示大纲"), [owner] {
            if (owner && owner->splitLayoutController()) {
                owner->setOutlineToggled(true);
                owner->splitLayoutController()->togglePrimary();
            }
        });
        outline->setObjectName(QStringLiteral("RichOutlineButton"));
        layout->addWidget(outline);
    }
    // The menu gets a callback and not a finished list, so entries are worked out from the
    // controller's state when they are asked for. If the view is gone by then, the list is empty.
    _menu = new NoteMoreMenu([self]() -> QList<NoteMenuEntry> { return self ? self->menuEntries() : QList<NoteMenuEntry>(); });
    layout->addWidget(_menu);
    return row;
}

// Used in floating mode, where there is no strip to hold a tag button. The row is made with an
// empty time label and an empty tag container, and syncParts() fills both.
QWidget *ZorvRichContentView::buildMetadataRow() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("RichMetadataRow"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(28);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content stretch to the row's width when there are few tags and grow past it when
    // the chips need more. With both scroll bars off, the row keeps its height of 28 however many
    // tags there are.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _metadataTime = new QWidget(content);
    _metadataTime->setObjectName(QStringLiteral("RichMetadataTime"));
    auto *timeLayout = new QHBoxLayout(_metadataTime);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(4);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
    timeLayout->addWidget(new LucideIcon(QStringLiteral("clock"), 14, muted));
    auto *time = new QLabel(_metadataTime);
    time->setObjectName(QStringLiteral("RichMetadataTimeText"));
    QFont small = time->font();
    small.setPixelSize(scaledTextPixels(12));
    time->setFont(small);
    QPalette palette = time->palette();
    palette.setColor(QPalette::WindowText, muted);
    time->setPalette(palette);
    timeLayout->addWidget(time);
    row->addWidget(_metadataTime);
    QPointer<ZorvRichContentView> self(this);
    DesktopButton::Settings tag;
    tag.icon = QStringLiteral("tag");
    tag.iconSize = 17;
    tag.tooltip = QStringLiteral("标签");
    tag.style = [](const DesktopTheme &t) {
        DesktopButtonStyle style = DesktopLayoutTokens::iconButtonStyle(t);
        style.fixedSize = QSizeF(24, 24);
        style.padding = QMarginsF();
        return style;
    };
    auto *tagButton = new DesktopButton(std::move(tag), content);
    tagButton->setObjectName(QStringLiteral("RichMetadataTagButton"));
    QPointer<DesktopButton> anchor(tagButton);
    // The action is set after construction because the popup is anchored to the button itself. The
    // true asks for a view update after a change of tags, which is what redraws the chips beside
    // this button.
    tagButton->setOnPressed([self, anchor] {
        if (self && anchor)
            self->showTagPopup(anchor, true);
    });
    row->addWidget(tagButton);
    _metadataTags = new QWidget(content);
    _metadataTags->setObjectName(QStringLiteral("RichMetadataTags"));
    auto *tagsLayout = new QHBoxLayout(_metadataTags);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsLayout->setSpacing(6);
    row->addWidget(_metadataTags);
    row->addStretch(1);
    scroll->setWidget(content);
    _metadataRow = scroll;
    return scroll;
}

void ZorvRichContentView::rebuildMetadataTags() {
    if (!_metadataTags)
        return;
    ZorvRichContentController *c = richController();
    QLayout *layout = _metadataTags->layout();
    // The old widgets leave the layout now but are deleted on a later turn of the event loop,
    // unlike in clearLayout. Until then they are still children of the container, which is why
    // metadataTagTexts reads the layout and not the child list.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Blank tags are left out and the others are trimmed, in their given order. The tags " work "
    // and "" give one chip, "work". If nothing remains, the hint label is shown in place of chips.
    QStringList shown;
    for (const QString &tag : c->selectedTags()) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty())
            shown << trimmed;
    }
    if (shown.isEmpty()) {
        auto *hint = new QLabel(QStringLiteral("选择标签"), _metadataTags);
        hint->setObjectName(QStringLiteral("RichTagHint"));
        QFont f = hint->font();
        f.setPixelSize(scaledTextPixels(12));
        hint->setFont(f);
        QPalette palette = hint->palette();
        QColor muted = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
        muted.setAlphaF(0.6);
        palette.setColor(QPalette::WindowText, muted);
        hint->setPalette(palette);
        layout->addWidget(hint);
        return;
    }
    for (const QString &tag : shown)
        layout->addWidget(new RichTagChip(tag, _metadataTags));
}

// Returns the texts now shown in the tag row, in layout order. With no tags the result isn't
// empty: it holds the hint's text. It is empty when there is no metadata row, as in fixed mode.
// The items are first copied to a list, which the loop then walks.
QStringList ZorvRichContentView::metadataTagTexts() const {
    QStringList out;
    if (!_metadataTags)
        return out;
    for (QLayout *layout = _metadataTags->layout(); QLayoutItem *item : [&] {
             QList<QLayoutItem *> items;
             for (int i = 0; i < layout->count(); ++i)
                 items << layout->itemAt(i);
             return items;
         }()) {
        // RichTagChip declares no Q_OBJECT, so qobject_cast can't be used for it and dynamic_cast
        // does the work. QLabel has the macro.
        if (auto *chip = dynamic_cast<RichTagChip *>(item->widget()))
            out << chip->tag();
        else if (auto *label = qobject_cast<QLabel *>(item->widget()))
            out << label->text();
    }
    return out;
}

// Switches the button between two looks. With no tags it is a plain icon button; with three it
// becomes 50 by 28 and shows the icon beside "3", and with 120 it shows "99+". It must run after
// every buildToolbarStrip(), which makes the button without a count.
void ZorvRichContentView::syncToolbarTagButton() {
    if (!_toolbarTagButton)
        return;
    const int n = richTextTagCount(richController()->selectedTags());
    const QString count = richTextTagCountText(n);
    _toolbarTagButton->setProperty("tagCount", count);
    // The count is captured by value because the builder is kept by the button and can be called
    // after this method has returned.
    _toolbarTagButton->setStyleBuilder([n](const DesktopTheme &t) {
        DesktopButtonStyle style = DesktopLayoutTokens::iconButtonStyle(t);
        if (n > 0) {
            style.fixedSize = QSizeF(50, 28);
            style.padding = QMarginsF();
        }
        return style;
    });
    if (n == 0) {
        _toolbarTagButton->setContent(nullptr);
        _toolbarTagButton->setIcon(QStringLiteral("tag"));
        return;
    }
    auto *content = new QWidget;
    // The content covers the button, so it has to let mouse events through for a press on the icon
    // or the count to reach the button.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    row->addWidget(new LucideIcon(QStringLiteral("tag"), 20));
    auto *label = new QLabel(count);
    label->setObjectName(QStringLiteral("RichToolbarTagCount"));
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(11));
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    row->addWidget(label);
    row->addStretch(1);
    _toolbarTagButton->setContent(content);
}

// Needs a bootstrap, which both callers check first. It overwrites _toolbarStrip, _toolbarContent
// and _toolbarTagButton, so a caller replacing a strip has to keep the old pointer beforehand. The
// content widget is in no layout: it has no proper place until applyWidth() sets its geometry.
QWidget *ZorvRichContentView::buildToolbarStrip() {
    ZorvRichContentController *c = richController();
    richtext::ZorvEditorBootstrap *bootstrap = c->richTextBootstrap();
    auto *strip = new RichToolbarStrip;
    _toolbarStrip = strip;
    _toolbarContent = new QWidget(strip);
    _toolbarContent->setObjectName(QStringLiteral("RichToolbarContent"));
    auto *row = new QHBoxLayout(_toolbarContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QPointer<ZorvRichContentController> owner(c);
    QPointer<ZorvRichContentView> self(this);
    auto *outline = richViewIconButton(QStringLiteral("list-tree"), QStringLiteral("显示大纲"), [owner] {
        if (owner && owner->splitLayoutController()) {
            owner->setOutlineToggled(true);
            owner->splitLayoutController()->togglePrimary();
        }
    });
    outline->setObjectName(QStringLiteral("RichOutlineButton"));
    row->addWidget(outline);
    _toolbarTagButton = richViewIconButton(QStringLiteral("tag"), QStringLiteral("标签"), {});
    _toolbarTagButton->setObjectName(QStringLiteral("RichToolbarTagButton"));
    QPointer<DesktopButton> anchor(_toolbarTagButton);
    _toolbarTagButton->setOnPressed([self, anchor] {
        if (self && anchor)
            self->showTagPopup(anchor, false);
    });
    row->addWidget(_toolbarTagButton);
    row->addWidget(new RichToolbarDivider);
    // Without a toolbar a stretch takes its place, so that the two buttons and the divider stay
    // together at the left and don't spread across the strip.
    if (QWidget *toolbar = buildRichNoteDesktopToolbar(*bootstrap, noteEditorTheme(this), c)) {
        // Held at the strip's height, whatever height the toolbar takes itself.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("RichToolbarHolder"));
        holder->setFixedHeight(32);
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(toolbar, 1, Qt::AlignVCenter);
        row->addWidget(holder, 1);
    } else {
        row->addStretch(1);
    }
    return strip;
}

// The centred panel shown in place of the editor. A busy state shows the progress indicator and
// ignores the icon; otherwise the icon is drawn in the error colour. The equal stretches above and
// below centre the block, and the inner width is limited to 360 so that long messages wrap.
QWidget *ZorvRichContentView::buildEditorState(const QString &title, bool busy, const QString &icon,
                                               const std::optional<QString> &message) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("RichEditorState"));
    box->setProperty("stateTitle", title);
    auto *outer = new QVBoxLayout(box);
    auto *inner = new QWidget(box);
    inner->setMaximumWidth(360);
    auto *column = new QVBoxLayout(inner);
    column->setSpacing(10);
    const ColorScheme scheme = schemeOf(this);
    if (busy)
        column->addWidget(new NoteProgressIndicator(24, std::nullopt, inner), 0, Qt::AlignHCenter);
    else
        column->addWidget(new LucideIcon(icon, 32, schemeColor(scheme.error)), 0, Qt::AlignHCenter);
    auto *titleLabel = new QLabel(title, inner);
    titleLabel->setObjectName(QStringLiteral("RichEditorStateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    if (message) {
        auto *messageLabel = new QLabel(*message, inner);
        messageLabel->setObjectName(QStringLiteral("RichEditorStateMessage"));
        messageLabel->setAlignment(Qt::AlignCenter);
        messageLabel->setWordWrap(true);
        QFont f = messageLabel->font();
        f.setPixelSize(scaledTextPixels(12));
        messageLabel->setFont(f);
        QPalette palette = messageLabel->palette();
        palette.setColor(QPalette::WindowText, schemeColor(scheme.onSurfaceVariant));
        messageLabel->setPalette(palette);
        column->addWidget(messageLabel);
    }
    outer->addStretch(1);
    outer->addWidget(inner, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return box;
}

// Remakes everything in the column for the key that build() has just stored, so the key must be
// set and _column must exist. From top to bottom the column can hold the title, the toolbar strip
// and the body; a loading or failed note ends after a state panel.
void ZorvRichContentView::buildColumn() {
    ZorvRichContentController *c = richController();
    QLayout *layout = _column->layout();
    clearLayout(layout);
    _headerFrames.clear();
    _titleRow = nullptr;
    _titleField = nullptr;
    _saveButton = nullptr;
    _menu = nullptr;
    _metadataRow = nullptr;
    _metadataTags = nullptr;
    _metadataTime = nullptr;
    _toolbarStrip = nullptr;
    _toolbarContent = nullptr;
    _toolbarTagButton = nullptr;
    _editor = nullptr;
    _body = nullptr;
    _stateView = nullptr;
    _emptyHint = nullptr;
    // The new editor hasn't had any padding applied by applyWidth yet. A remembered value would
    // make applyWidth skip it.
    _appliedPadding.reset();

    const ColumnKey key = *_columnKey;
    richtext::ZorvEditorBootstrap *bootstrap = c->richTextBootstrap();
    // In fixed mode the title is above the body and is there even while the note loads or has
    // failed. In floating mode it is part of the editor's top widget, so it appears when the
    // editor is built.
    if (key.fixed) {
        _titleRow = buildTitleRow(false);
        layout->addWidget(buildHeaderFrame(_titleRow));
    }
    // This return and the next leave _editor and _body null, so applyWidth and followTheme skip
    // the editor. They also come before the title's autofocus, so a loading state doesn't use up
    // the one time it is given.
    if (!bootstrap) {
        _stateView = buildEditorState(QStringLiteral("正在加载富文本"), true);
        layout->addWidget(_stateView);
        static_cast<QVBoxLayout *>(layout)->setStretchFactor(_stateView, 1);
        return;
    }
    if (key.failed) {
        _stateView = buildEditorState(QStringLiteral("富文本加载失败"), false, QStringLiteral("triangle-alert"),
                                      QStringLiteral("原始内容已保留，当前不会覆盖保存。"));
        layout->addWidget(_stateView);
        static_cast<QVBoxLayout *>(layout)->setStretchFactor(_stateView, 1);
        return;
    }
    if (key.fixed && bootstrap->toolbarController())
        layout->addWidget(buildToolbarStrip());

    const richtext::EditorTheme theme = noteEditorTheme(this);
    richtext::ZorvEditorBuildOptions options;
    // The note asks for the focus once, and the first to ask takes it: the title field (above
    // the editor in fixed mode, its top element in floating mode) asks as the ready note is first
    // built; the editor's autofocus (fixed mode) comes after it and is not granted, so the caret's
    // place never depends on which of the two is shown last.
    const bool titleAsks = !_titleAutofocused;
    options.autofocus = false; // the title claims it in this build or claimed it before
    options.textColor = theme.onSurface;
    // On the first build the column may not have been laid out and has no width yet, so the view's
    // own width stands in as an estimate. applyWidth() corrects the padding once the column's
    // width is known.
    options.padding = RichTextWidthRules::editorPaddingFor(_column->width() > 0 ? _column->width() : width());
    options.readOnly = false;
    options.textStyle = theme.bodyMedium;
    options.textStyle.color = theme.onSurface.rgba();
    options.textStyle.height = 1.55;
    if (!key.fixed) {
        auto *header = new QWidget;
        header->setObjectName(QStringLiteral("RichScrollableHeader"));
        auto *column = new QVBoxLayout(header);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        _titleRow = buildTitleRow(true);
        column->addWidget(_titleRow);
        column->addWidget(buildMetadataRow());
        // Framing comes last because the Tab filter is installed on the children that exist at
        // this point. The editor receives the finished header as its top widget.
        options.topWidget = buildHeaderFrame(header);
    }
    options.focusNode = c->focusNode();
    options.desktopToolbarMode = c->desktopToolbarMode();
    options.desktopToolbarActions =
        std::make_shared<const richtext::ZorvDefaultDesktopToolbarActions>(richNoteDesktopToolbarActions(c));
    options.theme = theme;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("RichEditorBody"));
    auto *stack = new QGridLayout(_body);
    stack->setContentsMargins(0, 0, 0, 0);
    _editor = bootstrap->buildEditor(options, _body);
    stack->addWidget(_editor, 0, 0);
    // The hint shares grid cell 0, 0 with the editor and, being created after it, lies on top. It
    // passes mouse events through, so a click on it still reaches the editor. syncParts() decides
    // whether it is visible.
    auto *hint = new QLabel(QStringLiteral("暂无正文"), _body);
    hint->setObjectName(QStringLiteral("RichEmptyHint"));
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setAlignment(Qt::AlignCenter);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.value_or(theme.onSurface));
    hint->setPalette(palette);
    _emptyHint = hint;
    stack->addWidget(_emptyHint, 0, 0, Qt::AlignCenter);
    layout->addWidget(_body);
    static_cast<QVBoxLayout *>(layout)->setStretchFactor(_body, 1);
    // The title field takes the focus once the note is ready, the first time this view shows
    // one; later builds leave the focus where the user put it.
    if (titleAsks && _titleField) {
        // The flag belongs to the view and isn't reset by dropEditorInstance() or a change of
        // toolbar mode, so neither takes the focus again. The helper is a child of the field and
        // is destroyed with it.
        _titleAutofocused = true;
        new TitleAutofocus(_titleField);
    }
}

// Updates the open editor in place, since rebuilding the column would replace the editor and the
// title field while they are in use. With no editor there is nothing to follow, and the next
// buildColumn() reads the current theme itself.
void ZorvRichContentView::followTheme() {
    if (!_editor)
        return;
    const richtext::EditorTheme theme = noteEditorTheme(this);
    // Works on a copy of the settings and hands it back whole, so the options not touched here
    // keep their values. An equal theme ends the method early, before the strip and the outline
    // are remade for nothing.
    richtext::ZorvRichTextEditorSettings settings = _editor->settings();
    if (settings.theme == theme)
        return;
    settings.theme = theme;
    settings.textColor = theme.onSurface;
    // The body's size as the build takes it, so a font size change reaches the paragraphs, list
    // items and table cells of the open note at once.
    settings.textStyle.fontSize = theme.bodyMedium.fontSize;
    settings.textStyle.color = theme.onSurface.rgba();
    ZorvRichContentController *c = richController();
    richtext::ZorvEditorBootstrap *bootstrap = c ? c->richTextBootstrap() : nullptr;
    // The selection toolbar's builder was made with the earlier theme, so it is requested again
    // with the new one.
    if (bootstrap && bootstrap->toolbarController())
        settings.selectionToolbarBuilder = bootstrap->selectionToolbarBuilder(richNoteDesktopToolbarActions(c), theme);
    _editor->updateSettings(std::move(settings));
    if (_emptyHint) {
        QPalette palette = _emptyHint->palette();
        palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.value_or(theme.onSurface));
        _emptyHint->setPalette(palette);
    }
    // The toolbar strip and the outline hold no state of their own: they are made again.
    if (_toolbarStrip && _column && bootstrap) {
        auto *column = static_cast<QVBoxLayout *>(_column->layout());
        const int at = column->indexOf(_toolbarStrip);
        if (at >= 0) {
            // The old pointer is kept because buildToolbarStrip() overwrites _toolbarStrip. The
            // new strip takes the old one's index, which moves the old one down by one until it is
            // removed. With the title frame at 0 and the strip at 1, the new strip ends at 1 and
            // the body stays at 2.
            QWidget *old = _toolbarStrip;
            QWidget *strip = buildToolbarStrip();
            column->insertWidget(at, strip);
            column->removeWidget(old);
            delete old;
            // The new strip starts with no tag count and no geometry for its content, so both are
            // set here without waiting for the next build().
            syncToolbarTagButton();
            applyWidth();
        }
    }
    if (_outlinePane) {
        // Forgetting the bootstrap makes buildOutline's check for an unchanged pane fail, which
        // forces a new outline in the new colours. An empty pane is left for the next build() to
        // fill.
        _outlineBootstrap = nullptr;
        if (_outlinePane->layout()->count() > 0)
            buildOutline();
    }
}

// Brings the parts that change without a rebuild up to date with the controller. Which parts exist
// depends on the toolbar mode and the loading state, so each one is tested before it is used.
void ZorvRichContentView::syncParts() {
    ZorvRichContentController *c = richController();
    if (_saveButton) {
        QPointer<ZorvRichContentController> owner(c);
        QPointer<QWidget> where(this);
        // An empty function takes the save action away when isCache() is false. Both branches are
        // written as std::function because the conditional operator can't find a common type for a
        // lambda and an empty value.
        _saveButton->setOnPressed(c->isCache() ? std::function<void()>([owner, where] {
            if (owner)
                fireAndForget(runUserSave(owner->saveNote(), where));
        })
                                               : std::function<void()>());
    }
    if (_metadataTime) {
        const std::optional<Moment> updated = c->updateTime();
        // A note with no update time hides the clock icon together with the label, since both are
        // inside this container.
        _metadataTime->setVisible(updated.has_value());
        if (auto *text = _metadataTime->findChild<QLabel *>(QStringLiteral("RichMetadataTimeText")))
            text->setText(updated ? ZorvDateUtils::getDateTimeString(*updated) : QString());
    }
    rebuildMetadataTags();
    syncToolbarTagButton();
    if (_emptyHint) {
        richtext::ZorvRichTextController *editor = c->richTextController();
        // The hint is for a document that exists and has no blocks. While there is no controller
        // or document yet, it stays hidden, so a note still loading isn't shown as empty. One
        // block is enough to hide it, even if that block has no text.
        _emptyHint->setVisible(editor && editor->document() && editor->document()->blockCount() == 0);
    }
}

// Lines up the header, the toolbar content and the editor text for the column's current width. It
// is called from build(), from the view's resize and from the column's own resize, so it has to
// cope with parts that don't exist and stay cheap when nothing changed.
void ZorvRichContentView::applyWidth() {
    if (!_column)
        return;
    const double width = _column->width();
    const double content = RichTextWidthRules::contentWidthFor(width);
    const QMarginsF padding = RichTextWidthRules::editorPaddingFor(width);
    // Dropping the fraction here doesn't change the header's width, since its right margin is
    // worked out from this integer. With a surplus of 201, left is 100 and the right margin is 201
    // - 100 + 24 = 125, so the header is 24 narrower than the content, just as with a surplus of
    // 200.
    const int left = int(padding.left());
    for (const QPointer<QWidget> &frame : _headerFrames) {
        if (!frame)
            continue;
        // The header takes the content width less the editor's right gutter, from E.
        frame->layout()->setContentsMargins(left, 0, std::max(0, int(width - left - content + 24)), 0);
    }
    // Starts one pixel down, below the upper hairline, and takes the full content width without
    // the editor's 24-pixel right gutter.
    if (_toolbarContent && _toolbarStrip)
        _toolbarContent->setGeometry(left, 1, int(content), 32);
    // In a column no wider than maxContentWidth the padding is the same at every width, so
    // resizing there sends no settings to the editor. The inner test also spares a new editor that
    // was already built with the right padding.
    if (_editor && (!_appliedPadding || *_appliedPadding != padding)) {
        _appliedPadding = padding;
        richtext::ZorvRichTextEditorSettings settings = _editor->settings();
        if (settings.padding != padding) {
            settings.padding = padding;
            _editor->updateSettings(std::move(settings));
        }
    }
}

// The split is in no layout, so its geometry has to follow the view by hand. It is resized first
// because applyWidth() reads the width the column gets from it.
void ZorvRichContentView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (_split)
        _split->setGeometry(rect());
    applyWidth();
}

// ---- menu and dialogs ----

bool ZorvRichContentView::canOpenHistory() const {
    auto *c = richController();
    return c && noteCanOpenHistory(*c);
}

// Builds the whole menu from the controller's present state. The actions hold guarded pointers and
// not raw ones, because a menu entry can be chosen after the view or the controller is gone; it
// then does nothing. Without a controller the list is still made, with saving and history
// disabled.
QList<NoteMenuEntry> ZorvRichContentView::menuEntries() {
    ZorvRichContentController *c = richController();
    QPointer<ZorvRichContentView> self(this);
    QPointer<ZorvRichContentController> owner(c);
    // Three small adapters turn a member function into a menu action. This one is for the view's
    // own dialogs and passes the view as their parent widget. withContext starts a controller
    // coroutine that needs a widget, and plain starts one that doesn't.
    const auto withView = [self](void (ZorvRichContentView::*open)(QWidget *)) {
        return [self, open] {
            if (self)
                (self.data()->*open)(self);
        };
    };
    const auto withContext = [self, owner](QCoro::Task<> (ZorvRichContentController::*run)(QWidget *)) {
        return [self, owner, run] {
            if (owner)
                fireAndForget((owner.data()->*run)(self));
        };
    };
    const auto plain = [owner](QCoro::Task<> (ZorvRichContentController::*run)()) {
        return [owner, run] {
            if (owner)
                fireAndForget((owner.data()->*run)());
        };
    };
    const richtext::ZorvDesktopToolbarMode mode = c ? c->desktopToolbarMode() : richtext::ZorvDesktopToolbarMode::fixed;
    const auto setMode = [owner](richtext::ZorvDesktopToolbarMode to) {
        return [owner, to] {
            if (owner)
                owner->setDesktopToolbarMode(to);
        };
    };
    QList<NoteMenuEntry> out;
    out << NoteMenuEntry{QStringLiteral("upload"), QStringLiteral("保存"), c && c->isCache(), plain(&ZorvRichContentController::saveNote)};
    out << NoteMenuEntry{QStringLiteral("history"), QStringLiteral("历史版本"), canOpenHistory(),
                         withView(&ZorvRichContentView::showHistoryDialog)};
    NoteMenuEntry toolbarMode{QStringLiteral("panel-left"), QStringLiteral("工具栏模式")};
    NoteMenuEntry fixedRow{QString(), QStringLiteral("固定工具栏"), true, setMode(richtext::ZorvDesktopToolbarMode::fixed)};
    fixedRow.checked = mode == richtext::ZorvDesktopToolbarMode::fixed;
    NoteMenuEntry floatingRow{QString(), QStringLiteral("选区悬浮工具栏"), true,
                              setMode(richtext::ZorvDesktopToolbarMode::selectionFloating)};
    floatingRow.checked = mode == richtext::ZorvDesktopToolbarMode::selectionFloating;
    toolbarMode.children = {fixedRow, floatingRow};
    out << toolbarMode;
    NoteMenuEntry copy{QStringLiteral("copy"), QStringLiteral("复制")};
    copy.children = {
        NoteMenuEntry{QString(), QStringLiteral("复制纯文本"), true, withContext(&ZorvRichContentController::copyAsText)},
        NoteMenuEntry{QString(), QStringLiteral("复制富文本"), true, withContext(&ZorvRichContentController::copyAsRichText)},
        NoteMenuEntry{QString(), QStringLiteral("复制 Markdown"), true,
                      withContext(&ZorvRichContentController::copyAsMarkdown)},
        NoteMenuEntry{QString(), QStringLiteral("复制链接"), true,
                      [owner] {
                          if (owner)
                              owner->copyAsInternalLink();
                      }},
    };
    out << copy;
    NoteMenuEntry paste{QStringLiteral("clipboard-paste"), QStringLiteral("粘贴")};
    paste.children = {
        NoteMenuEntry{QString(), QStringLiteral("粘贴纯文本"), true, plain(&ZorvRichContentController::pasteAsText)},
        NoteMenuEntry{QString(), QStringLiteral("粘贴富文本"), true, plain(&ZorvRichContentController::pasteAsRichText)},
        NoteMenuEntry{QString(), QStringLiteral("粘贴 Markdown"), true, plain(&ZorvRichContentController::pasteAsMarkdown)},
        NoteMenuEntry{QString(), QStringLiteral("粘贴 HTML"), true, plain(&ZorvRichContentController::pasteAsHtml)},
    };
    out << paste;
    NoteMenuEntry convert{QStringLiteral("arrow-up-down"), QStringLiteral("转换")};
    convert.children = {
        NoteMenuEntry{QString(), QStringLiteral("转换为思维导图"), true,
                      withContext(&ZorvRichContentController::convertToMindMap)},
        NoteMenuEntry{QString(), QStringLiteral("创建任务"), true,
                      withContext(&ZorvRichContentController::createTaskFromContent)},
    };
    out << convert;
    // For a document node these two entries are left out altogether, while saving and history stay
    // in the list and are switched off when they can't be used.
    if (c && !c->noteProvider()->isDocumentNode()) {
        out << NoteMenuEntry{QStringLiteral("share-2"), QStringLiteral("分享笔记"), true,
                             withView(&ZorvRichContentView::showShareDialog)};
        out << NoteMenuEntry{QStringLiteral("bot"), QStringLiteral("发送到AI员工"), true,
                             withView(&ZorvRichContentView::showSendToEmployeeDialog)};
    }
    NoteMenuEntry exportEntry{QStringLiteral("download"), QStringLiteral("导出")};
    exportEntry.children = {
        NoteMenuEntry{QString(), QStringLiteral("导出为图片"), true, withContext(&ZorvRichContentController::exportAsPng)},
        NoteMenuEntry{QString(), QStringLiteral("导出为 Markdown"), true,
                      withContext(&ZorvRichContentController::exportAsMarkdown)},
        NoteMenuEntry{QString(), QStringLiteral("导出为 PDF"), true, withContext(&ZorvRichContentController::exportAsPdf)},
    };
    out << exportEntry;
    out << NoteMenuEntry{QStringLiteral("info"), QStringLiteral("详情"), true, withView(&ZorvRichContentView::showNoteInfo)};
    return out;
}

void ZorvRichContentView::showNoteInfo(QWidget *context) {
    if (ZorvRichContentController *c = richController())
        fireAndForget(showNoteInfoDialog(context, NoteInfoFields::of(*c)));
}

void ZorvRichContentView::showHistoryDialog(QWidget *context) {
    if (auto *c = richController())
        openNoteHistory(context, *c);
}

void ZorvRichContentView::showShareDialog(QWidget *context) {
    if (auto *c = richController())
        openNoteShare(context, *c);
}

void ZorvRichContentView::showSendToEmployeeDialog(QWidget *context) {
    if (auto *c = richController())
        openNoteSendToEmployee(context, *c);
}

// Opens the tag picker at the given button. A true refreshHeader asks for a view update after each
// change, for the button in the metadata row; the strip's button passes false.
void ZorvRichContentView::showTagPopup(QWidget *anchor, bool refreshHeader) {
    ZorvRichContentController *c = richController();
    if (!c)
        return;
    TagPopupController *picker = c->tagPopupController();
    // The picker belongs to the controller and can be opened again and again, so text left in its
    // input from last time is cleared first.
    picker->clearInputTag();
    QPointer<ZorvRichContentController> owner(c);
    QPointer<TagPopupController> guardedPicker(picker);
    // The namespace is spelled out because this method's own name would hide the free function.
    // The callback may run long after this method has returned, so both objects are checked before
    // use.
    zorv::showTagPopup(anchor, picker, [owner, guardedPicker, refreshHeader] {
        if (!owner || !guardedPicker)
            return;
        // The chosen tags are copied to the controller before updateTags() is called, so that it
        // works with the new selection and not the previous one. The view update comes last, when
        // syncParts() can read the new tags.
        owner->setSelectedTags(guardedPicker->selectTags);
        owner->updateTags();
        if (refreshHeader)
            owner->updateView();
    });
}

} // namespace zorv
