/*
 * Shows a permission request as a card in the chat and sends the user's answer to the decision
 * controller. The message's metadata is the source: type, request id, arguments and decision are
 * looked up there when widgets are built, and a new message or theme discards the body and builds
 * it anew. A command is first parsed on a worker into a shared, read-only result; until that
 * arrives the command shows as plain text and a request to open the menu waits. Menu entries carry
 * closures that start static coroutines, which may finish after the card is gone.
 */
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "moc_permission_request_card.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/custom_permission_rule_dialog.h"
#include "features/ai/ui/permission_detail_sheet/permission_detail_sheet.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace zorv {

// A command as the card shows it and offers it: its risk, its sub-commands and, for
// each mode, the example line and the pattern the mode remembers.
struct PermissionCommandReading {
    // One selectable mode of a command or sub-command. It holds everything the menu entry needs,
    // so building or clicking an entry does not touch the parser again.
    struct Choice {
        CommandApprovalMode mode = CommandApprovalMode::once;
        QString example;
        // Empty when the command could not be parsed or when building the pattern threw; in the
        // second case failure is set as well.
        std::optional<QString> pattern;
        QString failure; // the pattern could not be made: choosing the mode reports this
        bool recommended = false;
    };
    // One part of a compound command, with its own risk and its own modes, so that the menu can
    // show a section for it.
    struct SubCommand {
        QString text;
        CommandRiskLevel risk = CommandRiskLevel::medium;
        QList<Choice> choices;
    };
    // The text this reading belongs to. It is compared with the message's current command to tell
    // a fitting result from one of an earlier message.
    QString command;
    // False in the placeholder that readCommand stores before the worker starts, true in what
    // permissionCardReadCommand returns, even if parsing failed. So done with readable false means
    // "tried, show as plain text".
    bool done = false;
    // Read as a command: its risk and category; otherwise it shows as plain text.
    bool readable = false;
    // This and the category keep their defaults unless readable is true; buildCommandInfo tests
    // readable before it shows either.
    CommandRiskLevel risk = CommandRiskLevel::medium;
    CommandCategory category = CommandCategory::unknown;
    QList<SubCommand> subCommands; // a compound command's
    QList<Choice> choices;         // a single command's, or every mode for one that cannot be read
};

using namespace card_parts;

namespace {

// Takes the theme's colours anew at each call. Widgets bake them into style sheets and pixmaps, so
// a theme change needs a rebuild, not a repaint.
CardColors permissionCardColors() { return CardColors::of(currentDesktopTheme()); }

// One row of the decision menu: icon, label, optional example line and badge.
class MenuItemButton : public QAbstractButton {
public:
    // The visible row is made of child widgets in a layout; the button's own text is set too but
    // not painted, since paintEvent draws just the highlight.
    MenuItemButton(const PermissionMenuEntry &entry, QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("permissionMenuItem"));
        setText(entry.label);
        setEnabled(entry.enabled);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent depends on that,
        // as its highlight follows underMouse().
        setAttribute(Qt::WA_Hover);
        const CardColors c = permissionCardColors();
        // A disabled row is drawn fainter by passing this factor into its colours. It multiplies
        // with the example's own factor: a disabled monospace example gets 0.7 * 0.38 = 0.266, an
        // enabled one 0.7.
        const double dim = entry.enabled ? 1.0 : 0.38;
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(10);
        layout->addWidget(card_parts::icon(entry.icon, 20, CardColors::at(entry.iconColor.value_or(c.muted), dim)),
                          0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(entry.label, {12, 400, CardColors::at(c.text, dim)}));
        if (!entry.example.isEmpty())
            texts->addWidget(label(entry.example, {10, 400, CardColors::at(entry.monospaceExample ? c.primary : c.muted,
                                                                            entry.monospaceExample ? 0.7 * dim : dim),
                                                   entry.monospaceExample, false, true}));
        layout->addLayout(texts, 1);
        if (entry.recommended) {
            QLabel *badge = label(QStringLiteral("推荐"), {9, 500, c.onPrimaryContainer});
            badge->setObjectName(QStringLiteral("recommendedBadge"));
            badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                                     .arg(CardColors::css(c.onPrimaryContainer), CardColors::css(c.primaryContainer)));
            layout->addWidget(badge, 0, Qt::AlignVCenter);
        }
    }
    // Takes the larger of the layout's wish and 240 by 36, per dimension. A row whose content
    // wants 180 by 44 reports 240 by 44, so short menus keep a usable width.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo({240, 36}); }

protected:
    // QAbstractButton leaves painting to its subclasses. The fill lies behind the child labels,
    // and it appears for keyboard focus as for hover or a press, so the menu can be followed
    // without a mouse. A disabled row stays plain.
    void paintEvent(QPaintEvent *) override {
        if (!isEnabled() || !(underMouse() || isDown() || hasFocus()))
            return;
        QPainter p(this);
        const CardColors c = permissionCardColors();
        p.fillRect(rect(), CardColors::at(c.onSurface, c.dark ? 0.10 : 0.06));
    }
};

// Builds the heading of one sub-command: number and risk badge on the first line, the command
// below. It is a plain widget without a parent, which the panel's layout adopts; it cannot be
// clicked and is not among the panel's items.
QWidget *permissionMenuSectionHeader(const PermissionMenuEntry &entry) {
    const CardColors c = permissionCardColors();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("subCommandHeader"));
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(12, 6, 12, 2);
    layout->setSpacing(2);
    QLabel *number = label(entry.label, {10, 600, c.muted});
    // A header without a risk colour falls back to the muted one, here and in the badge's text and
    // background below, so the three agree.
    QLabel *risk = label(entry.headerRisk, {9, 500, entry.headerRiskColor.value_or(c.muted)});
    risk->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 0px 4px;")
                            .arg(CardColors::css(entry.headerRiskColor.value_or(c.muted)),
                                 CardColors::css(CardColors::at(entry.headerRiskColor.value_or(c.muted), 0.15))));
    auto *top = row({number, risk}, 6);
    // Takes up the spare width, so number and badge stay together at the left edge instead of
    // spreading over the row.
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(label(entry.headerCommand, {10, 400, c.text, true, false, true}));
    return header;
}

// A card button that Enter presses as Space does (the card stands in no dialog, so no button
// of it is a default one).
class PermissionCardButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            // animateClick shows the button pressed and emits clicked a moment later from the
            // event loop, so the handler does not run inside this key event.
            if (isEnabled())
                animateClick();
            // Accepted even when no click follows; otherwise the key would travel on to the parent
            // widgets.
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// Makes a card button without a parent; the layout it is added to gives it one. The size goes
// through scaledTextPixels so that the button's text follows the text scale.
QPushButton *permissionCardButton(const QString &text, const QColor &background, const QColor &foreground, int weight) {
    auto *button = new PermissionCardButton(text);
    QFont font = button->font();
    font.setPixelSize(scaledTextPixels(13));
    font.setWeight(QFont::Weight(weight));
    button->setFont(font);
    button->setMinimumHeight(34);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled and focus looks are derived from the two colours passed in, so a caller chooses
    // just one pair. The default outline is replaced by a border in the text colour, which keeps
    // keyboard focus visible on any background.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                         "padding: 0 12px; } QPushButton:disabled { background: %3; color: %4; }"
                                         " QPushButton:focus { outline: none; border: 2px solid %5; }")
                              .arg(CardColors::css(background), CardColors::css(foreground),
                                   CardColors::css(CardColors::at(background, 0.38)),
                                   CardColors::css(CardColors::at(foreground, 0.5)),
                                   CardColors::css(CardColors::at(foreground, 0.7))));
    return button;
}

// Command items keep the risk colours of the command they belong to.
QColor permissionModeIconColor(std::optional<CommandRiskLevel> risk, const CardColors &c) {
    // No risk is known for a command that could not be parsed, so its entries get the neutral
    // colour rather than one that would suggest a rating.
    if (!risk)
        return c.muted;
    switch (*risk) {
    case CommandRiskLevel::safe:
        return c.muted;
    case CommandRiskLevel::low:
        return QColor(0xFFFBC02D);
    case CommandRiskLevel::medium:
        return QColor(0xFFFF9800);
    case CommandRiskLevel::high:
        return QColor(0xFFFF5722);
    case CommandRiskLevel::critical:
        return QColor(0xFFF44336);
    }
    // Reached when the value matches none of the enumerators above; the function then still
    // returns a colour.
    return c.muted;
}

// Prepares one mode of a command. With a null command just the mode and the recommended flag are
// filled in, which is how the entries of an unparsable command are made.
PermissionCommandReading::Choice permissionCardChoice(const ParsedCommand *of, CommandApprovalMode mode,
                                                      bool recommended) {
    PermissionCommandReading::Choice choice;
    choice.mode = mode;
    choice.recommended = recommended;
    if (!of)
        return choice;
    choice.example = CommandPermissionHelper::getPatternExample(*of, mode);
    // An error is kept in the choice instead of leaving the function, so one mode without a
    // pattern does not cost the command its other modes. sendBashDecision later reports the stored
    // text and sends nothing.
    try {
        choice.pattern = CommandPermissionPatternBuilder::buildPattern(*of, mode);
    } catch (const std::exception &e) {
        choice.failure = QString::fromUtf8(e.what());
    }
    return choice;
}

// Reads a command for the card; runs on a worker, so it touches no widget.
PermissionCommandReading permissionCardReadCommand(const QString &command) {
    PermissionCommandReading reading;
    reading.command = command;
    // Set before parsing, since a failed parse is a finished reading too; without it the card
    // would wait for the command for ever and the menu would not open.
    reading.done = true;
    std::optional<ParsedCommand> parsed;
    // A parser error is swallowed here on purpose of the fallback below: parsed stays empty, and
    // the card shows the raw text with generic modes.
    try {
        parsed = CommandParser::parse(command);
    } catch (const std::exception &) {
    }
    if (!parsed) {
        // Without a parsed command there is nothing to select modes from, so the five are listed
        // outright. They carry no example, pattern or failure; choosing a remembering mode sends
        // its decision with an empty pattern.
        for (CommandApprovalMode mode :
             {CommandApprovalMode::once, CommandApprovalMode::rememberExact, CommandApprovalMode::rememberBase,
              CommandApprovalMode::rememberPrefix, CommandApprovalMode::allowAllForSession})
            reading.choices.append(permissionCardChoice(nullptr, mode, false));
        return reading;
    }
    reading.readable = true;
    reading.risk = parsed->riskLevel;
    reading.category = parsed->category;
    // A compound command fills subCommands and leaves choices empty, a single one does the
    // reverse. buildCommandMenuItems picks its layout by testing subCommands, so the two must not
    // be mixed.
    if (parsed->isCompound()) {
        for (const ParsedCommand &sub : parsed->subCommands) {
            PermissionCommandReading::SubCommand part;
            part.text = sub.raw.trimmed();
            part.risk = sub.riskLevel;
            // Worked out once per sub-command and compared with each mode, so the badge can stand
            // in every section on its own. A single command passes false below and shows no badge.
            const CommandApprovalMode recommended = CommandTexts::recommendedMode(sub);
            for (CommandApprovalMode mode : CommandPermissionPatternBuilder::getAvailableModes(sub))
                part.choices.append(permissionCardChoice(&sub, mode, mode == recommended));
            reading.subCommands.append(std::move(part));
        }
        return reading;
    }
    for (CommandApprovalMode mode : CommandPermissionPatternBuilder::getAvailableModes(*parsed))
        reading.choices.append(permissionCardChoice(&*parsed, mode, false));
    return reading;
}

} // namespace

// The default way to show a short message, held in a static std::function so that it can be
// replaced. Without an overlay for the context the text goes to the debug log instead of the
// screen.
std::function<void(QWidget *, const QString &)> PermissionRequestCard::toast = [](QWidget *context,
                                                                                  const QString &text) {
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay) {
        AILogger::debug(QStringLiteral("toast: ") + text);
        return;
    }
    const CardColors c = permissionCardColors();
    // Text and background colours are swapped against the card's own, which sets the bubble off
    // from the page beneath it.
    QLabel *bubble = label(text, {13, 400, c.background});
    bubble->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 8px 14px;")
                              .arg(CardColors::css(c.background), CardColors::css(CardColors::at(c.text, 0.9))));
    // The label has no layout to size it, so it must take its size from text and padding before
    // the overlay receives it.
    bubble->adjustSize();
    overlay->showToast(bubble, std::chrono::seconds(3));
};

// Replaceable like toast, and tested for null before the call in buildTitle. The sheet runs as a
// coroutine of its own, so the click handler returns without waiting for it to close.
std::function<void(QWidget *, const ChatMessage &)> PermissionRequestCard::openDetails = [](QWidget *context,
                                                                                           const ChatMessage &message) {
    fireAndForget(PermissionDetailSheet::show(context, message));
};

// The static coroutines below report failures through this function. An empty toast function turns
// messages off; calling it unchecked would throw std::bad_function_call.
void PermissionRequestCard::showToast(QWidget *context, const QString &text) {
    if (toast)
        toast(context, text);
}

// --- the menu panel ---

PermissionMenuPanel::PermissionMenuPanel(QList<PermissionMenuEntry> entries, QWidget *parent)
    : QFrame(parent), _entries(std::move(entries)) {
    setObjectName(QStringLiteral("permissionMenuPanel"));
    const CardColors c = permissionCardColors();
    setStyleSheet(QStringLiteral("QFrame#permissionMenuPanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(CardColors::css(c.background), CardColors::css(c.outlineVariant)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    // Builds the rows in the order of the entries. Dividers and headers end their turn with
    // continue, so _items holds just the rows that can be chosen, and its indexes do not match
    // those of _entries.
    for (const PermissionMenuEntry &entry : _entries) {
        if (entry.kind == PermissionMenuEntry::Kind::divider) {
            auto *line = new QFrame;
            line->setObjectName(QStringLiteral("menuDivider"));
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(c.outlineVariant)));
            // A divider takes 4 + 1 + 4 = 9 pixels of height, as the layout's own spacing is 0.
            layout->addSpacing(4);
            layout->addWidget(line);
            layout->addSpacing(4);
            continue;
        }
        if (entry.kind == PermissionMenuEntry::Kind::header) {
            layout->addWidget(permissionMenuSectionHeader(entry));
            continue;
        }
        auto *item = new MenuItemButton(entry, this);
        // Copied so that the click handler owns its action and does not depend on the entry's
        // storage.
        const std::function<void()> action = entry.action;
        connect(item, &QAbstractButton::clicked, this, [this, action] {
            // Emitted first, so the popup is hidden before the action runs; the action may open a
            // dialog, which should not appear under an open popup. A row without an action just
            // closes the menu.
            Q_EMIT chosen();
            if (action)
                action();
        });
        layout->addWidget(item);
        _items.append(item);
    }
}

// --- the card ---

PermissionRequestCard::PermissionRequestCard(ChatMessage message, ChatDecisionController *controller, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _controller(controller) {
    setObjectName(QStringLiteral("permissionRequestCard"));
    _layout = new QVBoxLayout(this);
    // The bubble's card frames it without an inset of its own: the title, boxes and buttons
    // keep clear of its border and rounded corners.
    _layout->setContentsMargins(kInset, kInset, kInset, kInset);
    // The order matters little for the result but saves work: the placeholder is in place when
    // rebuild runs. The layout above must exist by then, because rebuild adds the body to it.
    readCommand();
    rebuild();
    // The colours sit in style sheets and icons, so a new theme takes a full rebuild. With the
    // card as receiver, Qt drops the connection when the card is destroyed.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &PermissionRequestCard::rebuild);
}

PermissionRequestCard::~PermissionRequestCard() {
    if (_menu)
        _menu->deleteLater();
}

// Replaces the shown message. An update that brings a decision but the same command costs no
// second parse, as readCommand returns early; the rebuild then swaps the buttons for the result.
void PermissionRequestCard::setMessage(const ChatMessage &message) {
    _message = message;
    readCommand();
    rebuild();
}

// Tells whether the menu and the command section can rely on _reading. Requests of other groups
// and empty commands need no reading and count as read. For the rest, the reading must be done and
// belong to the current text: after a change from "ls" to "pwd", a finished reading of "ls" gives
// false.
bool PermissionRequestCard::commandRead() const {
    if (group() != Group::command)
        return true;
    const QString command = argText("command").value_or(QString());
    return command.isEmpty() || (_reading && _reading->done && _reading->command == command);
}

// Starts the parse of the current command, at most one at a time for the same text. The rest of
// the card learns of the result through rebuild and commandReadFinished.
void PermissionRequestCard::readCommand() {
    if (group() != Group::command)
        return;
    const QString command = argText("command").value_or(QString());
    // A reading of the same text, pending or done, is kept. Without this test each setMessage
    // would start another worker and drop the card back to plain text.
    if (command.isEmpty() || (_reading && _reading->command == command))
        return;
    // The placeholder names the command being read and leaves done false. It must be stored before
    // the coroutine starts, as the coroutine compares its result with it. It is replaced later,
    // not changed, since _reading points to const data.
    auto pending = std::make_shared<PermissionCommandReading>();
    pending->command = command;
    _reading = std::move(pending);
    fireAndForget(readCommandOnWorker(QPointer<PermissionRequestCard>(this), command));
}

// A static coroutine that holds its arguments by value: they live in its frame across the wait,
// while the card may be destroyed in the meantime. The QPointer then reads as null.
QCoro::Task<> PermissionRequestCard::readCommandOnWorker(QPointer<PermissionRequestCard> card, QString command) {
    // The closure has its own copy of the text and no reference to the card, so the worker shares
    // no widget state with the UI thread.
    std::function<PermissionCommandReading()> read = [command] { return permissionCardReadCommand(command); };
    auto reading = onWorker<PermissionCommandReading>(std::move(read));
    PermissionCommandReading found = co_await std::move(reading);
    // A card closed meanwhile, or showing another command by now, is left alone.
    if (!card || !card->_reading || card->_reading->done || card->_reading->command != command)
        co_return;
    card->_reading = std::make_shared<const PermissionCommandReading>(std::move(found));
    // Runs after _reading is replaced, because the command section is built from it, and before
    // the menu is opened, because the menu needs the new decision button.
    card->rebuild();
    // Opens the menu if the decision button was pressed while the command was still being read.
    // The flag is cleared in the same step, so a later reading does not open the menu unasked. If
    // the request has been decided by now, there is no button and the call does nothing.
    if (std::exchange(card->_menuWanted, false))
        card->toggleDecisionMenu();
    // Checked again: the rebuild and the popup run other handlers, and the card may not have
    // outlived them.
    if (card)
        Q_EMIT card->commandReadFinished();
}

// A message without a type gives an empty string, which groupOf puts into the group other.
QString PermissionRequestCard::permissionType() const {
    return _message.metadataText("permissionType").value_or(QString());
}

// Without an id an answer cannot be matched to its request, so the buttons and menu entries are
// disabled when this is empty.
std::optional<QString> PermissionRequestCard::requestId() const { return _message.metadataText("requestId"); }

// Reads one string argument of the request. Each level is tested first, because nlohmann-style
// access with at() throws on a missing key or a wrong type. A value that is not a string, such as
// the number 5, counts as missing and is not converted.
std::optional<QString> PermissionRequestCard::argText(const char *key) const {
    if (!_message.metadata || !_message.metadata->is_object() || !_message.metadata->contains("args"))
        return std::nullopt;
    const Json &args = _message.metadata->at("args");
    if (!args.is_object() || !args.contains(key) || !args.at(key).is_string())
        return std::nullopt;
    return args.at(key).get<QString>();
}

// Sorts request types into the groups that decide which details and which menu entries the card
// shows. The match is exact and case-sensitive: "file_read" is a file request, while "fileRead"
// falls through to other.
PermissionRequestCard::Group PermissionRequestCard::groupOf(const QString &type) {
    if (type == u"command_execute")
        return Group::command;
    if (type == u"git_operations")
        return Group::git;
    // The lists are static, so they are built on first use and not for each of the many calls
    // during a rebuild.
    static const QStringList resources = {QStringLiteral("noteRead"), QStringLiteral("noteWrite"),
                                          QStringLiteral("docRead"),  QStringLiteral("docWrite"),
                                          QStringLiteral("taskRead"), QStringLiteral("taskWrite")};
    if (resources.contains(type))
        return Group::resource;
    static const QStringList files = {QStringLiteral("file_read"), QStringLiteral("file_write"),
                                      QStringLiteral("file_delete"), QStringLiteral("file_patch"),
                                      QStringLiteral("directory_create")};
    if (files.contains(type))
        return Group::file;
    return Group::other;
}

PermissionRequestCard::Group PermissionRequestCard::group() const { return groupOf(permissionType()); }

// Derives the state from the message alone; the card keeps no flag of its own. No decision means
// pending, exactly "deny" means denied, and any other value shows as allowed.
PermissionRequestCard::State PermissionRequestCard::state() const {
    const std::optional<QString> decision = _message.metadataText("permissionDecision");
    if (!decision)
        return State::pending;
    return *decision == u"deny" ? State::denied : State::allowed;
}

// Builds the card's whole content from the message, the reading and the theme. Pointers to earlier
// child widgets are invalid after it, so callers must fetch them again.
void PermissionRequestCard::rebuild() {
    // The open menu's entries hold the old request id and colours, so it goes too. Deletion is
    // deferred because the rebuild can be the outcome of a click inside that very menu.
    if (_menu) {
        _menu->deleteLater();
        _menu.clear();
    }
    if (_body) {
        // Out of the tree at once; deleted later, as a handler of one of its buttons may be running.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    // Cleared before the new body is made: a decided request gets no action buttons, and
    // toggleDecisionMenu takes a null decision button as the sign that there is nothing to open.
    _denyButton = _decisionButton = _detailsLink = nullptr;
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("permissionCardBody"));
    auto *layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitle());
    layout->addSpacing(8);
    layout->addWidget(buildDescription());
    // The details below hang on the function name: without one, no command, path or git action is
    // shown, even if the arguments hold it.
    const QString function = _message.metadataText("functionName").value_or(QString());
    if (!function.isEmpty()) {
        layout->addSpacing(6);
        const CardColors c = permissionCardColors();
        QLabel *line = label(QStringLiteral("函数: ") + function, {11, 400, c.muted, true, false, true});
        line->setObjectName(QStringLiteral("functionLine"));
        layout->addWidget(line);
        QWidget *details = nullptr;
        switch (group()) {
        case Group::command:
            details = buildCommandInfo();
            break;
        case Group::file:
            details = buildFilePathInfo();
            break;
        case Group::git:
            details = buildGitOperationInfo();
            break;
        default:
            break;
        }
        // The builders return null when their argument is missing or empty; the spacing is then
        // left out too, so no gap remains.
        if (details) {
            layout->addSpacing(4);
            layout->addWidget(details);
        }
    }
    layout->addSpacing(12);
    if (state() == State::pending) {
        layout->addWidget(buildHintText());
        // Counts only if the metadata holds a whole number. A missing key, the text "3" or 2.5 all
        // give 0, and get<int> is not called on a value of the wrong type.
        const int count = _message.metadata && _message.metadata->is_object() &&
                                  _message.metadata->contains("rememberedRuleCount") &&
                                  _message.metadata->at("rememberedRuleCount").is_number_integer()
                              ? _message.metadata->at("rememberedRuleCount").get<int>()
                              : 0;
        // Zero and negative counts show no hint.
        if (count >= 1) {
            layout->addSpacing(8);
            layout->addWidget(buildRememberedRulesHint(count));
        }
        layout->addSpacing(12);
        layout->addWidget(buildActionButtons());
    } else {
        layout->addWidget(buildDecisionResult());
    }
    _layout->addWidget(_body);
}

// Builds the title row. Icon, text and colour are chosen from one reading of the state, so they
// cannot disagree; the details link stands there in all three states.
QWidget *PermissionRequestCard::buildTitle() {
    const CardColors c = permissionCardColors();
    const State s = state();
    const QColor color = s == State::pending ? c.primary : s == State::allowed ? c.success() : c.error;
    const QString iconName = s == State::pending  ? QStringLiteral("shield-check")
                             : s == State::allowed ? QStringLiteral("circle-check")
                                                   : QStringLiteral("circle-x");
    const QString title = s == State::pending  ? QStringLiteral("🔒 权限请求")
                          : s == State::allowed ? QStringLiteral("✅ 已允许")
                                                : QStringLiteral("❌ 已拒绝");
    auto *w = new QWidget;
    QLabel *titleLabel = label(title, {15, 600, color});
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    auto *layout = row({card_parts::icon(iconName, 20, color), titleLabel}, 8);
    layout->addStretch();
    auto *link = new QPushButton(QStringLiteral("详情"));
    link->setObjectName(QStringLiteral("detailsLink"));
    link->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("info"), 16, c.muted, std::nullopt, 2})));
    link->setIconSize({16, 16});
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                            .arg(CardColors::css(c.muted)));
    const QPointer<PermissionRequestCard> self(this);
    // The message is read at the time of the click, so the details match what the card shows then.
    // openDetails is tested because it can be replaced by an empty function.
    connect(link, &QPushButton::clicked, this, [self] {
        if (self && openDetails)
            openDetails(self, self->_message);
    });
    _detailsLink = link;
    layout->addWidget(link);
    w->setLayout(layout);
    return w;
}

QWidget *PermissionRequestCard::buildDescription() {
    const CardColors c = permissionCardColors();
    QFrame *frame = box(c.surfaceHighest);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 8, 10, 8);
    QLabel *text = label(_message.content, {13, 400, c.text, false, true});
    text->setObjectName(QStringLiteral("cardDescription"));
    layout->addWidget(text);
    return frame;
}

// Shows the command's risk, category, warning and working directory, or the plain command as long
// as there is no usable reading. Returns null for an empty command, which rebuild accepts.
QWidget *PermissionRequestCard::buildCommandInfo() {
    const QString command = argText("command").value_or(QString());
    if (command.isEmpty())
        return nullptr;
    const CardColors c = permissionCardColors();
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("commandSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Until the command is read, and when it cannot be, it shows as it came.
    const std::shared_ptr<const PermissionCommandReading> reading = _reading;
    // commandRead comes first because _reading may still belong to another command; showing that
    // one's risk beside this request would mislead the user.
    if (!commandRead() || !reading || !reading->readable) {
        QFrame *frame = box(c.surfaceHighest);
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(8, 6, 8, 6);
        QLabel *plain = label(command, {10, 400, c.text, true, true});
        plain->setObjectName(QStringLiteral("plainCommand"));
        inner->addWidget(plain);
        layout->addWidget(frame);
        return section;
    }
    const QColor risk = BubbleStyles::getRiskColor(reading->risk, currentDesktopTheme());
    QLabel *riskChip = label(CommandTexts::riskEmoji(reading->risk) + QStringLiteral(" ") +
                                 CommandTexts::riskLabel(reading->risk),
                             {10, 600, risk});
    riskChip->setObjectName(QStringLiteral("riskChip"));
    riskChip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                           "padding: 1px 6px;")
                                .arg(CardColors::css(risk), CardColors::css(CardColors::at(risk, 0.15)),
                                     CardColors::css(CardColors::at(risk, 0.4))));
    QLabel *categoryChip = label(CommandTexts::categoryLabel(reading->category), {10, 400, c.text});
    categoryChip->setObjectName(QStringLiteral("categoryChip"));
    categoryChip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                                    .arg(CardColors::css(c.text), CardColors::css(c.surfaceHighest)));
    auto *chips = row({riskChip, categoryChip}, 6);
    chips->addStretch();
    layout->addLayout(chips);
    // An empty warning means that this risk level has none, and the red box is left out.
    const QString warning = CommandTexts::riskWarning(reading->risk);
    if (!warning.isEmpty()) {
        QFrame *frame = box(CardColors::at(c.errorContainer, 0.3), CardColors::at(c.error, 0.4));
        frame->setObjectName(QStringLiteral("riskWarning"));
        // The frame's style sheet finds it by object name. Having renamed the frame, the selector
        // must be renamed with it, or background and border would no longer apply.
        frame->setStyleSheet(frame->styleSheet().replace(QStringLiteral("#cardBox"), QStringLiteral("#riskWarning")));
        QLabel *text = label(warning, {10, 500, c.error, false, true});
        auto *inner = row({card_parts::icon(QStringLiteral("triangle-alert"), 16, c.error), text}, 6);
        inner->setContentsMargins(8, 6, 8, 6);
        frame->setLayout(inner);
        layout->addWidget(frame);
    }
    const QString workingDir = argText("workingDir").value_or(QString());
    if (!workingDir.isEmpty())
        layout->addLayout(row({card_parts::icon(QStringLiteral("folder"), 12, c.muted),
                               label(workingDir, {10, 400, c.muted, true, false, true})},
                              4));
    return section;
}

QWidget *PermissionRequestCard::buildFilePathInfo() {
    const QString path = argText("path").value_or(QString());
    if (path.isEmpty())
        return nullptr;
    const CardColors c = permissionCardColors();
    // Deletion is told by the request type, not by the path. It switches the box, the text and the
    // icon to the error colours, so that it stands out from reads and writes.
    const bool deleting = permissionType() == u"file_delete";
    QFrame *frame = deleting ? box(CardColors::at(c.errorContainer, 0.3), CardColors::at(c.error, 0.4))
                             : box(c.surfaceHighest);
    const QColor color = deleting ? c.error : c.muted;
    QLabel *text = label(path, {10, 400, color, true, false, true});
    text->setObjectName(QStringLiteral("filePath"));
    auto *inner = row({card_parts::icon(deleting ? QStringLiteral("trash-2") : QStringLiteral("folder"), 12, color), text}, 6);
    inner->setContentsMargins(8, 6, 8, 6);
    frame->setLayout(inner);
    frame->setProperty("deleting", deleting);
    return frame;
}

// Shows the action argument as it came, without a "git " in front; the menu's example adds that.
// Null when there is no action.
QWidget *PermissionRequestCard::buildGitOperationInfo() {
    const QString action = argText("action").value_or(QString());
    if (action.isEmpty())
        return nullptr;
    const CardColors c = permissionCardColors();
    QFrame *frame = box(c.surfaceHighest);
    QLabel *text = label(action, {10, 400, c.text, true, false, true});
    text->setObjectName(QStringLiteral("gitAction"));
    auto *inner = row({card_parts::icon(QStringLiteral("git-branch"), 12, c.muted), text}, 6);
    inner->setContentsMargins(8, 6, 8, 6);
    frame->setLayout(inner);
    return frame;
}

// The wording depends on the request type alone. rebuild adds this box just for a pending request,
// as it speaks of a choice still to be made.
QWidget *PermissionRequestCard::buildHintText() {
    const CardColors c = permissionCardColors();
    QFrame *frame = box(CardColors::at(c.primaryContainer, 0.3));
    QLabel *text = label(BubbleStyles::getPermissionHintText(permissionType()), {10, 400, c.primary, false, true});
    text->setObjectName(QStringLiteral("hintText"));
    auto *inner = row({card_parts::icon(QStringLiteral("info"), 12, c.primary), text}, 6);
    inner->setContentsMargins(8, 6, 8, 6);
    frame->setLayout(inner);
    return frame;
}

// Expects a count of at least 1, which rebuild ensures.
QWidget *PermissionRequestCard::buildRememberedRulesHint(int count) {
    const CardColors c = permissionCardColors();
    QFrame *frame = box(Qt::transparent, CardColors::at(c.primary, 0.4));
    QLabel *text = label(QStringLiteral("已有 %1 条授权规则").arg(count), {11, 500, c.primary});
    text->setObjectName(QStringLiteral("rememberedRulesHint"));
    auto *inner = row({card_parts::icon(QStringLiteral("shield-check"), 14, c.primary), text}, 6);
    inner->addStretch();
    inner->setContentsMargins(8, 5, 8, 5);
    frame->setLayout(inner);
    return frame;
}

// Stands in the place of the hint and the buttons once a decision is there. It tells allowed from
// everything else, so calling it while the request is pending would show it as denied.
QWidget *PermissionRequestCard::buildDecisionResult() {
    const CardColors c = permissionCardColors();
    const bool allowed = state() == State::allowed;
    const QColor color = allowed ? c.success() : c.error;
    // The alpha differs by theme as well as by outcome, since the same tint does not stand out
    // equally on dark and light surfaces.
    const QColor background = allowed ? CardColors::at(c.success(), c.dark ? 0.18 : 0.10)
                                      : CardColors::at(c.errorContainer, c.dark ? 0.22 : 0.58);
    QFrame *frame = box(background, CardColors::at(color, 0.5), 6);
    frame->setObjectName(QStringLiteral("decisionResult"));
    // As with the risk warning, the selector must follow the frame's new name.
    frame->setStyleSheet(frame->styleSheet().replace(QStringLiteral("#cardBox"), QStringLiteral("#decisionResult")));
    QLabel *text = label(allowed ? QStringLiteral("✅ 已允许") : QStringLiteral("❌ 已拒绝"), {13, 600, color});
    auto *inner = row({card_parts::icon(allowed ? QStringLiteral("circle-check") : QStringLiteral("circle-x"), 18, color), text}, 8);
    inner->addStretch();
    inner->setContentsMargins(10, 8, 10, 8);
    frame->setLayout(inner);
    return frame;
}

// Makes the two buttons of a pending request and stores them in the members, where
// toggleDecisionMenu finds the one to place its popup under. Both are disabled when the message
// has no request id.
QWidget *PermissionRequestCard::buildActionButtons() {
    const CardColors c = permissionCardColors();
    const std::optional<QString> id = requestId();
    auto *w = new QWidget;
    QPushButton *deny = permissionCardButton(QStringLiteral("拒绝"), CardColors::at(c.errorContainer, c.dark ? 0.22 : 0.78),
                                     c.dark ? c.onErrorContainer : c.onErrorContainer, 600);
    deny->setObjectName(QStringLiteral("denyButton"));
    deny->setEnabled(id.has_value());
    // The decision button opens the menu of decisions; it sends nothing by itself.
    QPushButton *decide = permissionCardButton(QStringLiteral("允许一次"), c.primary, c.onPrimary, 500);
    decide->setObjectName(QStringLiteral("decisionButton"));
    // Puts the chevron to the right of the text; a push button otherwise draws its icon on the
    // left.
    decide->setLayoutDirection(Qt::RightToLeft);
    decide->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("chevron-down"), 16, c.onPrimary, std::nullopt, 2})));
    decide->setEnabled(id.has_value());
    const QPointer<PermissionRequestCard> self(this);
    connect(deny, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // The id is looked up at the click and not captured, so the answer goes to the request the
        // card holds at that time.
        if (const std::optional<QString> rid = self->requestId())
            fireAndForget(sendDecision(self, self->_controller, *rid, PermissionDecision::deny));
    });
    connect(decide, &QPushButton::clicked, this, [self] {
        if (self)
            self->toggleDecisionMenu();
    });
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Equal stretch factors give both buttons the same share of the width, whatever the length of
    // their texts.
    layout->addWidget(deny, 1);
    layout->addWidget(decide, 1);
    w->setLayout(layout);
    _denyButton = deny;
    _decisionButton = decide;
    return w;
}

// A menu that was closed is hidden, not deleted, and stays in _menu until the next opening or
// rebuild. So the pointer alone does not say that it is open.
bool PermissionRequestCard::isDecisionMenuOpen() const { return _menu && _menu->isVisible(); }

namespace {
// Runs a function when the watched widget hides (a popup closed by a click outside it).
class PermissionMenuHideWatcher : public QObject {
public:
    // The watcher becomes a child of the widget it watches and is deleted with it; the caller need
    // not keep the pointer.
    PermissionMenuHideWatcher(QWidget *watched, std::function<void()> onHide) : QObject(watched), _onHide(std::move(onHide)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Hide && _onHide)
            _onHide();
        // The event is only observed. Returning true would keep it from the widget.
        return false;
    }

private:
    std::function<void()> _onHide;
};
} // namespace

// Opens the menu, closes an open one, or remembers the wish while the command is still being
// parsed.
void PermissionRequestCard::toggleDecisionMenu() {
    if (!_decisionButton)
        return;
    // The menu offers what the command's reading found: it opens once that is there.
    if (!commandRead()) {
        // The press is not lost: readCommandOnWorker sees the flag when the result arrives and
        // calls this function again.
        _menuWanted = true;
        return;
    }
    if (isDecisionMenuOpen()) {
        // Hiding is enough: the watcher set up below turns the chevron back, as it does when the
        // popup closes by a choice or a click outside.
        _menu->hide();
        return;
    }
    // The hidden panel of an earlier opening is dropped and a new one built, so that the entries
    // match the current message.
    if (_menu)
        _menu->deleteLater();
    // A rebuild can delete the button before the panel hides; the guarded pointer then makes the
    // chevron update do nothing.
    const QPointer<QAbstractButton> button(_decisionButton);
    const auto chevron = [button](bool open) {
        if (button)
            button->setIcon(QIcon(LucideIconRenderer::pixmap({open ? QStringLiteral("chevron-up")
                                                                   : QStringLiteral("chevron-down"),
                                                              16, permissionCardColors().onPrimary, std::nullopt, 2})));
    };
    _menu = new PermissionMenuPanel(buildPermissionMenuItems(), this);
    // Turns the panel into a window of its own that closes on a click outside it. It remains a
    // child of the card for ownership. The flags are set before show, since changing them hides a
    // visible widget.
    _menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    const QPointer<PermissionMenuPanel> menu(_menu);
    connect(_menu, &PermissionMenuPanel::chosen, this, [menu] {
        if (menu)
            menu->hide();
    });
    new PermissionMenuHideWatcher(_menu, [chevron] { chevron(false); });
    // The panel needs its final size here, because the position below is computed from its width.
    _menu->adjustSize();
    // Places the panel 4 pixels under the button with their right edges in line. With a button at
    // global x 500 that is 160 wide and a panel 240 wide, x is 500 + 160 - 240 = 420, and both end
    // at 660.
    const QPoint below = _decisionButton->mapToGlobal(QPoint(0, _decisionButton->height() + 4));
    _menu->move(below.x() + _decisionButton->width() - _menu->width(), below.y());
    _menu->show();
    chevron(true);
}

// Lists the entries for the request's group, then adds the custom rule if the message suggests a
// pattern. The list is built anew for each opening.
QList<PermissionMenuEntry> PermissionRequestCard::buildPermissionMenuItems() {
    const std::optional<QString> id = requestId();
    const bool enabled = id.has_value();
    const QString rid = id.value_or(QString());
    const QPointer<PermissionRequestCard> self(this);
    ChatDecisionController *controller = _controller;
    // Turns a decision into an action for a menu entry. The inner closure copies the id, the
    // controller and the guarded card pointer, as it runs long after this function has returned.
    const auto send = [self, controller, rid](PermissionDecision decision) {
        return [self, controller, rid, decision] { fireAndForget(sendDecision(self, controller, rid, decision)); };
    };
    const auto item = [&](const QString &label, const QString &iconName, PermissionDecision decision) {
        PermissionMenuEntry e;
        e.label = label;
        e.icon = iconName;
        e.enabled = enabled;
        e.action = send(decision);
        return e;
    };
    QList<PermissionMenuEntry> entries;
    const QString type = permissionType();
    switch (group()) {
    case Group::command:
        entries = buildCommandMenuItems(rid, enabled);
        break;
    case Group::git: {
        entries.append(item(QStringLiteral("允许一次"), QStringLiteral("circle-check"), PermissionDecision::allowOnce));
        PermissionMenuEntry remember =
            item(QStringLiteral("记住此操作"), QStringLiteral("link"), PermissionDecision::allowAndRememberExact);
        // The example shows what would be remembered: an action "push" gives "git push". Without
        // an action the entry stays but has no example line.
        const QString action = argText("action").value_or(QString());
        if (!action.isEmpty())
            remember.example = QStringLiteral("git ") + action;
        entries.append(remember);
        entries.append(item(QStringLiteral("全部允许"), QStringLiteral("list-checks"), PermissionDecision::allowAll));
        break;
    }
    case Group::resource:
        entries.append(item(QStringLiteral("允许一次"), QStringLiteral("circle-check"), PermissionDecision::allowOnce));
        entries.append(item(QStringLiteral("记住此") + BubbleStyles::getResourceTypeName(type), QStringLiteral("link"),
                            PermissionDecision::allowAndRememberExact));
        entries.append(
            item(QStringLiteral("本次会话全部允许"), QStringLiteral("list-checks"), PermissionDecision::allowAll));
        break;
    // Two kinds of remembering: the path itself goes out as the exact decision, its folder as the
    // pattern decision. No pattern text is sent with the latter; the controller gets just the
    // request id and the decision.
    case Group::file:
        entries.append(item(QStringLiteral("允许一次"), QStringLiteral("circle-check"), PermissionDecision::allowOnce));
        entries.append(item(QStringLiteral("记住此路径"), QStringLiteral("link"), PermissionDecision::allowAndRememberExact));
        entries.append(
            item(QStringLiteral("记住此文件夹"), QStringLiteral("folder"), PermissionDecision::allowAndRememberPattern));
        break;
    case Group::other:
        entries.append(item(QStringLiteral("允许一次"), QStringLiteral("circle-check"), PermissionDecision::allowOnce));
        entries.append(
            item(QStringLiteral("本次会话全部允许"), QStringLiteral("list-checks"), PermissionDecision::allowAll));
        break;
    }
    const QString suggested = _message.metadataText("suggestedPattern").value_or(QString());
    // Offered in any group, but just with a suggestion to start from, which also serves as the
    // example line.
    if (!suggested.isEmpty()) {
        PermissionMenuEntry custom;
        custom.label = QStringLiteral("自定义规则...");
        custom.icon = QStringLiteral("square-pen");
        custom.iconColor = permissionCardColors().primary;
        custom.example = suggested;
        custom.monospaceExample = true;
        custom.enabled = enabled;
        // What the dialog receives as the request's current value. It stays empty for resource and
        // other requests, which have no argument of this kind here.
        std::optional<QString> current;
        if (group() == Group::command)
            current = argText("command");
        else if (group() == Group::file)
            current = argText("path");
        else if (group() == Group::git)
            current = argText("action");
        custom.action = [self, controller, rid, suggested, current, type] {
            fireAndForget(sendCustomRule(self, controller, rid, suggested, current, type));
        };
        entries.append(custom);
    }
    return entries;
}

// Builds the entries for a command in one of three forms: a single "once" for an empty command,
// sections for a compound one, and a flat list of modes otherwise.
QList<PermissionMenuEntry> PermissionRequestCard::buildCommandMenuItems(const QString &rid, bool enabled) {
    const QPointer<PermissionRequestCard> self(this);
    ChatDecisionController *controller = _controller;
    const QString command = argText("command").value_or(QString());
    QList<PermissionMenuEntry> entries;
    if (command.isEmpty()) {
        PermissionMenuEntry once;
        once.label = QStringLiteral("允许一次");
        once.icon = QStringLiteral("circle-check");
        once.enabled = enabled;
        once.action = [self, controller, rid] {
            fireAndForget(sendDecision(self, controller, rid, PermissionDecision::allowOnce));
        };
        entries.append(once);
        return entries;
    }
    const CardColors c = permissionCardColors();
    // Being read: every mode, none to be chosen yet.
    const bool read = commandRead() && _reading;
    const std::shared_ptr<const PermissionCommandReading> reading =
        read ? _reading : std::make_shared<const PermissionCommandReading>(permissionCardReadCommand(QString()));
    // Makes the entry of one mode. It is enabled if the request has an id and the reading is
    // complete, so a mode cannot be chosen before its pattern or failure is known.
    const auto modeItem = [&](const PermissionCommandReading::Choice &choice, std::optional<CommandRiskLevel> risk) {
        PermissionMenuEntry e;
        e.label = CommandTexts::modeLabel(choice.mode);
        e.icon = CommandTexts::modeIcon(choice.mode);
        e.iconColor = permissionModeIconColor(risk, c);
        e.example = choice.example;
        e.recommended = choice.recommended;
        e.enabled = enabled && read;
        // The choice is copied into the action, so it stays valid when the card replaces its
        // reading. The stored failure travels with it and is reported on the click.
        e.action = [self, controller, rid, choice] {
            fireAndForget(sendBashDecision(self, controller, rid, choice.mode, choice.pattern, choice.failure));
        };
        return e;
    };
    // The whole command comes first, then one section per sub-command. Two sub-commands with three
    // modes each give 1 entry, 1 divider, a header with 3 modes, a divider and another header with
    // 3 modes: 11 entries. All of them answer the same request id.
    if (!reading->subCommands.isEmpty()) {
        PermissionMenuEntry whole;
        whole.label = QStringLiteral("仅一次（全部执行）");
        whole.icon = QStringLiteral("circle-check");
        whole.enabled = enabled;
        whole.action = [self, controller, rid] {
            fireAndForget(sendDecision(self, controller, rid, PermissionDecision::allowOnce));
        };
        entries.append(whole);
        PermissionMenuEntry divider;
        divider.kind = PermissionMenuEntry::Kind::divider;
        entries.append(divider);
        for (int i = 0; i < reading->subCommands.size(); ++i) {
            const PermissionCommandReading::SubCommand &sub = reading->subCommands[i];
            if (i > 0)
                entries.append(divider);
            PermissionMenuEntry header;
            header.kind = PermissionMenuEntry::Kind::header;
            // Numbering starts at 1 for the reader, while i starts at 0; the divider above the
            // first section was already added.
            header.label = QStringLiteral("命令 %1").arg(i + 1);
            header.headerRisk = CommandTexts::riskEmoji(sub.risk) + u' ' + CommandTexts::riskLabel(sub.risk);
            header.headerRiskColor = BubbleStyles::getRiskColor(sub.risk, currentDesktopTheme());
            header.headerCommand = sub.text;
            entries.append(header);
            for (const PermissionCommandReading::Choice &choice : sub.choices)
                entries.append(modeItem(choice, sub.risk));
        }
        return entries;
    }
    // An unreadable command passes no risk, which gives its icons the neutral colour; its
    // reading's risk is just the default value.
    for (const PermissionCommandReading::Choice &choice : reading->choices)
        entries.append(reading->readable ? modeItem(choice, reading->risk) : modeItem(choice, std::nullopt));
    return entries;
}

// Sends a plain decision. The card serves only to show an error, so the answer still goes out if
// the card is closed meanwhile. On success nothing is changed here: the card changes when
// setMessage brings the decision.
QCoro::Task<> PermissionRequestCard::sendDecision(QPointer<PermissionRequestCard> card,
                                                  ChatDecisionController *controller, QString requestId,
                                                  PermissionDecision decision) {
    if (!controller)
        co_return;
    QString failure;
    try {
        co_await controller->handlePermissionDecision(requestId, decision);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A null string means success. The test is isNull and not isEmpty, because an exception with
    // an empty message gives an empty but non-null string and must still be reported.
    if (!failure.isNull())
        showToast(card, QStringLiteral("操作失败: ") + failure);
}

// Sends the answer for a command mode. A failure from building the pattern arrives as an argument
// and skips the sending, so no rule is stored without the pattern the user chose it for.
QCoro::Task<> PermissionRequestCard::sendBashDecision(QPointer<PermissionRequestCard> card,
                                                      ChatDecisionController *controller, QString requestId,
                                                      CommandApprovalMode mode, std::optional<QString> pattern,
                                                      QString failure) {
    if (!controller)
        co_return;
    if (failure.isNull()) {
        try {
            // Starts from the case of the three remembering modes; the two others replace it. For
            // example, rememberPrefix goes out as allowAndRememberPattern with its pattern, once
            // as allowOnce without one.
            PermissionDecision decision = PermissionDecision::allowAndRememberPattern;
            if (mode == CommandApprovalMode::once)
                decision = PermissionDecision::allowOnce;
            else if (mode == CommandApprovalMode::allowAllForSession)
                decision = PermissionDecision::allowAll;
            const bool remembers = mode == CommandApprovalMode::rememberExact ||
                                   mode == CommandApprovalMode::rememberBase ||
                                   mode == CommandApprovalMode::rememberPrefix;
            // Patterns are built for each parsed mode, including those that remember nothing; for
            // these the pattern is dropped here and not sent.
            const std::optional<QString> customPattern = remembers ? pattern : std::nullopt;
            co_await controller->handlePermissionDecision(requestId, decision, mode, customPattern);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isNull())
        showToast(card, QStringLiteral("操作失败: ") + failure);
}

// Asks for a rule in a dialog and sends what was entered. The arguments are held by value, because
// the dialog can stay open longer than the menu and the card that started it.
QCoro::Task<> PermissionRequestCard::sendCustomRule(QPointer<PermissionRequestCard> card,
                                                    ChatDecisionController *controller, QString requestId,
                                                    QString suggestedPattern, std::optional<QString> currentValue,
                                                    QString permissionType) {
    const std::optional<QString> pattern =
        co_await CustomPermissionRuleDialog::show(card, currentValue, permissionType, suggestedPattern);
    // No result or an empty one ends it here: nothing is sent, and the request stays open for
    // another answer.
    if (!pattern || pattern->isEmpty() || !controller)
        co_return;
    QString failure;
    try {
        // The rule was typed and belongs to none of the preset modes, so the mode is left empty
        // and the pattern is passed alone.
        co_await controller->handlePermissionDecision(requestId, PermissionDecision::allowAndRememberPattern,
                                                      std::nullopt, *pattern);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull())
        showToast(card, QStringLiteral("操作失败: ") + failure);
}

} // namespace zorv
