/*
 * Shows one rich-text note on the phone, as a progress ring, a load-error screen or the editor
 * with its title, tags and toolbar. build() picks among them from the controller's state and makes
 * the screen again only when the bootstrap, the load failure or the editability differs from the
 * stored key; syncParts() then refreshes tags, empty hint and find panel on every pass. Edits and
 * taps go out to the host's option callbacks where set, otherwise to the controller, and searches
 * go to a route. When the controller announces another editor instance, the screen is deleted
 * before the next one is built. A small event filter tells user scrolling from scrolling done by
 * code.
 */
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "moc_zorv_mobile_rich_content_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the picker's input controller
#include "kit/desktop/desktop_transparent.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/rich_note_toolbars.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/find_replace_panel.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

using richtext::ZorvEditorPermission;

// ---- scroll reports ----

MobileScrollReporter::MobileScrollReporter(richtext::ZorvRichTextEditor *editor, std::function<void(double)> report)
    : QObject(editor), _editor(editor), _report(std::move(report)) {
    // One filter sits on the viewport, the scroll bar and the editor itself, so a press counts as
    // a drag whether it lands on the text or on the bar. It does not ask which of the three sent
    // the event.
    editor->viewport()->installEventFilter(this);
    editor->verticalScrollBar()->installEventFilter(this);
    editor->installEventFilter(this);
    // valueChanged also fires when code or a relayout moves the bar, so onValueChanged() relies on
    // the flags set by the filter to decide what gets reported.
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onValueChanged(); });
}

// Only watches: it sets the flags and returns false at the end, so the editor still handles each
// event itself.
bool MobileScrollReporter::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        // A press opens a possible drag with nothing moved yet. Only onValueChanged() sets the
        // moved flag, so a plain tap ends without a report.
        _dragging = true;
        _moved = false;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // The end of a drag that moved the content is the end of a user scroll.
        if (_dragging && _moved && _editor && _report)
            _report(_editor->scrollOffset());
        // Cleared after the report above, which reads both flags. From here on a change of value
        // counts as the code's own until the next press or wheel step.
        _dragging = false;
        _moved = false;
        break;
    case QEvent::Wheel:
        // The filter sees the wheel event before the editor scrolls, so the flag is already up
        // when the resulting valueChanged arrives.
        _wheel = true;
        break;
    default:
        break;
    }
    return false;
}

// Reports a change only when a drag or a wheel step stands behind it. A jump made by code with
// neither flag set falls through both branches in silence.
void MobileScrollReporter::onValueChanged() {
    if (!_editor || !_report)
        return;
    // Each change during a drag is reported as it happens, and the release reports the final
    // offset once more. A drag passing 10, 20 and 30 gives four reports, the last two both 30.
    if (_dragging) {
        _moved = true;
        _report(_editor->scrollOffset());
        return;
    }
    if (_wheel) {
        // A wheel step is a user scroll of its own: it ends where it lands.
        _wheel = false;
        _report(_editor->scrollOffset());
    }
}

// ---- the view ----

namespace {

// Where the phone's title and text start: after the rows' column of heading fold arrows (24).
constexpr int kPhoneTextStart = 24;

// A chip as on the desktop, the tag as stored; a tap opens the search for it.
class MobileTagChip : public QWidget {
public:
    // The chip keeps its own copy of the tag, which serves as the drawn text, as the basis of its
    // width and as the value tagTexts() reads back.
    MobileTagChip(QString tag, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _tag(std::move(tag)), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MobileTagChip"));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(11));
        f.setWeight(QFont::DemiBold);
        setFont(f);
        // The width is the text's advance plus 7 px on either side and the height is fixed: a tag
        // 30 px wide gives a chip of 44 by 23.
        fitToFont(this, [this] { setFixedSize(fontMetrics().horizontalAdvance(_tag) + 14, 23); });
    }
    const QString &tag() const { return _tag; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.16);
        p.setPen(QPen(line, 1));
        // A pen 1 px wide is centred on its path, so the half-pixel inset puts the line on whole
        // pixels. On a 44 px chip the outline runs from 0.5 to 43.5 and fills the outermost pixels
        // without being clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _tag);
    }
    // The tap counts on release and only inside the chip, so sliding off before letting go cancels
    // it.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _tag;
    std::function<void()> _onTap;
};

// A tappable group (the update time).
class MobileTapGroup : public QWidget {
public:
    explicit MobileTapGroup(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The time label inside is a plain QLabel, which passes mouse events on to its parent, so a
    // tap on the text ends up here as well.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QColor mobileMuted(const richtext::EditorTheme &theme) { return theme.onSurfaceVariant.value_or(theme.onSurface); }

} // namespace

// Twice the body size, with 14 standing in when the theme gives none: 16 gives 32, and no size
// gives 28.
double ZorvMobileRichContentView::titleFontSize(std::optional<double> bodySize) { return 2 * bodySize.value_or(14); }

// A light theme gets plain white whatever its surface colour is; only a dark theme uses its own
// surfaces.
QColor ZorvMobileRichContentView::editorBackgroundColor(const richtext::EditorTheme &theme) {
    if (!theme.isDark)
        return Qt::white;
    return theme.surfaceContainer.value_or(theme.surface);
}

// Only the progress part is made here. The screen waits for build(), because it needs the
// controller's bootstrap.
ZorvMobileRichContentView::ZorvMobileRichContentView(ZorvRichContentController *controller, Options options,
                                                     QWidget *parent)
    : ui::MvcView(controller, parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("ZorvMobileRichContentView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _progress = new QWidget(this);
    auto *center = new QVBoxLayout(_progress);
    center->addWidget(new NoteProgressIndicator(32, std::nullopt, _progress), 0, Qt::AlignCenter);
    layout->addWidget(_progress);
}

// The editor view refers to its instance's controllers: it goes first.
ZorvMobileRichContentView::~ZorvMobileRichContentView() { delete _screen; }

// Runs when the controller changes its editor instance. The screen goes at once, since its editor
// refers to the old instance's controllers, and the pointers into it are cleared with it so that
// no later sync touches a deleted widget.
void ZorvMobileRichContentView::dropEditorInstance() {
    delete _screen;
    _screen = nullptr;
    _titleField = nullptr;
    _infoPanel = _tagButton = _editorStack = _toolbar = _findPanel = _emptyHint = _loadError = _tagsBox = nullptr;
    _editor = nullptr;
    _findController = nullptr;
    _scrollReporter = nullptr;
    // Without this reset, a next instance with an equal key would make build() skip buildScreen()
    // and leave the view without a screen.
    _key.reset();
    if (controller())
        controller()->updateView();
}

ZorvRichContentController *ZorvMobileRichContentView::richController() const {
    return qobject_cast<ZorvRichContentController *>(controller());
}

// Asks for the explicit hidden state rather than for visibility, so the answer holds even while
// the view itself is not on the screen.
bool ZorvMobileRichContentView::isShowingProgress() const { return !_progress->isHidden(); }

// Needs a controller, no load error, an existing text controller and the edit permission, all
// together. The result is part of the key, so a change of permission rebuilds the screen.
bool ZorvMobileRichContentView::isEditable() const {
    ZorvRichContentController *c = richController();
    return c && !c->richTextLoadError() && c->richTextController() &&
           c->richTextController()->permission() == ZorvEditorPermission::edit;
}

// Fills the whole view, which is why the title field and the tag strip above it can stay
// transparent.
void ZorvMobileRichContentView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), editorBackgroundColor(noteEditorTheme(this)));
}

void ZorvMobileRichContentView::build() {
    ZorvRichContentController *c = richController();
    // Connects once per controller. build() runs many times, and a second connection would drop
    // the instance twice for one signal.
    if (c && _connected != c) {
        if (_connected)
            QObject::disconnect(_connected, nullptr, this, nullptr);
        _connected = c;
        connect(c, &ZorvRichContentController::richTextInstanceChanged, this, [this] { dropEditorInstance(); });
    }
    // No bootstrap means that the note's editor is not there yet: the progress ring shows and
    // nothing below, which relies on a bootstrap, is reached.
    if (!c || !c->richTextBootstrap()) {
        _progress->show();
        if (_screen)
            _screen->hide();
        return;
    }
    _progress->hide();
    // Whatever must force a new screen belongs in this key. While it stays equal the same editor
    // widget is kept, and with it the cursor and the scroll position.
    const Key key{c->richTextBootstrap(), c->richTextLoadError().has_value(), isEditable()};
    if (!_key || !(*_key == key)) {
        // Stored before the call, because buildScreen() reads the key to choose between error
        // screen and editor.
        _key = key;
        buildScreen();
    }
    syncParts();
}

void ZorvMobileRichContentView::pushSearch(const QVariantMap &extra) {
    fireAndForget(Routes::of(this).push(QStringLiteral("/mobile/search"), extra));
}

// Builds the row under the title: the update time, if there is one, and the strip of tags. With
// failed set the tag button is disabled, while time and chips still open searches.
QWidget *ZorvMobileRichContentView::buildInfoPanel(bool failed) {
    ZorvRichContentController *c = richController();
    const richtext::EditorTheme theme = noteEditorTheme(this);
    QPointer<ZorvMobileRichContentView> self(this);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("MobileInfoPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const std::optional<Moment> updated = c->updateTime();
    if (updated) {
        const std::optional<Moment> created = c->createTime();
        auto *group = new MobileTapGroup([self, created, updated] {
            // The label shows the update time, but the search goes to the creation day when it is
            // known. A note created on 3 March and updated on 9 May shows 9 May and searches 3
            // March.
            const std::optional<Moment> day = created ? created : updated;
            if (self && day)
                self->pushSearch({{QStringLiteral("type"), QStringLiteral("笔记")},
                                  {QStringLiteral("date"), day->toRecordString()}});
        });
        group->setObjectName(QStringLiteral("MobileTimeGroup"));
        auto *groupRow = new QHBoxLayout(group);
        groupRow->setContentsMargins(0, 0, 0, 0);
        groupRow->setSpacing(4);
        groupRow->addWidget(new LucideIcon(QStringLiteral("clock"), 14, mobileMuted(theme)));
        auto *time = new QLabel(ZorvDateUtils::getDateTimeString(*updated));
        QFont f = time->font();
        f.setPixelSize(scaledTextPixels(12));
        time->setFont(f);
        QPalette palette = time->palette();
        palette.setColor(QPalette::WindowText, mobileMuted(theme));
        time->setPalette(palette);
        groupRow->addWidget(time);
        row->addWidget(group);
    }
    // The tags sit in a strip of fixed height, tall enough for the 24 px button and the 23 px
    // chips. Many tags therefore scroll sideways, with no bars shown, instead of making the header
    // taller.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(28);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *tags = new QWidget;
    tags->setObjectName(QStringLiteral("MobileTags"));
    tags->setAutoFillBackground(false);
    auto *tagRow = new QHBoxLayout(tags);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->setSpacing(8);
    auto *tagButton = new QToolButton;
    tagButton->setObjectName(QStringLiteral("MobileTagButton"));
    tagButton->setAutoRaise(true);
    tagButton->setFixedSize(24, 24);
    tagButton->setIconSize(QSize(18, 18));
    tagButton->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("tag"), 18, mobileMuted(theme), std::nullopt,
                                                         devicePixelRatioF()})));
    tagButton->setEnabled(!failed);
    QPointer<QToolButton> button(tagButton);
    QObject::connect(tagButton, &QToolButton::clicked, tagButton, [self, button] {
        if (!self || !button)
            return;
        // A host's handler replaces the built-in picker altogether; nothing below runs then.
        if (self->_options.onTagButtonPressed) {
            self->_options.onTagButtonPressed(button);
            return;
        }
        ZorvRichContentController *owner = self->richController();
        if (!owner)
            return;
        TagPopupController *picker = owner->tagPopupController();
        // The picker belongs to the note's controller and is used again on each opening, so text
        // left in its input is cleared first.
        picker->clearInputTag();
        // The popup's callback can run after this function has returned, so it holds guarded
        // pointers and does nothing once either controller is gone.
        QPointer<ZorvRichContentController> guarded(owner);
        QPointer<TagPopupController> guardedPicker(picker);
        ui::CustomDropMenuOptions options;
        options.modal = true;
        fireAndForget(ui::showCustomDropMenu(
            [picker, guarded, guardedPicker](QWidget *popup) -> QWidget * {
                return new TagPopupWidget(picker, [guarded, guardedPicker] {
                    if (!guarded || !guardedPicker)
                        return;
                    // The picker's choice goes to the controller first and the view update comes
                    // last, so that rebuildTags() reads the new selection.
                    guarded->setSelectedTags(guardedPicker->selectTags);
                    guarded->updateTags();
                    guarded->updateView();
                }, false, popup);
            },
            button, 300, 300, options));
    });
    _tagButton = tagButton;
    tagRow->addWidget(tagButton);
    _tagsBox = tags;
    // The new strip holds no chips yet. If the remembered list stayed, an unchanged selection
    // would make rebuildTags() return early and leave the strip empty. The button must already be
    // in the row by now, since that method keeps the first item.
    _shownTags.reset();
    rebuildTags();
    scroll->setWidget(tags);
    row->addWidget(scroll, 1);
    _infoPanel = panel;
    return panel;
}

void ZorvMobileRichContentView::rebuildTags() {
    ZorvRichContentController *c = richController();
    if (!_tagsBox || !c)
        return;
    const QStringList selected = c->selectedTags();
    // The remembered list is optional, and an unset one equals no list, not even an empty one. The
    // first call after a reset therefore always builds, while later calls with the same tags cost
    // nothing.
    if (_shownTags == selected)
        return;
    _shownTags = selected;
    const richtext::EditorTheme theme = noteEditorTheme(this);
    QPointer<ZorvMobileRichContentView> self(this);
    QLayout *tagRow = _tagsBox->layout();
    // The tag button stays first; the chips or the hint after it are made again.
    while (tagRow->count() > 1) {
        // Taking index 1 each time shifts the rest down: button, two chips and stretch need three
        // rounds. The stretch has no widget, and deleting null does nothing.
        QLayoutItem *item = tagRow->takeAt(1);
        delete item->widget();
        delete item;
    }
    // A stored note without tags has one empty tag (its tags text ""), and a blank tag gets no chip.
    const bool noChip = std::all_of(selected.cbegin(), selected.cend(), [](const QString &t) { return t.trimmed().isEmpty(); });
    // An empty list counts as having no chip too, because all_of is true for it. One real tag is
    // enough to leave the hint out.
    if (noChip) {
        auto *hint = new QLabel(QStringLiteral("选择标签"));
        hint->setObjectName(QStringLiteral("MobileTagHint"));
        QFont f = hint->font();
        f.setPixelSize(scaledTextPixels(12));
        hint->setFont(f);
        QPalette palette = hint->palette();
        QColor color = theme.onSurface;
        color.setAlphaF(0.5);
        palette.setColor(QPalette::WindowText, color);
        hint->setPalette(palette);
        tagRow->addWidget(hint);
    }
    for (const QString &tag : selected) {
        // Blank entries can stand beside real ones: a list of "" and "work" gives a single chip,
        // "work".
        if (tag.trimmed().isEmpty())
            continue;
        tagRow->addWidget(new MobileTagChip(tag, [self, tag] {
            if (self)
                self->pushSearch({{QStringLiteral("type"), QStringLiteral("笔记")}, {QStringLiteral("tag"), tag}});
        }));
    }
    // The stretch keeps the chips packed to the left. The cast holds because buildInfoPanel()
    // gives the tags box a QHBoxLayout.
    static_cast<QHBoxLayout *>(tagRow)->addStretch(1);
}

QStringList ZorvMobileRichContentView::tagTexts() const {
    QStringList out;
    if (!_infoPanel)
        return out;
    // The chip class has no Q_OBJECT, so it cannot be searched for by type; the object name
    // decides the cast. The names set in this file for chip and hint must therefore stay in step
    // with the ones tested here.
    for (QWidget *w : _infoPanel->findChildren<QWidget *>()) {
        if (w->objectName() == QStringLiteral("MobileTagChip"))
            out << static_cast<MobileTagChip *>(w)->tag();
        else if (w->objectName() == QStringLiteral("MobileTagHint"))
            out << static_cast<QLabel *>(w)->text();
    }
    return out;
}

// Builds title field and info panel for both kinds of screen. With readOnly set the field takes
// neither text nor focus, and the tag button is disabled through buildInfoPanel().
QWidget *ZorvMobileRichContentView::buildHeader(bool readOnly) {
    ZorvRichContentController *c = richController();
    const richtext::EditorTheme theme = noteEditorTheme(this);
    QPointer<ZorvMobileRichContentView> self(this);
    QPointer<ZorvRichContentController> owner(c);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("MobileRichHeader"));
    auto *column = new QVBoxLayout(header);
    // Off the screen's edges, in line with the text, which starts after the rows' column of
    // heading fold arrows (the editor lays its top widget edge to edge).
    column->setContentsMargins(kPhoneTextStart, 0, 16, 0);
    column->setSpacing(0);
    _titleField = new QLineEdit;
    _titleField->setObjectName(QStringLiteral("MobileTitleField"));
    _titleField->setPlaceholderText(QStringLiteral("标题"));
    // No fill of its own: under the application's style sheet the field filled itself with the
    // palette's base, a band of another grey across the dark screen.
    makeBareLineEdit(_titleField);
    _titleField->setTextMargins(0, 0, 0, 0);
    _titleField->setFixedHeight(48);
    QFont f = _titleField->font();
    // Pixel sizes are whole numbers, so the doubled size is rounded: a body size of 14.3 gives
    // 28.6 and thus 29.
    f.setPixelSize(int(std::lround(titleFontSize(theme.bodyMedium.fontSize)))); // already at the text scale
    f.setWeight(QFont::DemiBold);
    _titleField->setFont(f);
    QPalette palette = _titleField->palette();
    palette.setColor(QPalette::Text, theme.onSurface);
    palette.setColor(QPalette::Base, Qt::transparent);
    _titleField->setPalette(palette);
    if (NoteTitleController *title = c->titleController()) {
        _titleField->setText(title->text());
        QPointer<QLineEdit> field(_titleField);
        // The stored title is the field's text trimmed: its echo leaves a space being typed.
        QObject::connect(title, &NoteTitleController::changed, _titleField, [field, title] {
            // With "Plan " in the field and "Plan" stored, the trimmed texts match and the field
            // is left alone. Calling setText() there would remove the space and move the cursor to
            // the end.
            if (field && field->text().trimmed() != title->text())
                field->setText(title->text());
        });
    }
    if (readOnly) {
        _titleField->setReadOnly(true);
        _titleField->setFocusPolicy(Qt::NoFocus);
    } else {
        // textEdited fires for the user's typing and not for setText(), so a title coming in from
        // the title controller is not sent back as an edit.
        QObject::connect(_titleField, &QLineEdit::textEdited, _titleField, [self, owner](const QString &text) {
            if (!self)
                return;
            // A host that takes title changes does so instead of the controller, so it has to do
            // the storing itself.
            if (self->_options.onTitleChanged) {
                self->_options.onTitleChanged(text);
                return;
            }
            if (owner) {
                fireAndForget(owner->updateTitle(text));
                owner->updateView();
            }
        });
        // Enter moves on from the title to the note's text.
        QObject::connect(_titleField, &QLineEdit::returnPressed, _titleField, [owner] {
            if (owner)
                owner->requestRichTextFocus();
        });
    }
    column->addWidget(_titleField);
    column->addWidget(buildInfoPanel(readOnly));
    return header;
}

// Takes the editor's place below a read-only header. No editor is built on this path, so there is
// no text here that could be edited.
QWidget *ZorvMobileRichContentView::buildLoadError() {
    const richtext::EditorTheme theme = noteEditorTheme(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("MobileLoadError"));
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    outer->addWidget(new LucideIcon(QStringLiteral("triangle-alert"), 32, schemeColor(schemeOf(this).error)), 0, Qt::AlignHCenter);
    for (const QString &text : {QStringLiteral("富文本加载失败"), QStringLiteral("原始内容已保留，当前不会覆盖保存。")}) {
        auto *label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        outer->addWidget(label);
    }
    outer->addStretch(1);
    _loadError = box;
    return box;
}

// Expects a set key and a bootstrap, both ensured by build(). The old tree is deleted first, then
// each pointer into it is cleared, because the branches below fill only some of them and
// syncParts() tests the rest for null.
void ZorvMobileRichContentView::buildScreen() {
    delete _screen;
    _titleField = nullptr;
    _infoPanel = nullptr;
    _tagButton = nullptr;
    _tagsBox = nullptr;
    _editor = nullptr;
    _editorStack = nullptr;
    _toolbar = nullptr;
    _findPanel = nullptr;
    _findController = nullptr;
    _emptyHint = nullptr;
    _loadError = nullptr;
    _scrollReporter = nullptr;

    ZorvRichContentController *c = richController();
    richtext::ZorvEditorBootstrap *bootstrap = c->richTextBootstrap();
    const Key key = *_key;
    _screen = new QWidget(this);
    _screen->setObjectName(QStringLiteral("MobileRichScreen"));
    auto *column = new QVBoxLayout(_screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (key.failed) {
        column->addWidget(buildHeader(true));
        column->addWidget(buildLoadError(), 1);
    } else {
        const richtext::EditorTheme theme = noteEditorTheme(this);
        QPointer<ZorvMobileRichContentView> self(this);
        QPointer<ZorvRichContentController> owner(c);
        richtext::ZorvEditorBuildOptions options;
        options.autofocus = false;
        options.textColor = theme.onSurface;
        // The rows' phone column (24, where a heading's fold arrow goes) keeps the text off the
        // left edge; 16 keep it off the right one.
        options.padding = QMarginsF(0, 10, 16, 24);
        options.readOnly = false;
        options.textStyle = theme.bodyMedium;
        options.textStyle.color = theme.onSurface.rgba();
        options.textStyle.height = 1.55;
        // buildHeader() sets the title, info and tag pointers, so it has to run after they were
        // cleared above.
        options.topWidget = buildHeader(false);
        options.focusNode = c->focusNode();
        options.theme = theme;
        // Passed along with each find request and dismissal, so the controller can tell which
        // editor instance the call comes from.
        const richtext::ZorvEditorBootstrap *instance = bootstrap;
        options.onFindRequested = [owner, instance] {
            if (owner)
                owner->openMobileFindPanel(instance);
        };
        options.onSelectionSearchRequested = [self](const QString &text) {
            if (self)
                self->pushSearch({{QStringLiteral("keyword"), text}});
        };
        _editorStack = new QWidget;
        _editorStack->setObjectName(QStringLiteral("MobileEditorStack"));
        // The editor's rows take the phone's controls, whatever the window's size: the
        // desktop's drag-handle column put the text 84 px in on a screen of 390.
        _editorStack->setProperty("zorvPhoneLayout", true);
        auto *stack = new QGridLayout(_editorStack);
        stack->setContentsMargins(0, 0, 0, 0);
        // Built only once the stack carries the phone property, so the editor can find it on its
        // parent from the start.
        _editor = bootstrap->buildEditor(options, _editorStack);
        stack->addWidget(_editor, 0, 0);
        _emptyHint = new QLabel(QStringLiteral("暂无正文"), _editorStack);
        _emptyHint->setObjectName(QStringLiteral("MobileEmptyHint"));
        // The hint lies over the editor in the same grid cell; taps have to pass through it to put
        // the cursor into the empty text.
        _emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = _emptyHint->palette();
        palette.setColor(QPalette::WindowText, mobileMuted(theme));
        _emptyHint->setPalette(palette);
        stack->addWidget(_emptyHint, 0, 0, Qt::AlignCenter);
        // No reporter is made unless the host listens. It is a child of the editor and goes with
        // it, and it holds a copy of the callback rather than a pointer to this view.
        if (_options.onScrollOffsetChanged) {
            auto report = _options.onScrollOffsetChanged;
            _scrollReporter = new MobileScrollReporter(_editor, [report](double offset) { report(offset); });
        }
        column->addWidget(_editorStack, 1);
        // In this method the edit permission decides only about the toolbar; the editor is built
        // with the same options either way.
        if (key.editable) {
            _toolbar = buildRichNoteMobileToolbar(*bootstrap, theme, c);
            if (_toolbar) {
                _toolbar->setObjectName(QStringLiteral("MobileRichToolbar"));
                column->addWidget(_toolbar);
            }
        }
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(_screen, 1);
    _screen->show();
}

// Runs after every build() pass, whether or not the screen was made again, for the parts that
// change while the key stays equal.
void ZorvMobileRichContentView::syncParts() {
    ZorvRichContentController *c = richController();
    rebuildTags();
    // The error screen has no hint, hence the test.
    if (_emptyHint)
        _emptyHint->setVisible(c->isRichTextDocumentEmpty());
    // The find panel follows the controller's find controller.
    richtext::ZorvFindReplaceController *find = c->mobileFindReplaceController();
    // buildScreen() clears the remembered find controller, so a search still open at that moment
    // differs here and gets its panel on the new screen.
    if (find != _findController) {
        delete _findPanel;
        _findPanel = nullptr;
        _findController = find;
        // Without a find controller the old panel is simply gone, and on the error screen there is
        // no stack to put one in.
        if (find && _editorStack) {
            QPointer<ZorvRichContentController> owner(c);
            const richtext::ZorvEditorBootstrap *instance = c->richTextBootstrap();
            auto *panel = new richtext::ZorvFindReplacePanel(
                find, false,
                [owner, instance] {
                    // Closing only tells the controller. The panel itself is deleted by a later
                    // pass through here, once the controller no longer returns this find
                    // controller.
                    if (owner)
                        owner->dismissMobileFindPanel(instance);
                },
                noteEditorTheme(this), _editorStack);
            panel->setObjectName(QStringLiteral("MobileFindPanel"));
            // Shares the editor's cell and is aligned to the top, so it covers the first rows and
            // does not push the text down.
            static_cast<QGridLayout *>(_editorStack->layout())->addWidget(panel, 0, 0, Qt::AlignTop);
            panel->setContentsMargins(8, 0, 8, 0);
            panel->show();
            _findPanel = panel;
        }
    }
}

} // namespace zorv
