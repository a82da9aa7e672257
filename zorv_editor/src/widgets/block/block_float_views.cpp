/*
 * Makes and updates the small widgets that float over blocks: the language chooser and buttons of
 * a code block, the to-do check box, and image views. A popup's key holds a prefix and the block's
 * address; blockFloatView() turns it into a laid-out block, reuses the existing widget if it is of
 * the right kind, and hands it the block again. The widgets made here hold their block weakly and
 * lock it when they act, so an action on a removed block does nothing. The language chooser starts
 * as a painted label and builds its real input field at the first interaction.
 */
#include "zorv_editor/widgets/block_float_views.h"

#include "zorv_editor/editor/block/code_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/widgets/block/image_views.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"
#include "zorv_ui/toggle_item.h"
#include "zorv_ui/text_scale.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QSvgRenderer>
#include <QStringView>

#include <optional>

namespace zorv::editor {
namespace {

// The address a block's key names after its prefix ("code-language:" and the block's address in
// hexadecimal); none when the key has another prefix.
std::optional<quintptr> addressInKey(const QString &key, const QString &prefix) {
    // The rest of the key is read as hexadecimal, so "7f10" after the prefix gives 0x7f10. Text
    // that does not parse gives none, as a wrong prefix does.
    if (!key.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const quintptr address = quintptr(QStringView(key).mid(prefix.size()).toULongLong(&ok, 16));
    return ok ? std::optional<quintptr>(address) : std::nullopt;
}

// A code or to-do key: the address it names and whether it is a code block's.
struct KeyAddress {
    quintptr address = 0;
    bool code = false;
};

// Both code prefixes lead to the same kind of block, so they share one flag. No result makes the
// callers treat the key as an image's.
std::optional<KeyAddress> keyAddress(const QString &key) {
    std::optional<quintptr> code = addressInKey(key, CodeBlock::languageKeyPrefix);
    if (!code)
        code = addressInKey(key, CodeBlock::actionsKeyPrefix);
    if (code)
        return KeyAddress{*code, true};
    if (const std::optional<quintptr> check = addressInKey(key, TextBlock::checkKeyPrefix))
        return KeyAddress{*check, false};
    return std::nullopt;
}

std::shared_ptr<ZorvBlock> imageOfKey(YsEditController &controller, const QString &key) {
    for (const auto &block : controller.blockManager.layoutBlocks)
        if (auto image = imageBlockOfKey(block, key))
            return image;
    return nullptr;
}

// Each kind of key is looked for among the blocks of its kind only, by the address it names.
std::shared_ptr<ZorvBlock> blockOfKey(YsEditController &controller, const QString &key) {
    // The address is only compared with blocks in the current layout and never followed as a
    // pointer. A key left over from a block that has gone therefore finds nothing.
    const std::optional<KeyAddress> named = keyAddress(key);
    if (!named)
        return imageOfKey(controller, key);
    for (const auto &block : controller.blockManager.layoutBlocks) {
        if (named->code) {
            // The cast comes before the comparison because the address of the derived object is
            // the one compared, here and in BlockFloatIndex.
            if (auto *c = dynamic_cast<CodeBlock *>(block.get()); c && quintptr(c) == named->address)
                return block;
        } else if (auto *text = dynamic_cast<TextBlock *>(block.get()); text && quintptr(text) == named->address) {
            return block;
        }
    }
    return nullptr;
}

// One icon button of a block: the icon at 80 % until hovered, then with a tinted ground.
class BlockIconFace : public QWidget {
public:
    BlockIconFace(ui::ToggleItem *row, QString icon, int size, std::function<QColor()> colour)
        : _row(row), _icon(std::move(icon)), _size(size), _colour(std::move(colour)) {
        // The face only draws. Hover and clicks must reach the ToggleItem it belongs to, whose
        // stateChanged signal brings the repaint.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &ui::ToggleItem::stateChanged, this, qOverload<>(&QWidget::update));
    }
    // Four pixels of ground on each side of the icon: 14 becomes 22. The offset of 4 in
    // paintEvent() belongs to this.
    QSize sizeHint() const override { return QSize(_size + 8, _size + 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Asked for at each paint, so a theme change shows without a new button.
        QColor c = _colour();
        if (_row->hovered()) {
            QColor ground = c;
            ground.setAlphaF(0.2f);
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        } else {
            c.setAlphaF(0.8f);
        }
        paintBlockIcon(p, _icon, QRectF(4, 4, _size, _size), c);
    }

private:
    ui::ToggleItem *_row;
    QString _icon;
    int _size;
    std::function<QColor()> _colour;
};

} // namespace

// Gives the lookup of the free blockOfKey() through hash tables, for a caller with many keys to
// resolve. The tables are filled once, at the first code or to-do key, so an index is good for one
// state of the layout: blocks laid out later are not found. Image keys still search the blocks. An
// unknown address gives null.
std::shared_ptr<ZorvBlock> BlockFloatIndex::blockOfKey(const QString &key) {
    const std::optional<KeyAddress> named = keyAddress(key);
    if (!named)
        return imageOfKey(_controller, key);
    if (!_made) {
        _made = true;
        for (const auto &block : _controller.blockManager.layoutBlocks) {
            if (auto *c = dynamic_cast<CodeBlock *>(block.get()))
                _code.insert(quintptr(c), block);
            else if (auto *text = dynamic_cast<TextBlock *>(block.get()))
                _text.insert(quintptr(text), block);
        }
    }
    return (named->code ? _code : _text).value(named->address);
}

// Draws a resource icon in the given colour, nothing if the icon cannot be loaded. Renderers and
// finished pictures are kept in static tables without a lock, so calls have to come from one
// thread, as widget painting does.
void paintBlockIcon(QPainter &p, const QString &name, const QRectF &box, const QColor &color) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = name + u'|' + color.name(QColor::HexArgb);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/zorv_editor/icons/%1.svg").arg(name));
        std::shared_ptr<QSvgRenderer> renderer;
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray svg = file.readAll();
            // The SVG gets the colour without its alpha; the alpha is applied through the
            // painter's opacity further down.
            svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
            renderer = std::make_shared<QSvgRenderer>(svg);
        }
        // A file that did not open is stored as null too, so it is not tried again at the next
        // paint.
        it = cache.insert(key, renderer);
    }
    if (!*it || !(*it)->isValid())
        return;
    // At whole device pixels the icon is drawn once per colour, size and pixel ratio and copied
    // at each paint (a streamed reply's code blocks drew their icons' paths at every repaint).
    const QPaintDevice *device = p.device();
    const qreal dpr = device ? device->devicePixelRatio() : 1.0;
    const QTransform toDevice = p.deviceTransform();
    const QPointF corner = toDevice.map(box.topLeft());
    const QSizeF pixels = box.size() * dpr;
    // A picture is copied only when it maps pixel for pixel: no rotation, a scale equal to the
    // pixel ratio, a whole corner and a whole size. A 14-pixel icon at ratio 1.5 is 21 pixels and
    // qualifies; at 1.25 it is 17.5 and is drawn directly, since copying would blur it.
    const bool whole = toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), dpr) &&
                       qFuzzyCompare(toDevice.m22(), dpr) && corner == QPointF(corner.toPoint()) &&
                       pixels == QSizeF(pixels.toSize()) && !pixels.isEmpty();
    p.save();
    p.setOpacity(p.opacity() * color.alphaF());
    if (whole) {
        static QHash<QString, QPixmap> pictures;
        const QString pictureKey = key + u'|' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height());
        auto picture = pictures.find(pictureKey);
        if (picture == pictures.end()) {
            // Emptied as a whole at the limit, so changing colours and sizes cannot make the table
            // grow without end.
            if (pictures.size() >= 256)
                pictures.clear();
            QPixmap drawn(pixels.toSize());
            drawn.fill(Qt::transparent);
            // With the ratio set, the painter below works in logical units, and box.size() fills
            // the whole pixmap.
            drawn.setDevicePixelRatio(dpr);
            QPainter into(&drawn);
            into.setRenderHints(p.renderHints());
            (*it)->render(&into, QRectF(QPointF(0, 0), box.size()));
            // The painter has to let go of the pixmap before it is copied into the table.
            into.end();
            picture = pictures.insert(pictureKey, drawn);
        }
        p.drawPixmap(box.topLeft(), *picture);
    } else {
        (*it)->render(&p, box);
    }
    p.restore();
}

// The lambdas copy the icon name, the size and both callbacks, so the arguments need not outlive
// the call. Whatever the callbacks capture must live as long as the button.
ui::ToggleItem *makeBlockIconButton(const QString &icon, int size, std::function<QColor()> colour, std::function<void()> tap,
                                    QWidget *parent) {
    ui::ToggleItem::Settings settings;
    settings.builder = [icon, size, colour](ui::ToggleItem *row) -> QWidget * { return new BlockIconFace(row, icon, size, colour); };
    settings.onTap = [tap](QWidget *) { tap(); };
    return new ui::ToggleItem(std::move(settings), parent);
}

// blockFloatView() turns away any key that fails here, so a new kind of key needs both an entry
// here and a branch there.
bool isBlockFloatKey(const QString &key) {
    return key.startsWith(CodeBlock::languageKeyPrefix) || key.startsWith(CodeBlock::actionsKeyPrefix) || isImageFloatKey(key) || key.startsWith(TextBlock::checkKeyPrefix);
}

// Returns null for a foreign key and for a block that is not in the layout. If existing is of
// another kind, a new widget is made and the old one is left to the caller; it is not deleted
// here.
QWidget *blockFloatView(YsEditController &controller, const PopupPositionWidget &view, QWidget *existing, QWidget *parent, bool dark,
                        BlockFloatIndex *index) {
    if (!isBlockFloatKey(view.key))
        return nullptr;
    auto block = index ? index->blockOfKey(view.key) : blockOfKey(controller, view.key);
    if (!block)
        return nullptr;
    if (view.key.startsWith(CodeBlock::languageKeyPrefix)) {
        // The cast gives null both for no widget and for one of another kind, so the two cases
        // share one path. The branches below work the same way.
        auto *chooser = qobject_cast<CodeLanguageChooser *>(existing);
        if (!chooser)
            chooser = new CodeLanguageChooser(controller, block, parent);
        chooser->setBlock(block, dark);
        return chooser;
    }
    if (view.key.startsWith(TextBlock::checkKeyPrefix)) {
        auto *box = qobject_cast<TodoCheckBox *>(existing);
        if (!box)
            box = new TodoCheckBox(block, parent);
        box->setBlock(block);
        return box;
    }
    if (view.key.startsWith(CodeBlock::actionsKeyPrefix)) {
        auto *actions = qobject_cast<CodeBlockActions *>(existing);
        if (!actions)
            actions = new CodeBlockActions(block, parent);
        actions->setBlock(block, dark);
        return actions;
    }
    // The key passed isBlockFloatKey() and matched no other prefix, so it is an image's.
    return imageFloatView(controller, view, block, existing, parent, dark);
}

// CodeLanguageChooser.

namespace {

// The idle box's text: the field's font and ink, where the field lays its line out (its text
// margins, two pixels further in, the line centred in what is left).
constexpr int kChooserFontPixels = 14;
constexpr QMargins kChooserTextMargins(4, 1, 24, 3);
constexpr int kLineEditHorizontalMargin = 2;

} // namespace

CodeLanguageChooser::CodeLanguageChooser(YsEditController &controller, std::shared_ptr<ZorvBlock> block, QWidget *parent)
    : QWidget(parent), _controller(controller), _block(block) {
    setObjectName(QStringLiteral("codeLanguageChooser"));
    // Focus reached with the keyboard has to arrive here while there is no field yet; event() then
    // passes it on.
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, 0, kInset, 0);
    setFixedSize(kWidth, kHeight);
}

// Builds the input field on first use and returns the same one afterwards. Until then the chooser
// costs one painted line of text, which matters with many code blocks. A caller that only wants to
// know whether the field exists must test _box, not call this.
AutoSuggestBox *CodeLanguageChooser::box() {
    if (_box)
        return _box;
    AutoSuggestBox::Settings settings;
    for (const auto &[key, grammar] : codeLanguages())
        settings.items.append(key);
    if (const QString stored = storedLanguage(); !stored.isEmpty())
        settings.value = stored;
    settings.width = kWidth - 2 * kInset;
    // The callback may come after the chooser has been destroyed, so it checks a guarded pointer.
    QPointer<CodeLanguageChooser> self(this);
    settings.onChanged = [self](const QString &value) {
        if (self)
            self->choose(value);
    };
    _box = new AutoSuggestBox(std::move(settings), this);
    // Installed after _box is set, because eventFilter() reads _box without a check.
    _box->field()->installEventFilter(this);
    // Inside the 30-pixel strip above the code: the field's text sits higher than the box's own
    // margins put it, so that it is not cut.
    _box->field()->setTextMargins(kChooserTextMargins);
    _box->setPalette(palette());
    layout()->addWidget(_box);
    setFocusProxy(_box->field());
    _box->show();
    // Clears the painted label, which would otherwise show behind the field.
    update();
    return _box;
}

QLineEdit *CodeLanguageChooser::lineEdit() { return box()->field(); }

void CodeLanguageChooser::showPopup() { box()->showList(); }

void CodeLanguageChooser::setBlock(std::shared_ptr<ZorvBlock> block, bool dark) {
    // The editor sets the block at every placement: the idle box is painted again only when it
    // shows another language (a palette set again repaints, even the same).
    _block = block;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, dark ? QColor(0xFF2B2B2B) : QColor(0xFFFFFFFF));
    pal.setColor(QPalette::Window, dark ? QColor(0xFF2B2B2B) : QColor(0xFFFFFFFF));
    pal.setColor(QPalette::Text, dark ? QColor(0xFFE0E0E0) : QColor(0xFF212121));
    pal.setColor(QPalette::WindowText, dark ? QColor(0xFFE0E0E0) : QColor(0xFF212121));
    // A palette that is merely inherited is set once even if it is equal, so that the colours
    // become the widget's own. After that only a real change sets it again.
    const bool newPalette = !(pal == palette()) || !testAttribute(Qt::WA_SetPalette);
    if (newPalette)
        setPalette(pal);
    setEnabled(_controller.editable);
    if (!_box) {
        // _painted is empty until the first paint, and then holds the language last drawn.
        if (!_painted || storedLanguage() != *_painted)
            update();
        return;
    }
    if (newPalette || !(_box->palette() == pal))
        _box->setPalette(pal);
    // What is being typed stays until the box lets the focus go.
    if (!_box->isActive())
        showStored();
}

// Empty when the block is gone, is no code block, or names a language that is not in the list.
QString CodeLanguageChooser::storedLanguage() const {
    auto block = std::dynamic_pointer_cast<CodeBlock>(_block.lock());
    const QString language = block ? block->codeElement().language : QString();
    return isCodeLanguage(language) ? language : QString();
}

// Once there is a field, its text counts, even before it is stored. A half-typed name that is no
// key reads as empty.
QString CodeLanguageChooser::shownLanguage() const {
    if (!_box)
        return storedLanguage();
    const QString text = _box->field()->text();
    return isCodeLanguage(text) ? text : QString();
}

void CodeLanguageChooser::showStored() {
    if (!_box) {
        update();
        return;
    }
    const QString shown = storedLanguage();
    // Setting the same text again would still move the cursor to the end and clear the undo
    // history.
    if (_box->field()->text() != shown)
        _box->field()->setText(shown);
}

// Stores the value only if it is a known language, differs from the stored one and the document
// can be edited. While the field has the focus its text is left alone; otherwise it goes back to
// what is stored, which removes a rejected value.
void CodeLanguageChooser::choose(const QString &value) {
    auto block = std::dynamic_pointer_cast<CodeBlock>(_block.lock());
    if (block && isCodeLanguage(value) && block->codeElement().language != value && _controller.editable)
        _controller.updateCodeLanguage(*block, value);
    // _box is still null if the callback comes while the box is being constructed, as box()
    // assigns it afterwards.
    if (!_box || !_box->field()->hasFocus())
        showStored();
}

// Handles the first interaction, when only the label exists. Once the field is there, events take
// the normal way.
bool CodeLanguageChooser::event(QEvent *event) {
    if (!_box) {
        switch (event->type()) {
        case QEvent::Enter:
            box();
            break;
        case QEvent::FocusIn:
            // The focus proxy set in box() only steers later requests; this focus has already
            // arrived here and must be moved on by hand.
            box()->field()->setFocus(static_cast<QFocusEvent *>(event)->reason());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // A press that came without the pointer entering first: the new field takes it.
            auto *press = static_cast<QMouseEvent *>(event);
            QLineEdit *field = box()->field();
            field->setFocus(Qt::MouseFocusReason);
            // The field has its own origin, so the position is mapped; otherwise the text cursor
            // would land in the wrong place. sendEvent() delivers at once and does not take
            // ownership, so the event can live on the stack.
            const QPointF at = field->mapFrom(this, press->position());
            QMouseEvent forwarded(press->type(), at, press->globalPosition(), press->button(), press->buttons(),
                                  press->modifiers());
            QCoreApplication::sendEvent(field, &forwarded);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void CodeLanguageChooser::paintEvent(QPaintEvent *) {
    if (_box)
        return;
    const QString text = storedLanguage();
    // Recorded before the empty check, so that a block without a language is not repainted at
    // every placement.
    _painted = text;
    if (text.isEmpty())
        return;
    QFont f = font();
    f.setPixelSize(ui::scaledTextPixels(kChooserFontPixels));
    const QFontMetrics metrics(f);
    const QRect lines = QRect(kInset, 0, kWidth - 2 * kInset, height()).marginsRemoved(kChooserTextMargins);
    // Centres the line and rounds an odd rest up: with 26 pixels left and a font 19 high, the top
    // is (26 - 19 + 1) / 2 = 4 below the area's top.
    const int top = lines.y() + (lines.height() - metrics.height() + 1) / 2;
    QPainter p(this);
    p.setFont(f);
    p.setClipRect(lines);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.6f);
    p.setPen(ink);
    p.drawText(QPointF(lines.x() + kLineEditHorizontalMargin, top + metrics.ascent()), text);
}

bool CodeLanguageChooser::eventFilter(QObject *watched, QEvent *event) {
    // Typed text that is no key goes when the box lets the focus go (not to its own list).
    if (watched == _box->field() && event->type() == QEvent::FocusOut) {
        QPointer<CodeLanguageChooser> self(this);
        // Queued, because during FocusOut the new focus is not settled; by the time the call runs,
        // isActive() can tell whether the box's own list took it. The event itself is passed on,
        // so the field still handles losing the focus.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->_box->isActive())
                    self->showStored();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// TodoCheckBox.

TodoCheckBox::TodoCheckBox(std::shared_ptr<ZorvBlock> block, QWidget *parent) : QWidget(parent), _block(block) {
    setObjectName(QStringLiteral("todoCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

// The hand cursor is shown only for an editable block; a missing block gives the arrow.
void TodoCheckBox::setBlock(std::shared_ptr<ZorvBlock> block) {
    _block = block;
    setCursor(block && block->controller->editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Accepted for any button, so that the press does not go on to the parent widget.
void TodoCheckBox::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TodoCheckBox::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // A click counts only if the left button went down on the box and is released inside it, so
    // dragging away cancels it.
    if (!_pressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    _pressed = false;
    if (auto text = std::dynamic_pointer_cast<TextBlock>(_block.lock()))
        text->toggleChecked();
}

// CodeBlockActions.

CodeBlockActions::CodeBlockActions(std::shared_ptr<ZorvBlock> block, QWidget *parent) : QWidget(parent), _block(block) {
    setObjectName(QStringLiteral("codeBlockActions"));
    // Reads _dark when it is called, not when the buttons are made, so one function serves both
    // themes. Capturing this is fine because the buttons are children of this widget.
    auto colour = [this] { return systemColor(_dark, QStringLiteral("buttonIconColor")); };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 4, 0);
    row->setSpacing(10);
    row->addStretch(1);
    _copy = makeBlockIconButton(QStringLiteral("copy"), 14, colour, [this] {
        if (auto b = std::dynamic_pointer_cast<CodeBlock>(_block.lock()))
            b->copyCode();
    }, this);
    // The locked pointer keeps the block alive until deleteSelf() has returned, even if the
    // document drops it meanwhile. A block that has already gone makes the click do nothing.
    _delete = makeBlockIconButton(QStringLiteral("trash-2"), 14, colour, [this] {
        if (auto b = std::dynamic_pointer_cast<CodeBlock>(_block.lock()))
            b->deleteSelf();
    }, this);
    _copy->setObjectName(QStringLiteral("codeCopyButton"));
    _delete->setObjectName(QStringLiteral("codeDeleteButton"));
    row->addWidget(_copy, 0, Qt::AlignTop);
    row->addWidget(_delete, 0, Qt::AlignTop);
    resize(150, 26);
}

void CodeBlockActions::setBlock(std::shared_ptr<ZorvBlock> block, bool dark) {
    _block = block;
    // The icons take their colour from the theme at their paint.
    if (dark != _dark)
        update();
    // Set after update(), which only schedules the paint, so the icons are drawn with the new
    // value.
    _dark = dark;
    // A read-only or missing block hides the delete button; the copy button stays.
    _delete->setVisible(block && block->controller->editable);
}

} // namespace zorv::editor
