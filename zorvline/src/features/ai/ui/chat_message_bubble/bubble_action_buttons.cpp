/*
 * Offers the actions of a chat message, paints their buttons and draws the card of an error
 * message. A row picks its buttons once, when it is made. A press starts a coroutine that works on
 * the message the row holds at that moment, so setMessage can swap the text under standing
 * buttons. Saving runs from the row through a static function that parses the Markdown, builds the
 * note and hands it to the note service. Results of copying and saving go through one replaceable
 * toast function. Buttons with the same look share a picture in the pixmap cache.
 */
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "moc_bubble_action_buttons.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/color_scheme.h"

#include "features/ai/service/ai_logger.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"
#include "core/space/space_util.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/icons/lucide_icon.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/table/scheme_colors.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorvline_client/note_kind.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>

#include <cmath>

namespace zorv {

namespace {

// These types get an empty row even when they carry text. Both the constructor and setMessage ask
// here, so a type added to the list changes both together.
bool bubbleHasNoActions(const ChatMessage &m) {
    return m.type == ChatMessageType::functionCall || m.type == ChatMessageType::functionResult ||
           m.type == ChatMessageType::permissionRequest;
}

QFont bubbleActionFont(const QFont &base, int pixelSize) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(pixelSize));
    return f;
}

} // namespace

// While a message streams, its content is not consulted, even if the streamed text is still empty.
// A reply that has just begun therefore counts as having no text and gets no buttons yet.
QString bubbleActionText(const ChatMessage &m) { return m.isStreaming ? m.streamingContent : m.content; }

// The function lives in a static made on the first call and is returned by reference, so assigning
// to the result replaces the toast for the whole process.
std::function<void(QWidget *, const QString &)> &BubbleActionButtons::toast() {
    static std::function<void(QWidget *, const QString &)> show = [](QWidget *context, const QString &text) {
        PermissionRequestCard::showToast(context, text);
    };
    return show;
}

// An empty function put into toast() turns toasts off. The context is passed on as it comes, null
// included.
void BubbleActionButtons::showToast(QWidget *context, const QString &text) {
    if (const auto &show = toast())
        show(context, text);
}

// The controller is only borrowed: the row keeps the bare pointer and never deletes it. It may be
// null, in which case copying falls back to plain text and resending does nothing.
BubbleActionButtons::BubbleActionButtons(ChatMessage message, ChatBubbleController *controller, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _controller(controller) {
    setObjectName(QStringLiteral("bubbleActionButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(4);
    // Without actions the top margin of 4 goes too, so the empty row takes no height from its
    // layout. This row never gains buttons later; setMessage returns false once the message has
    // some to offer.
    if (bubbleActionText(_message).isEmpty() || bubbleHasNoActions(_message)) {
        row->setContentsMargins(0, 0, 0, 0);
        return;
    }
    // The buttons' callbacks hold the row weakly, so a callback that runs after the row is gone
    // does nothing.
    QPointer<BubbleActionButtons> self(this);
    row->addWidget(new BubbleActionButton(QStringLiteral("copy"), QStringLiteral("复制"), [self] {
        if (self)
            fireAndForget(self->_copyContent(self));
    }));
    if (_message.role == ChatMessageRole::user) {
        row->addWidget(new BubbleActionButton(QStringLiteral("refresh-cw"), QStringLiteral("重新发送"), [self] {
            if (self)
                fireAndForget(self->_resendMessage());
        }));
    } else {
        row->addWidget(new BubbleActionButton(QStringLiteral("file-plus"), QStringLiteral("存到笔记"), [self] {
            if (self)
                fireAndForget(self->_saveToNote());
        }));
    }
    // The stretch takes the spare width, which keeps the buttons together at the left.
    row->addStretch(1);
}

// On false the stored message is left as it was. A reply growing from "Hel" to "Hello" compares 2
// with 2 and is taken; one going from no text to "Hel" compares 2 with 0 and needs a new row.
bool BubbleActionButtons::setMessage(ChatMessage message) {
    // Numbers the set of buttons: 0 for none, 1 for copy and resend, 2 for copy and save. The
    // conditions repeat those of the constructor and must change with them, or a row would keep
    // buttons that do not fit its message.
    const auto offers = [](const ChatMessage &m) {
        return bubbleActionText(m).isEmpty() || bubbleHasNoActions(m) ? 0 : m.role == ChatMessageRole::user ? 1 : 2;
    };
    if (offers(message) != offers(_message))
        return false;
    // The buttons read the message when pressed.
    _message = std::move(message);
    return true;
}

// Adding a button to the layout makes it a child of the row, and children are found in the order
// they were added, so the list follows the row from left to right.
QStringList BubbleActionButtons::labels() const {
    QStringList out;
    for (const BubbleActionButton *b : findChildren<BubbleActionButton *>())
        out.append(b->label());
    return out;
}

// Prefers the rendered viewer of this message, which copies rich text, and falls back to the raw
// text when there is no controller, no viewer, or one that is not ready.
QCoro::Task<> BubbleActionButtons::_copyContent(QWidget *context) {
    const QString text = bubbleActionText(_message);
    // The widget can be destroyed while the copy is awaited. The guard then turns null, so the
    // toast function gets null and not a dangling pointer.
    QPointer<QWidget> guard(context);
    if (_controller) {
        // The shared pointer stays in the coroutine while it waits, so the viewer's controller
        // outlives the copy even if the bubble lets go of it.
        if (std::shared_ptr<MarkdownViewerController> viewer = _controller->getMarkdownController(_message.id);
            viewer && viewer->ready()) {
            co_await viewer->copyAsRichText(context);
            showToast(guard, QStringLiteral("已复制到剪贴板"));
            co_return;
        }
    }
    // An empty text must not wipe what the user already has on the clipboard.
    if (text.isEmpty())
        co_return;
    QApplication::clipboard()->setText(text);
    showToast(guard, QStringLiteral("已复制到剪贴板"));
}

QCoro::Task<> BubbleActionButtons::_resendMessage() {
    const QString text = bubbleActionText(_message);
    if (text.isEmpty() || !_controller)
        co_return;
    co_await _controller->sendMessage(text);
}

QCoro::Task<> BubbleActionButtons::_saveToNote() { co_await saveMessageToNote(_message, this); }

// A line feed becomes a space and a carriage return vanishes, so "a\r\nb" gives "a b". Markdown
// signs stay: "# Plan\nText" gives "# Plan Text". The cut comes last, so it counts the cleaned
// text.
QString BubbleActionButtons::noteTitle(const QString &text) {
    QString title = text;
    title.replace(u'\n', u' ');
    title.remove(u'\r');
    return chatTextCut(title, 30);
}

// Gives no note for empty Markdown. The arguments are taken by value because the coroutine still
// reads them after it has waited for the parser.
QCoro::Task<std::optional<ZorvNote>> BubbleActionButtons::buildNote(QString markdown, QString spaceId) {
    if (markdown.isEmpty())
        co_return std::nullopt;
    // Handed to the parser by reference, so it has to live in this coroutine until the parsing has
    // finished.
    ZorvWebAssetsFileManager assets(spaceId);
    // A note the user asked for keeps the reply's web pictures as assets of the space.
    const editor::ElementList elements = co_await editor::parseMarkdown(assets, markdown);
    const std::shared_ptr<crdt::YDoc> doc = editor::elementsToYDoc(elements);
    const QString json = editor::yDocToJson(*doc);
    ZorvNote note;
    note.title = noteTitle(markdown);
    note.noteType = QString::fromUtf16(NoteTypeCode::rich);
    note.noteContent = json;
    note.textContent = markdown;
    // The preview is taken from the finished JSON, not from the Markdown, so the document has to
    // be converted first.
    note.previewContent = NoteUtils::previewOfNote(json, 6);
    // One reading of the clock serves both fields, so a new note has equal creation and update
    // times.
    note.createTime = note.updateTime = Moment::now();
    co_return note;
}

// Works on its own copy of the message, so a row that changes or disappears during the save does
// not alter what is stored. Empty text ends it without a toast.
QCoro::Task<> BubbleActionButtons::saveMessageToNote(ChatMessage message, QWidget *context) {
    const QString text = bubbleActionText(message);
    if (text.isEmpty())
        co_return;
    QPointer<QWidget> guard(context);
    try {
        // The space is read once, before any wait. The pictures and the note thus go to the same
        // space even if the user switches to another meanwhile.
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
        std::optional<ZorvNote> note = co_await buildNote(text, spaceId);
        if (!note)
            co_return;
        // A failure can show in two ways: an empty result gives the plain failure toast, an
        // exception gives one with its message.
        const std::optional<ZorvNote> created = co_await notes.createNote(std::move(*note));
        showToast(guard, created ? QStringLiteral("已保存到笔记") : QStringLiteral("保存失败"));
    } catch (const std::exception &e) {
        showToast(guard, QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()));
    }
}

// ---- one button ----

namespace {

constexpr int kButtonPadX = 8, kButtonPadY = 4, kButtonGlyph = 12, kButtonGap = 4;

} // namespace

// Font and text size are settled here for the button's life; only the colour is worked out again
// later.
BubbleActionButton::BubbleActionButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _onTap(std::move(onTap)), _icon(std::move(icon)) {
    setObjectName(QStringLiteral("bubbleActionButton"));
    setAccessibleName(_label);
    setCursor(Qt::PointingHandCursor);
    _font = bubbleActionFont(font(), 11);
    // Measured with the same alignment flags that face() draws with. The large box leaves the
    // label room, so the result is the natural size of the text.
    _textSize = QFontMetrics(_font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, _label).size();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyColours();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &BubbleActionButton::applyColours);
}

// A label of 22 by 15 pixels gives a width of 8 + 12 + 4 + 22 + 8 = 54 and a height of 4 + 15 + 4
// = 23.
QSize BubbleActionButton::sizeHint() const {
    return {kButtonPadX + kButtonGlyph + kButtonGap + _textSize.width() + kButtonPadX,
            kButtonPadY + std::max(kButtonGlyph, _textSize.height()) + kButtonPadY};
}

// Runs at construction, at each theme change and at each show. An unchanged colour returns early,
// which keeps the picture and saves a repaint.
void BubbleActionButton::applyColours() {
    const QColor colour = schemeColor(schemeOf(this).onSurface, 0.6);
    if (colour == _colour)
        return;
    _colour = colour;
    // A null picture is what tells face() to look up or draw a new one.
    _face = QPixmap();
    update();
}

// Tries the picture held by the button, then the shared cache, and draws only when both fail. A
// window moved to a screen of another pixel ratio fails the first test and gets a new picture.
QPixmap BubbleActionButton::face(qreal dpr) const {
    if (!_face.isNull() && _face.devicePixelRatio() == dpr)
        return _face;
    const QSize size = sizeHint();
    // The key names all that shapes the picture: icon, label, colour, font, size and pixel ratio.
    // Leaving one out would let a button show the picture of another.
    const QString key = QStringLiteral("bubbleActionButton:%1:%2:%3:%4:%5x%6@%7")
                            .arg(_icon, _label, QString::number(_colour.rgba(), 16), _font.key())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    // A reference to the member, so a cache hit or a fresh drawing is held by the button at once.
    QPixmap &face = _face;
    if (QPixmapCache::find(key, &face))
        return face;
    // The pixmap is sized in device pixels while painting stays in logical ones: at ratio 2 a 54
    // by 23 button gets 108 by 46 pixels, and the coordinates below still run to 54 by 23.
    face = QPixmap(size * dpr);
    face.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the hover ground has to show through behind the
    // text.
    face.fill(Qt::transparent);
    QPainter p(&face);
    const int glyphTop = (size.height() - kButtonGlyph) / 2;
    LucideIconRenderer::paint(p, QRectF(kButtonPadX, glyphTop, kButtonGlyph, kButtonGlyph),
                              {.name = _icon, .size = double(kButtonGlyph), .color = _colour});
    p.setPen(_colour);
    p.setFont(_font);
    p.drawText(QRect(kButtonPadX + kButtonGlyph + kButtonGap, kButtonPadY, _textSize.width(),
                     size.height() - 2 * kButtonPadY),
               Qt::AlignLeft | Qt::AlignVCenter, _label);
    // Painting has to end before the pixmap is copied into the cache.
    p.end();
    QPixmapCache::insert(key, face);
    return face;
}

// By now the button sits in its window, so the colour chosen at construction is checked against
// that window's scheme.
void BubbleActionButton::showEvent(QShowEvent *event) {
    applyColours();
    QWidget::showEvent(event);
}

void BubbleActionButton::enterEvent(QEnterEvent *event) {
    _hover = true;
    update();
    QWidget::enterEvent(event);
}

void BubbleActionButton::leaveEvent(QEvent *event) {
    _hover = false;
    update();
    QWidget::leaveEvent(event);
}

// Dragging off the button before letting go cancels the tap, since the release then lies outside
// its rectangle.
void BubbleActionButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        // The action may delete this button, and _onTap with it. The copy keeps the function alive
        // while it runs, and no member is touched afterwards.
        const auto action = _onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BubbleActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (_hover) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(schemeColor(schemeOf(this).onSurface, 0.06));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    // Where the layout gives more room than asked, the content stands at the left, centred in height.
    const QPixmap content = face(devicePixelRatioF());
    // Back from device to logical pixels. In a widget 28 high, a 23 high picture starts at
    // floor(2.5) = 2, a whole logical pixel.
    const QSizeF logical = QSizeF(content.size()) / content.devicePixelRatio();
    p.drawPixmap(QPointF(0, std::floor((height() - logical.height()) / 2)), content);
}

// ---- error card ----

ErrorContentCard::ErrorContentCard(const ChatMessage &message, QWidget *parent, std::optional<Brightness> ground)
    : QFrame(parent) {
    // The style sheet below selects the card by this name, so the two must change together.
    setObjectName(QStringLiteral("errorContentCard"));
    setProperty("messageId", message.id);
    ColorScheme s = schemeOf(parent);
    // Only the two error colours are replaced because the card reads no others from the scheme.
    if (ground && s.brightness != *ground) {
        // A dark theme's pale error colour is unreadable on a light ground.
        const ColorScheme g = AppColorSchemes::buildDesktopPresetColorScheme(*ground, DesktopThemePresets::defaultPreset());
        s.error = g.error;
        s.errorContainer = g.errorContainer;
    }
    const QColor fill = schemeColor(s.errorContainer, 0.3);
    // The text's colour is a rule of the card's sheet too: an ancestor's sheet would otherwise
    // give the label the palette of the page's theme.
    setStyleSheet(QStringLiteral("QFrame#errorContentCard { background: rgba(%1,%2,%3,%4); border-radius: 8px; }"
                                 " QLabel#errorContentText { color: %5; background: transparent; }")
                      .arg(fill.red())
                      .arg(fill.green())
                      .arg(fill.blue())
                      .arg(fill.alphaF(), 0, 'f', 3)
                      .arg(schemeColor(s.error).name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("triangle-alert"), 18, schemeColor(s.error)), 0, Qt::AlignTop);
    auto *text = new QLabel(message.content);
    text->setObjectName(QStringLiteral("errorContentText"));
    text->setWordWrap(true);
    // Error texts may hold angle brackets or tags; as plain text they are shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(bubbleActionFont(font(), 12));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, schemeColor(s.error));
    text->setPalette(palette);
    row->addWidget(text, 1);
}

QSize ErrorContentCard::sizeHint() const {
    // Only the width is overridden; the height stays the one the frame works out from its layout.
    QSize hint = QFrame::sizeHint();
    hint.setWidth(QWIDGETSIZE_MAX);
    return hint;
}

} // namespace zorv
