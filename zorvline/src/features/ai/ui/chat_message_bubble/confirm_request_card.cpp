/*
 * Draws a confirm request from its message's metadata and hands the key of a picked option to the
 * controller. rebuild discards the old body and makes a new one whenever the message or the theme
 * changes, reading the options and any decision from the JSON again. A click goes through send,
 * which changes nothing on the card itself: the answered look appears once setMessage brings a
 * message that carries confirmDecision. Pointers to the rows and buttons hold only until the next
 * rebuild.
 */
#include "features/ai/ui/chat_message_bubble/confirm_request_card.h"
#include "moc_confirm_request_card.cpp"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// A tappable option row that paints its own rounded box.
class ConfirmOptionRow : public QAbstractButton {
public:
    ConfirmOptionRow(QColor fill, QColor border, QWidget *parent = nullptr)
        : QAbstractButton(parent), _fill(fill), _border(border) {
        setObjectName(QStringLiteral("confirmOption"));
        setCursor(Qt::PointingHandCursor);
    }
    // The row's content sits in a layout, so its size comes from there; the fixed sizes serve a
    // row that has no layout yet.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 40); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(0, 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border, 1));
        p.setBrush(_fill);
        // The half-pixel inset centres the 1 px pen on whole pixels and keeps the outline inside
        // the widget, where it would otherwise be cut off at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QColor _fill, _border;
};

} // namespace

// The controller is kept as a plain pointer that this card never deletes; send accepts null and
// then does nothing.
ConfirmRequestCard::ConfirmRequestCard(ChatMessage message, ChatDecisionController *controller, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _controller(controller) {
    setObjectName(QStringLiteral("confirmRequestCard"));
    _layout = new QVBoxLayout(this);
    // The bubble's card frames it without an inset of its own: the heading, options and buttons
    // keep clear of its border and rounded corners.
    _layout->setContentsMargins(kInset, kInset, kInset, kInset);
    rebuild();
    // Colours are written into icons and style sheets while the body is built, so a theme change
    // needs a full rebuild, not just a repaint.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &ConfirmRequestCard::rebuild);
}

void ConfirmRequestCard::setMessage(const ChatMessage &message) {
    _message = message;
    rebuild();
}

// Returns one option per array entry, in order. Missing metadata, or confirmOptions that is not an
// array, gives an empty list, so the card then shows no rows.
QList<ConfirmRequestCard::Option> ConfirmRequestCard::options() const {
    QList<Option> list;
    if (!_message.metadata || !_message.metadata->is_object() || !_message.metadata->contains("confirmOptions") ||
        !_message.metadata->at("confirmOptions").is_array())
        return list;
    int index = 0;
    for (const Json &option : _message.metadata->at("confirmOptions")) {
        Option o;
        // Yields a value only for a string field of an object. Checking the type first keeps get
        // from throwing on a number or null, and an entry that is no object simply falls back
        // everywhere.
        const auto text = [&option](const char *key) -> std::optional<QString> {
            if (option.is_object() && option.contains(key) && option.at(key).is_string())
                return option.at(key).get<QString>();
            return std::nullopt;
        };
        // The index counts every entry, so a third option without a key gets "2". The label in
        // turn falls back to the key, so an entry with neither is shown as "2" as well. A key that
        // is present but empty stays empty.
        o.key = text("key").value_or(QString::number(index));
        o.label = text("label").value_or(o.key);
        o.description = text("description").value_or(QString());
        list.append(o);
        ++index;
    }
    return list;
}

// The presence of a decision is what counts; its value is not checked against the options.
bool ConfirmRequestCard::isAnswered() const { return _message.metadataText("confirmDecision").has_value(); }

// The first option with the key wins. An unknown key, or an option with an empty label, gives the
// key itself, so a non-empty decision always has some text to show.
QString ConfirmRequestCard::getOptionLabel(const QList<Option> &options, const QString &key) {
    for (const Option &o : options)
        if (o.key == key)
            return o.label.isEmpty() ? key : o.label;
    return key;
}

// Without a request id or a controller the click is dropped silently.
void ConfirmRequestCard::send(const QString &key) {
    const std::optional<QString> requestId = _message.metadataText("requestId");
    if (!requestId || !_controller)
        return;
    // Started, not awaited: the employee controller logs its own failures.
    fireAndForget(_controller->handleConfirmDecision(*requestId, key));
}

// Makes one row without a parent; rebuild adopts it by adding it to the body's layout. The
// selected look (filled box, check icon) and the default look (bolder label, badge) are
// independent, except that a selected row drops the badge.
QAbstractButton *ConfirmRequestCard::buildOptionItem(const Option &option, bool selected, bool isDefault) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    auto *rowWidget = new ConfirmOptionRow(selected ? CardColors::at(c.tertiaryContainer, 0.3) : QColor(Qt::transparent),
                                    selected ? c.tertiary : CardColors::at(c.outlineVariant, 0.3));
    // paintEvent does not draw this text, and the label below shows it; it only makes the row's
    // label readable through text().
    rowWidget->setText(option.label);
    rowWidget->setProperty("optionKey", option.key);
    rowWidget->setProperty("selected", selected);
    auto *layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(card_parts::icon(selected ? QStringLiteral("circle-check") : QStringLiteral("circle"), 20,
                           selected ? c.tertiary : c.muted),
                      0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = label(option.label, {14, isDefault ? 600 : 400, c.text, false, true});
    name->setObjectName(QStringLiteral("optionLabel"));
    texts->addWidget(name);
    if (!option.description.isEmpty())
        texts->addWidget(label(option.description, {12, 400, c.muted, false, true}));
    layout->addLayout(texts, 1);
    if (isDefault && !selected) {
        QLabel *badge = label(QStringLiteral("默认"), {10, 500, c.tertiary});
        badge->setObjectName(QStringLiteral("defaultBadge"));
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                                 .arg(CardColors::css(c.tertiary), CardColors::css(CardColors::at(c.tertiary, 0.1))));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Copied because option refers to an element of rebuild's local list, which is gone by the
    // time a click arrives. The selected row gets no handler, so clicking it sends nothing.
    const QString key = option.key;
    if (!selected)
        connect(rowWidget, &QAbstractButton::clicked, this, [this, key] { send(key); });
    return rowWidget;
}

// Safe to call repeatedly: it first drops the previous body, then fills _body, _rows and the two
// button pointers afresh.
void ConfirmRequestCard::rebuild() {
    if (_body) {
        // Out of the tree at once; deleted later, as a handler of one of its buttons may be running.
        _body->hide();
        // Removing the parent also takes the body out of _layout, so the old and new bodies never
        // share it. From here no parent owns it, which makes the deleteLater call necessary.
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    // These point into the old body and would dangle after its deletion. The button pointers stay
    // null on an answered card, so callers of the accessors must check them.
    _rows.clear();
    _cancel = _confirm = nullptr;
    const CardColors c = CardColors::of(currentDesktopTheme());
    const bool answered = isAnswered();
    const QString decision = _message.metadataText("confirmDecision").value_or(QString());
    const std::optional<QString> defaultKey = _message.metadataText("confirmDefaultOption");
    _body = new QWidget(this);
    auto *layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *heading = label(answered ? QStringLiteral("已确认") : QStringLiteral("需要确认"), {15, 600, c.text});
    heading->setObjectName(QStringLiteral("confirmHeading"));
    auto *header = row({card_parts::icon(QStringLiteral("info"), 20, c.tertiary), heading}, 8);
    header->addStretch();
    if (answered)
        header->addWidget(card_parts::icon(QStringLiteral("circle-check"), 20, c.tertiary));
    layout->addLayout(header);
    layout->addSpacing(8);
    // A message without confirmTitle uses its content as the question.
    QLabel *question = label(_message.metadataText("confirmTitle").value_or(_message.content), {14, 500, c.text, false, true});
    question->setObjectName(QStringLiteral("confirmTitle"));
    layout->addWidget(question);
    const QString explanation = _message.metadataText("confirmMessage").value_or(QString());
    if (!explanation.isEmpty()) {
        layout->addSpacing(6);
        QLabel *text = label(explanation, {13, 400, c.muted, false, true});
        text->setObjectName(QStringLiteral("confirmMessage"));
        layout->addWidget(text);
    }
    layout->addSpacing(12);
    const QList<Option> list = options();
    for (int i = 0; i < list.size(); ++i) {
        // Gaps go between rows only: three options get two gaps of 8.
        if (i > 0)
            layout->addSpacing(8);
        // The answered test matters because decision is an empty string while nothing is decided,
        // which would otherwise select an option whose key is empty. The check on defaultKey
        // likewise keeps a missing default from matching.
        QAbstractButton *r =
            buildOptionItem(list[i], answered && decision == list[i].key, defaultKey && *defaultKey == list[i].key);
        _rows.append(r);
        layout->addWidget(r);
    }
    if (!list.isEmpty())
        layout->addSpacing(12);
    if (!answered) {
        auto *cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }")
                                  .arg(CardColors::css(c.tertiary)));
        auto *confirm = new QPushButton(QStringLiteral("确认"));
        confirm->setObjectName(QStringLiteral("confirmConfirm"));
        // The placeholders are numbered by argument, not by place: %1 is the background and %2 the
        // text colour, although %2 comes first in the sheet.
        confirm->setStyleSheet(QStringLiteral("QPushButton { color: %2; background: %1; border: none; border-radius: 8px; padding: 6px 16px; }")
                                   .arg(CardColors::css(c.tertiary),
                                        CardColors::css(c.dark ? QColor(0xFF492532) : QColor(Qt::white))));
        const auto sendDefault = [this] {
            if (const std::optional<QString> key = _message.metadataText("confirmDefaultOption"))
                send(*key);
        };
        connect(cancel, &QPushButton::clicked, this, sendDefault);
        connect(confirm, &QPushButton::clicked, this, sendDefault);
        auto *buttons = row({}, 8);
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        layout->addLayout(buttons);
        _cancel = cancel;
        _confirm = confirm;
    } else {
        QFrame *frame = box(CardColors::at(c.tertiaryContainer, 0.3), std::nullopt, 8);
        // The label is looked up in the list, so a decision that matches no option still appears,
        // as its raw key.
        QLabel *chosen = label(QStringLiteral("已选择: ") + getOptionLabel(list, decision), {13, 500, c.text});
        chosen->setObjectName(QStringLiteral("confirmChosen"));
        auto *inner = row({card_parts::icon(QStringLiteral("check"), 18, c.tertiary), chosen}, 8);
        inner->addStretch();
        inner->setContentsMargins(10, 8, 10, 8);
        frame->setLayout(inner);
        layout->addWidget(frame);
    }
    _layout->addWidget(_body);
}

} // namespace zorv
