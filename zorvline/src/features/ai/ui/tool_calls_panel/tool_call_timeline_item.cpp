/*
 * Draws one tool call as a timeline row: a status circle, a bar leading to the next row, and a
 * card with title, badge, and optional argument and result lines. The static functions derive the
 * state and the texts from the entry, and showEntry() compares them with what was last shown, so
 * that a repeated update replaces just the parts that differ. The constructor and setEntry() both
 * end in showEntry(), which needs the fixed widgets and layouts to exist already. A click on the
 * card goes through the event filter to the function held by openDetail(), which by default opens
 * the detail sheet.
 */
#include "features/ai/ui/tool_calls_panel/tool_call_timeline_item.h"
#include "moc_tool_call_timeline_item.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/tool_calls_panel/tool_call_detail_sheet.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

std::optional<Json> timelineParse(const QString &text) { return tryParseOutsideJson(text.toUtf8()); }

struct TimelineColors {
    QColor blue, green, error, errorContainer, soft, hover, muted, text, line;
};

// Needs a widget because the error colours come from the scheme found for that widget, while the
// others come from the current desktop theme.
TimelineColors timelineColors(const QWidget *context) {
    const DesktopTheme &t = currentDesktopTheme();
    const ColorScheme s = schemeOf(context);
    TimelineColors c;
    c.blue = DesktopLayoutTokens::blueColor(t);
    c.green = CardColors::of(t).success();
    c.error = schemeColor(s.error);
    c.errorContainer = schemeColor(s.errorContainer);
    c.soft = DesktopLayoutTokens::neutralSurfaceSoftColor(t);
    c.hover = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
    c.muted = DesktopLayoutTokens::neutralMutedColor(t);
    c.text = DesktopLayoutTokens::neutralTextColor(t);
    c.line = DesktopLayoutTokens::neutralLineColor(t, 0.16);
    return c;
}

} // namespace

// Strings come without JSON quotes and everything else as compact JSON: "abc" gives abc, 5 gives
// 5, and [1,2] gives [1,2].
QString toolCallValueText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

// Returns a reference to one function shared by all rows, so assigning to it changes what a click
// does everywhere. It may be set to an empty function; the event filter checks for that.
std::function<void(QWidget *, const ToolCallEntry &)> &ToolCallTimelineItem::openDetail() {
    static std::function<void(QWidget *, const ToolCallEntry &)> open = [](QWidget *context,
                                                                         const ToolCallEntry &entry) {
        ToolCallDetail detail;
        detail.call = entry.callMessage();
        detail.result = entry.resultMessage();
        // Handed over separately from the result, because the sheet treats a call that is still
        // processing as unfinished even if a result exists.
        detail.processing = entry.callMessage().processingStatus == MessageProcessingStatus::processing;
        detail.chineseName = entry.displayName();
        // show() runs on until the sheet is closed, so it is started without waiting. It takes the
        // detail by value and does not depend on the row's entry afterwards.
        fireAndForget(ToolCallDetailSheet::show(context, std::move(detail)));
    };
    return open;
}

// Pending is decided first; success or failure is asked of an entry only when it is not pending.
ToolCallState ToolCallTimelineItem::stateOf(const ToolCallEntry &entry) {
    if (entry.isPending())
        return ToolCallState::pending;
    return entry.isSuccess() ? ToolCallState::succeeded : ToolCallState::failed;
}

// Holds the same pairs in the same order as ToolCallDetailSheet::getFunctionIcon(). Change both
// together, or the row and its detail sheet show different icons. The first match wins:
// "get_document" gives "list", since "get" stands before "document".
QString ToolCallTimelineItem::functionIcon(const QString &name) {
    static const std::pair<const char *, const char *> table[] = {
        {"read", "scroll-text"},    {"search", "search"},    {"grep", "search"},         {"create", "circle-plus"},
        {"add", "circle-plus"},     {"update", "edit"},      {"edit", "edit"},           {"delete", "trash-2"},
        {"remove", "trash-2"},      {"list", "list"},        {"get", "list"},            {"glob", "folder-open"},
        {"find", "folder-open"},    {"bash", "terminal"},    {"execute", "terminal"},    {"note", "scroll-text"},
        {"task", "clipboard-list"}, {"document", "file-text"}, {"web", "network"},       {"http", "network"},
    };
    for (const auto &[part, icon] : table)
        if (name.contains(QLatin1String(part)))
            return QString::fromLatin1(icon);
    return QStringLiteral("wrench");
}

std::optional<QString> ToolCallTimelineItem::extractCommand(const QString &arguments) {
    const std::optional<Json> parsed = timelineParse(arguments);
    // The checks run from left to right, each making the next one valid: the text parsed, it is an
    // object, the key exists, its value is a string. Reading a missing key from a const JSON
    // object is not allowed.
    if (!parsed || !parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string())
        return std::nullopt;
    return chatTextCut((*parsed)["command"].get<QString>(), 50);
}

// The function name must match a table entry exactly, and the listed keys give the order of the
// parts. For mcp__zorvline__update_note, {"title":"Plan","id":7} gives "7, Plan"; with a null
// title it gives "7". The limit of 20 applies to each value, not to the joined text.
std::optional<QString> ToolCallTimelineItem::extractKeyArgument(const QString &functionName, const QString &arguments) {
    static const std::pair<const char *, std::vector<const char *>> table[] = {
        {"Read", {"path"}},
        {"Grep", {"pattern", "path"}},
        {"Glob", {"pattern"}},
        {"mcp__zorvline__create_note", {"title"}},
        {"mcp__zorvline__update_note", {"id", "title"}},
        {"mcp__zorvline__search_notes", {"query"}},
        {"mcp__zorvline__create_task", {"title"}},
        {"mcp__zorvline__search_tasks", {"query"}},
        {"mcp__zorvline__update_task", {"id", "title"}},
        {"mcp__zorvline__get_task", {"id"}},
    };
    const std::vector<const char *> *keys = nullptr;
    for (const auto &[name, list] : table)
        if (functionName == QLatin1String(name))
            keys = &list;
    // Unknown functions leave before the arguments are parsed.
    if (!keys)
        return std::nullopt;
    const std::optional<Json> parsed = timelineParse(arguments);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    QStringList parts;
    for (const char *key : *keys)
        if (parsed->contains(key) && !(*parsed)[key].is_null())
            parts.append(chatTextCut(toolCallValueText((*parsed)[key]), 20));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

// Appends the most telling argument to the display name. For Bash with {"command":"ls"} the title
// ends in ": ls". If no command can be read, the key lookup below has no entry for Bash either,
// and the name stands alone.
QString ToolCallTimelineItem::title(const ToolCallEntry &entry) {
    const QString name = entry.displayName();
    const QString arguments = entry.callMessage().functionArguments.value_or(QString());
    if (arguments.isEmpty())
        return name;
    const QString function = entry.callMessage().functionName.value_or(QString());
    if (function == u"Bash") {
        if (const std::optional<QString> command = extractCommand(arguments); command && !command->isEmpty())
            return name + QStringLiteral(": ") + *command;
    }
    if (const std::optional<QString> key = extractKeyArgument(function, arguments); key && !key->isEmpty())
        return name + QStringLiteral(": ") + *key;
    return name;
}

// Bash is left out because its command is already in the title. The length must exceed 100, so
// arguments of exactly 100 characters get no summary. True also implies that functionArguments is
// set, which showEntry() relies on when it dereferences it.
bool ToolCallTimelineItem::showsArgumentSummary(const ToolCallEntry &entry) {
    const QString arguments = entry.callMessage().functionArguments.value_or(QString());
    return !arguments.isEmpty() && entry.callMessage().functionName.value_or(QString()) != u"Bash" &&
           arguments.size() > 100;
}

// Takes at most three members: {"a":1,"b":null,"c":"x","d":2} becomes "a: 1, b: null, c: x". Text
// that is not a JSON object is cut as a whole instead.
QString ToolCallTimelineItem::argumentSummary(const QString &arguments) {
    const std::optional<Json> parsed = timelineParse(arguments);
    if (!parsed || !parsed->is_object())
        return chatTextCut(arguments, 100);
    QStringList parts;
    for (auto it = parsed->begin(); it != parsed->end() && parts.size() < 3; ++it) {
        const QString value = it.value().is_null() ? QStringLiteral("null") : chatTextCut(toolCallValueText(it.value()), 30);
        parts.append(QString::fromStdString(it.key()) + QStringLiteral(": ") + value);
    }
    return parts.join(QStringLiteral(", "));
}

// nullopt means that the row has no result line, as opposed to a result message without content,
// which gets a fixed text. Failure is handled before the result is looked at, so an error is not
// read as data.
std::optional<QString> ToolCallTimelineItem::resultText(const ToolCallEntry &entry) {
    if (!entry.resultMessage() || entry.callMessage().processingStatus == MessageProcessingStatus::processing)
        return std::nullopt;
    if (stateOf(entry) == ToolCallState::failed) {
        const std::optional<QString> error = entry.errorMessage();
        return error && !error->isEmpty() ? *error : QStringLiteral("执行失败");
    }
    const std::optional<QString> &result = entry.resultMessage()->functionResult;
    if (!result)
        return QStringLiteral("执行完成");
    const std::optional<Json> parsed = timelineParse(*result);
    // The order of the keys is their priority: {"id":7,"count":3} gives "ID: 7" and leaves the
    // count out. Arrays, plain text and objects with none of these keys fall through to the cut
    // raw text.
    if (parsed && parsed->is_object()) {
        const Json &map = *parsed;
        if (map.contains("id"))
            return QStringLiteral("ID: ") + toolCallValueText(map["id"]);
        if (map.contains("count"))
            return QStringLiteral("找到 ") + toolCallValueText(map["count"]) + QStringLiteral(" 条结果");
        if (map.contains("total"))
            return QStringLiteral("共 ") + toolCallValueText(map["total"]) + QStringLiteral(" 条");
        // The type is checked as well as the key, because get<bool>() throws on a value that is
        // not a boolean.
        if (map.contains("success") && map["success"].is_boolean())
            return map["success"].get<bool>() ? QStringLiteral("操作成功") : QStringLiteral("操作失败");
    }
    return chatTextCut(*result, 100);
}

ToolCallTimelineItem::Badge ToolCallTimelineItem::badgeOf(ToolCallState state) {
    switch (state) {
    case ToolCallState::pending:
        return {QStringLiteral("执行中"), QStringLiteral("loader-circle")};
    case ToolCallState::succeeded:
        return {QStringLiteral("成功"), QStringLiteral("circle-check")};
    case ToolCallState::failed:
        // Leaves the switch for the return below it, so that the function has a return value on
        // every path.
        break;
    }
    return {QStringLiteral("失败"), QStringLiteral("triangle-alert")};
}

ToolCallTimelineItem::ToolCallTimelineItem(ToolCallEntry entry, bool isLast, QWidget *parent)
    : QWidget(parent), _entry(std::move(entry)), _isLast(isLast) {
    setObjectName(QStringLiteral("toolCallTimelineItem"));
    const TimelineColors c = timelineColors(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // The status circle; the connecting bar below it is painted by the row.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 4, 0, 0);
    _circle = new QWidget;
    _circle->setObjectName(QStringLiteral("toolCallCircle"));
    _circle->setFixedSize(24, 24);
    auto *circleBox = new QHBoxLayout(_circle);
    circleBox->setContentsMargins(0, 0, 0, 0);
    // Created without a name; showEntry() sets the icon and its colour once the state is known.
    _stateIcon = new LucideIcon(QString(), 14, c.blue);
    _stateIcon->setObjectName(QStringLiteral("toolCallStateIcon"));
    circleBox->addWidget(_stateIcon, 0, Qt::AlignCenter);
    column->addWidget(_circle);
    column->addStretch(1);
    row->addLayout(column);

    _card = new QFrame;
    _card->setObjectName(QStringLiteral("toolCallCard"));
    _card->setCursor(Qt::PointingHandCursor);
    _card->setStyleSheet(QStringLiteral("QFrame#toolCallCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(CardColors::css(c.soft), CardColors::css(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.08))));
    // The card is a plain QFrame without a click signal, so the row watches its mouse events.
    _card->installEventFilter(this);
    _cardColumn = new QVBoxLayout(_card);
    _cardColumn->setContentsMargins(10, 8, 10, 6);
    _cardColumn->setSpacing(6);

    _header = new QHBoxLayout;
    _header->setSpacing(6);
    _functionIcon = new LucideIcon(QString(), 14, c.muted);
    _header->addWidget(_functionIcon, 0, Qt::AlignTop);
    _badge = new QLabel;
    _badge->setObjectName(QStringLiteral("toolCallBadge"));
    _header->addWidget(_badge, 0, Qt::AlignTop);
    _cardColumn->addLayout(_header);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addStretch(1);
    footer->addWidget(new LucideIcon(QStringLiteral("scan"), 11, c.muted));
    footer->addWidget(card_parts::label(QStringLiteral("点击查看完整参数"), {10, 400, c.muted}));
    footer->addStretch(1);
    _cardColumn->addLayout(footer);
    row->addWidget(_card, 1);
    showEntry();
    // Mouse events pass through the children to the card, where the filter sees them. This runs
    // after showEntry() so that the lines made there are covered too; widgets made by later
    // updates set the attribute themselves.
    for (QWidget *child : _card->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Updates the row in place, so the widgets for unchanged texts stay as they are.
void ToolCallTimelineItem::setEntry(ToolCallEntry entry, bool isLast) {
    _entry = std::move(entry);
    _isLast = isLast;
    showEntry();
}

// Takes ownership of `made` and deletes the old line; a null `made` just removes it. `line` is a
// reference to the member, which therefore ends up null when there is no line, and showEntry()
// uses that to work out positions. `index` counts within the card's column, where the header is 0
// and the footer comes last.
void ToolCallTimelineItem::replaceLine(QWidget *&line, int index, QWidget *made) {
    delete line;
    line = made;
    if (!made)
        return;
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *child : made->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cardColumn->insertWidget(index, made);
    made->show();
}

void ToolCallTimelineItem::showEntry() {
    const TimelineColors c = timelineColors(this);
    const ToolCallState state = stateOf(_entry);
    const QColor stateColor = state == ToolCallState::pending ? c.blue : state == ToolCallState::succeeded ? c.green : c.error;
    // Circle, icon and badge depend on the state alone, so their style sheets are set again just
    // when it changes.
    if (_shownState != state) {
        _shownState = state;
        const Badge badge = badgeOf(state);
        const QColor circleFill = state == ToolCallState::pending ? c.soft : CardColors::at(stateColor, 0.1);
        _circle->setStyleSheet(QStringLiteral("QWidget#toolCallCircle { background: %1; border-radius: 12px; }")
                                   .arg(CardColors::css(circleFill)));
        _stateIcon->setName(badge.icon);
        _stateIcon->setColor(stateColor);
        _badge->setText(badge.text);
        const QColor badgeFill = state == ToolCallState::pending   ? c.hover
                                 : state == ToolCallState::succeeded ? CardColors::at(c.green, 0.1)
                                                                     : c.errorContainer;
        _badge->setStyleSheet(scaledTextCss(QStringLiteral("QLabel#toolCallBadge { color: %1; background: %2; border-radius: 6px; "
                                             "padding: 1px 6px; font-size: 11px; }")
                                  .arg(CardColors::css(stateColor), CardColors::css(badgeFill))));
    }
    _functionIcon->setName(functionIcon(_entry.callMessage().functionName.value_or(QString())));

    const QString shownTitle = title(_entry);
    // The null check covers the first pass, when an empty title would equal the still empty
    // _shownTitle and no label would be made.
    if (!_title || shownTitle != _shownTitle) {
        _shownTitle = shownTitle;
        QFont titleFont = font();
        titleFont.setPixelSize(scaledTextPixels(13));
        titleFont.setWeight(QFont::Medium);
        auto *titleLabel = new ClampedText(shownTitle, titleFont, c.text, 2);
        titleLabel->setObjectName(QStringLiteral("toolCallTitle"));
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Deleting the old label also takes it out of the header, so index 1 again lies between
        // the function icon and the badge.
        delete _title;
        _title = titleLabel;
        _header->insertWidget(1, titleLabel, 1);
        titleLabel->show();
    }

    const std::optional<QString> arguments =
        showsArgumentSummary(_entry) ? std::optional(argumentSummary(*_entry.callMessage().functionArguments)) : std::nullopt;
    // Comparing the optionals covers a summary that appears, changes or goes away.
    if (arguments != _shownArguments) {
        _shownArguments = arguments;
        QWidget *made = nullptr;
        if (arguments) {
            made = new QWidget;
            auto *line = new QHBoxLayout(made);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            QLabel *prefix = card_parts::label(QStringLiteral("参数: "), {11, 400, c.muted});
            line->addWidget(prefix, 0, Qt::AlignTop);
            auto *summary = new ClampedText(*arguments, card_parts::monospaceFont(11), c.muted, 2);
            summary->setObjectName(QStringLiteral("toolCallArguments"));
            line->addWidget(summary, 1);
        }
        replaceLine(_argumentsLine, 1, made);
    }

    // The result's colour follows the state: a changed state draws the line again.
    std::optional<std::pair<bool, QString>> result;
    if (std::optional<QString> text = resultText(_entry))
        result = std::pair(state == ToolCallState::succeeded, std::move(*text));
    if (result != _shownResult) {
        _shownResult = result;
        QWidget *made = nullptr;
        if (result) {
            const bool ok = result->first;
            const QColor colour = ok ? c.green : c.error;
            made = new QWidget;
            auto *line = new QHBoxLayout(made);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto *icon = new LucideIcon(ok ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert"), 12, colour);
            icon->setObjectName(QStringLiteral("toolCallResultIcon"));
            line->addWidget(icon, 0, Qt::AlignTop);
            QFont small = font();
            small.setPixelSize(scaledTextPixels(12));
            auto *text = new ClampedText(result->second, small, colour, 3);
            text->setObjectName(QStringLiteral("toolCallResult"));
            line->addWidget(text, 1);
        }
        // Must follow the argument step, which decides whether _argumentsLine exists: the result
        // goes to 2 below it, or to 1 right under the header. An argument line added later at 1
        // pushes an existing result line down.
        replaceLine(_resultLine, _argumentsLine ? 2 : 1, made);
    }

    // The gap to the next row belongs to this row, so the bar can be painted across it. The last
    // row has neither gap nor bar.
    layout()->setContentsMargins(0, 0, 0, _isLast ? 0 : 8);
    update();
}

bool ToolCallTimelineItem::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _card && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that is dragged off the card and released outside does not count as a click.
        if (mouse->button() == Qt::LeftButton && _card->rect().contains(mouse->position().toPoint())) {
            // With an empty function nothing opens, but the release is still consumed.
            if (const auto &open = openDetail())
                open(this, _entry);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToolCallTimelineItem::paintEvent(QPaintEvent *) {
    if (_isLast || !_circle)
        return;
    // The bar from under the circle to the row's end, leading to the next row.
    QPainter p(this);
    const QRect circle = _circle->geometry();
    // bottom() is the last pixel inside the rectangle. With the circle at y 4 and 24 high it is
    // 27, so the bar starts at 31 and, in a row 80 high, runs 49 pixels down to the edge.
    p.fillRect(QRectF(circle.center().x() - 1, circle.bottom() + 4, 2, height() - circle.bottom() - 4),
               timelineColors(this).line);
}

} // namespace zorv
