/*
 * Builds the inspector controls for a mind map node: theme, to-do state, link and colours.
 * buildMindmapSection() decodes the element's data and stacks the theme dropdown, for a root node,
 * above the style editor, which assembles the smaller controls. Those controls read the node data
 * in their constructors and send the user's changes out through callbacks. The callbacks end in
 * MindmapActions, looked up again at each use through a guarded controller pointer, because a
 * dialog or a widget may outlast the canvas.
 */
#include "zorv_draw/ui/mindmap_node_controls.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_link_opener.h"
#include "zorv_draw/mindmap/mindmap_themes.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/ui_icons.h"
#include "zorv_ui/text_scale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv::draw {

namespace {
QPushButton *mindmapTextButton(const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; border: none; padding: 2px 6px; }"
                                    " QPushButton:disabled { color: #9CA3AF; }"));
    return b;
}

QWidget *mindmapCard(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("MindmapCard"));
    w->setAttribute(Qt::WA_StyledBackground);
    // The id selector must match the object name set above. It confines the border to this widget;
    // a bare rule would be inherited by the labels and boxes inside the card.
    w->setStyleSheet(QStringLiteral("#MindmapCard { border: 1px solid #E5E7EB; border-radius: 6px; }"));
    return w;
}

// A colour swatch that acts as a button. With an empty callback it still shows the colour, but
// keeps the arrow cursor and ignores clicks.
class MindmapColorCard : public QWidget {
public:
    MindmapColorCard(Argb color, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _color(color), _onTap(std::move(onTap)) {
        setFixedHeight(28);
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(QColor::fromRgba(_color));
        // The inset of half a pixel centres the 1 wide pen on the outermost pixels, so the outline
        // is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acts on release and inside the swatch, so dragging off before letting go cancels the
        // click.
        if (e->button() == Qt::LeftButton && _onTap && rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    Argb _color;
    std::function<void()> _onTap;
};
} // namespace

// Suspends while the picker is open, so the caller must expect its own widgets to be gone
// afterwards. The style editor treats an empty result as no change.
QCoro::Task<std::optional<Argb>> pickMindmapColor(QWidget *context, Argb color) {
    const std::optional<Argb> picked =
        co_await ColorPickerDialog::pick(context, color, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
    co_return picked;
}

// The row for the done state is laid out just when the node is already a to-do at construction. A
// missing callback disables its check box, whatever enabled says.
MindmapTodoControl::MindmapTodoControl(const MindmapNodeData &node, bool enabled, std::function<void(bool)> onTodo,
                                       std::function<void(bool)> onDone, QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget *box = mindmapCard(this);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 6);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("TODO"), box), 1);
    _todo = new QCheckBox(box);
    // Set before the signal is connected, so that showing the stored state does not report it back
    // as an edit. The done box below keeps the same order.
    _todo->setChecked(node.todoEnabled);
    _todo->setEnabled(enabled && onTodo);
    if (onTodo)
        connect(_todo, &QCheckBox::toggled, this, [onTodo](bool v) { onTodo(v); });
    row->addWidget(_todo);
    column->addLayout(row);
    if (node.todoEnabled) {
        auto *doneRow = new QHBoxLayout;
        _done = new QCheckBox(QStringLiteral("已完成"), box);
        _done->setChecked(node.todoDone);
        _done->setEnabled(enabled && onDone);
        if (onDone)
            connect(_done, &QCheckBox::toggled, this, [onDone](bool v) { onDone(v); });
        doneRow->addWidget(_done);
        doneRow->addStretch(1);
        column->addLayout(doneRow);
    }
}

// Shows one button to insert or edit the link. For a node that has a link it adds the shortened
// address with buttons to open and clear it, so _open and _clear are given widgets in that case
// alone.
MindmapLinkControl::MindmapLinkControl(const MindmapNodeData &node, bool enabled,
                                       std::function<void(std::optional<QString>)> onLink, QWidget *parent)
    : QWidget(parent), _node(node), _enabled(enabled), _onLink(std::move(onLink)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->addWidget(new FieldLabel(QStringLiteral("链接"), this), 1);
    _edit = mindmapTextButton(hasLink() ? QStringLiteral("编辑") : QStringLiteral("插入"), this);
    _edit->setEnabled(enabled);
    connect(_edit, &QPushButton::clicked, this, &MindmapLinkControl::editLink);
    row->addWidget(_edit);
    column->addLayout(row);
    if (hasLink()) {
        auto *text = new QLabel(this);
        text->setForegroundRole(QPalette::PlaceholderText);
        // Only the label is cut, at 220 pixels; opening and editing use the full text in _node.
        text->setText(text->fontMetrics().elidedText(*node.linkUrl, Qt::ElideRight, 220));
        column->addWidget(text);
        auto *actions = new QHBoxLayout;
        _open = new QPushButton(lucideIcon(QStringLiteral("external-link"), QColor(0x37, 0x41, 0x51), 14, devicePixelRatioF()),
                                QStringLiteral("打开"), this);
        _open->setEnabled(enabled);
        // The returned task is dropped on purpose of the call: the coroutine starts at once and
        // runs on by itself, and it guards against this control being deleted meanwhile.
        connect(_open, &QPushButton::clicked, this, [this] { openLink(); });
        _clear = mindmapTextButton(QStringLiteral("清除"), this);
        _clear->setEnabled(enabled);
        connect(_clear, &QPushButton::clicked, this, [this] {
            // An empty optional stands for removing the link, as it does in the dialog of
            // editLink().
            if (_onLink)
                _onLink(std::nullopt);
        });
        actions->addWidget(_open);
        actions->addWidget(_clear);
        actions->addStretch(1);
        column->addLayout(actions);
    }
    _message = new QLabel(QStringLiteral("无法打开链接"), this);
    _message->setStyleSheet(QStringLiteral("QLabel { color: #B91C1C; }"));
    // Stays hidden until openLink() fails.
    _message->hide();
    column->addWidget(_message);
}

// A link that is set but empty counts as none, so the button then offers to insert one.
bool MindmapLinkControl::hasLink() const { return _node.linkUrl && !_node.linkUrl->isEmpty(); }

// Turns the stored text into an address to open. Blank text gives nothing, text with a scheme of
// its own is returned as parsed, and text without one is tried again behind the https prefix:
// "host/page" has no scheme, so it becomes an https address with host as the host and /page as the
// path.
std::optional<QUrl> MindmapLinkControl::addressFor(const std::optional<QString> &link) {
    const QString text = link.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode reports malformed text as invalid, where the tolerant default would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!url.scheme().isEmpty())
        return url;
    const QUrl https(QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!https.isValid())
        return std::nullopt;
    return https;
}

// Opens the link and shows the message for four seconds if that fails. A link without a usable
// address ends the call before any opener is asked, and no message appears.
QCoro::Task<> MindmapLinkControl::openLink() {
    const std::optional<QUrl> address = addressFor(_node.linkUrl);
    if (!address)
        co_return;
    // The control may be deleted while the opener is awaited, so after the co_await members are
    // reached through this pointer alone. The shared pointer below likewise keeps the opener alive
    // across the wait.
    QPointer<MindmapLinkControl> self(this);
    const std::shared_ptr<MindmapLinkOpener> opener = MindmapLinkOpenerHolder::current();
    bool opened = false;
    if (opener) {
        QCoro::Task<bool> opening = opener->open(*address);
        opened = co_await std::move(opening);
    }
    // Without an opener, opened is still false, so that case shows the message too. A control that
    // is gone or no longer visible has nowhere to show it.
    if (opened || !self || !self->isVisible())
        co_return;
    self->_message->show();
    // The label is the timer's context: if it is destroyed within the four seconds, the call is
    // dropped.
    QTimer::singleShot(4000, self->_message, &QLabel::hide);
}

// Asks for a new address in a dialog that belongs to the window, not to this control. Its handlers
// capture the dialog and a copy of the callback instead of this, so the dialog keeps working when
// the inspector replaces the control while it is open.
void MindmapLinkControl::editLink() {
    auto *dialog = new QDialog(window());
    // Nothing else here deletes the dialog; closing it by any of its buttons frees it together
    // with the fields.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(hasLink() ? QStringLiteral("编辑链接") : QStringLiteral("插入链接"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    QFont f = title->font();
    f.setPixelSize(ui::scaledTextPixels(16));
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("链接地址"), dialog));
    auto *field = new QLineEdit(_node.linkUrl.value_or(QString()), dialog);
    field->setObjectName(QStringLiteral("MindmapLinkField"));
    field->setPlaceholderText(QStringLiteral("https://example.com"));
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    field->setMinimumWidth(280);
    column->addWidget(field);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    const auto onLink = _onLink;
    if (hasLink()) {
        auto *clear = new QPushButton(QStringLiteral("清除"), dialog);
        connect(clear, &QPushButton::clicked, dialog, [dialog, onLink] {
            if (onLink)
                onLink(std::nullopt);
            dialog->accept();
        });
        actions->addWidget(clear);
    }
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto *save = new QPushButton(QStringLiteral("保存"), dialog);
    save->setDefault(true);
    auto doSave = [dialog, field, onLink] {
        // Passes the text as typed, even when it is empty. hasLink() counts an empty link as none,
        // and addressFor() trims blanks when the link is opened.
        if (onLink)
            onLink(field->text());
        dialog->accept();
    };
    connect(save, &QPushButton::clicked, dialog, doSave);
    connect(field, &QLineEdit::returnPressed, dialog, doSave);
    actions->addWidget(save);
    column->addLayout(actions);
    // Returns at once instead of waiting for an answer, so the result arrives through the handlers
    // above and the focus can be set right after.
    dialog->open();
    field->setFocus();
}

// Shows one colour of a node. The button that goes back to the theme exists just for an overridden
// colour, since otherwise there is nothing to reset.
MindmapStyleColorControl::MindmapStyleColorControl(const QString &label, Argb color, bool overridden, bool enabled,
                                                   std::function<void()> onPick, std::function<void()> onReset,
                                                   QWidget *parent)
    : QWidget(parent), _color(color) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->addWidget(new FieldLabel(label, this), 1);
    if (overridden) {
        _reset = mindmapTextButton(QStringLiteral("跟随主题"), this);
        _reset->setEnabled(enabled);
        if (onReset)
            connect(_reset, &QPushButton::clicked, this, [onReset] { onReset(); });
        row->addWidget(_reset);
    }
    column->addLayout(row);
    // A disabled control hands over an empty callback, which leaves the swatch visible but deaf to
    // clicks.
    _card = new MindmapColorCard(color, enabled ? std::move(onPick) : std::function<void()>(), this);
    column->addWidget(_card);
}

MindmapThemeDropdown::MindmapThemeDropdown(CanvasController &controller, const QString &nodeId, const MindmapNodeData &node,
                                           QWidget *parent)
    : QWidget(parent) {
    MindmapActions *actions = MindmapActions::of(&controller);
    // The node's own theme comes first, then the one the actions report for it, then the minimal
    // theme when there are no actions.
    const QString id = node.themeId ? *node.themeId
                                    : (actions ? actions->themeIdForNode(nodeId) : MindmapThemes::minimal().id);
    const MindmapThemeDefinition *theme = MindmapThemes::byId(id);
    // An id that matches no known theme falls back to the minimal one.
    const QString currentId = theme ? theme->id : MindmapThemes::minimal().id;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FieldLabel(QStringLiteral("样式"), this));
    _combo = new QComboBox(this);
    for (const MindmapThemeDefinition *t : MindmapThemes::presets())
        _combo->addItem(t->name, t->id);
    _combo->setCurrentIndex(_combo->findData(currentId));
    _combo->setEnabled(actions != nullptr);
    QPointer<CanvasController> c(&controller);
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so selecting
    // the current theme above writes nothing back.
    connect(_combo, &QComboBox::activated, this, [this, c, nodeId](int index) {
        MindmapActions *a = c ? MindmapActions::of(c) : nullptr;
        // The id travels as item data; the visible name is never used to find the theme.
        if (a)
            a->setRootTheme(nodeId, _combo->itemData(index).toString());
    });
    column->addWidget(_combo);
}

MindmapNodeStyleEditor::MindmapNodeStyleEditor(CanvasController &controller, const QString &nodeId,
                                               const MindmapNodeData &node, QWidget *parent)
    : QWidget(parent) {
    MindmapActions *actions = MindmapActions::of(&controller);
    const bool enabled = actions != nullptr;
    // The look the node ends up with, theme included. The swatches take their colours from it,
    // while the node data tells which of them the node sets itself.
    MindmapResolvedNodeStyle look;
    if (actions) {
        look = actions->styleForNode(nodeId);
    } else {
        // With no actions to ask, a temporary controller resolves the look against the minimal
        // theme. The node's depth is not known here, so a root counts as 0 and any other node as
        // 1.
        MindmapThemeController minimal;
        minimal.setTheme(MindmapThemes::minimal());
        look = minimal.styleFor(MindmapThemeNodeContext::fromNodeData(node, node.isRoot ? 0 : 1, int(node.order)));
    }
    QPointer<CanvasController> c(&controller);
    // Finds the actions at the moment of use and gives null once the controller is gone, so each
    // callback checks the result.
    auto act = [c]() -> MindmapActions * { return c ? MindmapActions::of(c) : nullptr; };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FieldLabel(QStringLiteral("节点样式"), this));
    _todo = new MindmapTodoControl(
        node, enabled,
        [act, nodeId](bool v) {
            // Each of the two callbacks passes the flag that was changed and leaves the other
            // argument empty.
            if (MindmapActions *a = act())
                a->setNodeTodo(nodeId, v, std::nullopt);
        },
        node.todoEnabled ? std::function<void(bool)>([act, nodeId](bool v) {
            if (MindmapActions *a = act())
                a->setNodeTodo(nodeId, std::nullopt, v);
        })
                         : std::function<void(bool)>(),
        this);
    column->addWidget(_todo);
    _link = new MindmapLinkControl(
        node, enabled,
        [act, nodeId](std::optional<QString> link) {
            if (MindmapActions *a = act())
                a->setNodeLink(nodeId, link);
        },
        this);
    column->addWidget(_link);
    const struct {
        const char *label;
        Argb color;
        bool overridden;
        // The member of the change set that this row writes, so a single loop can serve all three
        // colours. For a node without a fill of its own, the first row shows the theme's fill, has
        // overridden false and gets no reset button.
        Nullable<Argb> MindmapNodeStyleChanges::*field;
    } colors[] = {
        {"底色", look.fillColor, node.fillColor.has_value(), &MindmapNodeStyleChanges::fillColor},
        {"边框", look.borderColor, node.borderColor.has_value(), &MindmapNodeStyleChanges::borderColor},
        {"字体", look.textStyle.color, node.fontColor.has_value(), &MindmapNodeStyleChanges::fontColor},
    };
    for (const auto &k : colors) {
        const auto field = k.field;
        const Argb shown = k.color;
        QPointer<MindmapNodeStyleEditor> self(this);
        auto *control = new MindmapStyleColorControl(
            QString::fromUtf8(k.label), shown, k.overridden, enabled,
            [self, act, nodeId, field, shown]() -> void {
                // The coroutine gets its data as parameters, not as captures. Parameters are
                // copied into its frame and live until it ends, while captures belong to the
                // lambda object, a temporary that is gone once the coroutine first suspends.
                [](QPointer<MindmapNodeStyleEditor> self, decltype(act) act, QString nodeId,
                   Nullable<Argb> MindmapNodeStyleChanges::*field, Argb shown) -> QCoro::Task<> {
                    const std::optional<Argb> picked = co_await pickMindmapColor(self, shown);
                    // Looked up after the wait, because the canvas may have been closed while the
                    // picker was open.
                    MindmapActions *a = act();
                    if (!picked || !a)
                        co_return;
                    MindmapNodeStyleChanges changes;
                    // Sets this one field; the others stay as default-constructed.
                    changes.*field = Nullable<Argb>(*picked);
                    a->setNodeStyle(nodeId, changes);
                }(self, act, nodeId, field, shown);
            },
            [act, nodeId, field] {
                if (MindmapActions *a = act()) {
                    MindmapNodeStyleChanges changes;
                    // An explicitly cleared value, as opposed to a field left untouched, takes the
                    // node's own colour away.
                    changes.*field = cleared<Argb>();
                    a->setNodeStyle(nodeId, changes);
                }
            },
            this);
        column->addWidget(control);
        _colors.append(control);
    }
}

// Returns null for a missing element, for another kind of widget and for data that cannot be
// decoded, so the caller must check. Otherwise the box belongs to parent.
QWidget *buildMindmapSection(CanvasController &controller, const ElementPtr &element, QWidget *parent) {
    const auto *node = element ? element->as<CanvasWidgetElement>() : nullptr;
    if (!node || node->widgetType() != u"mindmap_node")
        return nullptr;
    MindmapNodeData data;
    try {
        data = MindmapNodeData::fromWidgetData(node->widgetData());
    } catch (const std::exception &) {
        // Data that fails to decode means no section, instead of an exception passing into the
        // caller.
        return nullptr;
    }
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (data.isRoot)
        column->addWidget(new MindmapThemeDropdown(controller, element->id(), data, box));
    column->addWidget(new MindmapNodeStyleEditor(controller, element->id(), data, box));
    return box;
}

} // namespace zorv::draw
