// The cards of the note and task functions and of opening a note or a task.
#include "features/ai/ui/function_result_renderers/result_card_builder.h"
#include "features/ai/ui/function_result_renderers/result_renderers.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;
using R = FunctionResultRenderer;

namespace {

// Read when a widget is built, so the colours follow the theme in force at that moment.
CardColors noteTaskColors() { return CardColors::of(currentDesktopTheme()); }

// Title line and a copyable id row, then the open button.
QWidget *titledWithId(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                      const char *idKey, const char *idIcon, const char *buttonLabel,
                      const std::function<void(QWidget *, const QString &)> &open) {
    ResultCardBuilder card(renderer, context, message);
    // shown also accepts a numeric id: 42 becomes "42", and that text is what the row copies and
    // the button opens. An id that is null, missing or an object leaves out both the row and the
    // button.
    const std::optional<QString> id = R::shown(card.result, idKey);
    if (card.result) {
        card.gap(6);
        if (const auto title = R::shown(card.result, "title"))
            card.titleLine(*title);
        if (id)
            card.add(R::_buildCopyableRow(QString::fromUtf8(idIcon), QStringLiteral("ID"), *id));
    }
    if (id) {
        // The click comes long after this function has returned, and the context widget may be
        // gone by then. The QPointer then reads as null instead of dangling.
        QPointer<QWidget> where(context);
        const QString value = *id;
        // Although open arrives as a reference, the capture copies the function object itself, so
        // the handler does not depend on the caller's temporary.
        card.openButton(QString::fromUtf8(buttonLabel), [where, value, open] { open(where, value); });
    }
    return card.finish();
}

// Only a title line (or nothing), then the task button.
QWidget *taskCard(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message, bool withTitle,
                  const char *buttonLabel, bool withItem) {
    ResultCardBuilder card(renderer, context, message);
    const std::optional<QString> taskId = R::shown(card.result, "taskId");
    // With withItem false an item id in the result is ignored, and openTask gets an empty optional
    // for the item.
    const std::optional<QString> itemId = withItem ? R::shown(card.result, "taskItemId") : std::nullopt;
    if (card.result && withTitle) {
        // The gap is added only together with a title, so a result without one leaves no blank
        // space under the header.
        if (const auto title = R::shown(card.result, "title")) {
            card.gap(6);
            card.titleLine(*title);
        }
    }
    // The button depends on the task id alone. It appears even when the title is switched off or
    // missing, and an item id without a task id gives no button.
    if (taskId) {
        QPointer<QWidget> where(context);
        const QString task = *taskId;
        card.openButton(QString::fromUtf8(buttonLabel), [where, task, itemId] { R::openTask(where, task, itemId); });
    }
    return card.finish();
}

QWidget *headerOnly(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                    const char *successLine = nullptr) {
    ResultCardBuilder card(renderer, context, message);
    // The line needs both a result and a text. Callers that leave successLine at its null default
    // get a card without any added body line.
    if (card.result && successLine) {
        card.gap(6);
        card.secondaryLine(QString::fromUtf8(successLine));
    }
    return card.finish();
}

// A status icon and a text that is struck through when done.
QWidget *statusRow(bool done, const char *openIcon, const QString &text, const std::optional<QString> &second) {
    const CardColors c = noteTaskColors();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The done flag drives three things together: the check icon, its primary colour and the
    // strike-through below. openIcon is used only while the entry is not done.
    QWidget *glyph = icon(done ? QStringLiteral("circle-check") : QString::fromUtf8(openIcon), 18,
                          done ? c.primary : CardColors::at(c.onSurface, 0.4));
    glyph->setProperty("iconName", done ? QStringLiteral("circle-check") : QString::fromUtf8(openIcon));
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = label(text, {12, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("itemTitle"));
    name->setProperty("fullText", text);
    // QLabel hands out its font read-only, so the change is made on a copy and set back. This
    // keeps the size and weight that label() chose.
    QFont font = name->font();
    font.setStrikeOut(done);
    name->setFont(font);
    texts->addWidget(name);
    // Without a second text no label is created, so the row stays one line high and has no spare
    // spacing.
    if (second) {
        QLabel *description = label(*second, {11, 400, CardColors::at(c.onSurface, 0.6), false, false, true});
        description->setObjectName(QStringLiteral("itemDescription"));
        texts->addWidget(description);
    }
    layout->addLayout(texts, 1);
    return row;
}

// The count line, then at most ten entries as item cards.
template <typename Item>
QWidget *searchCard(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message, const char *key,
                    const char *found, const char *unit, const char *none, Item item) {
    ResultCardBuilder card(renderer, context, message);
    // The list is also empty when the result is missing or the key holds something other than a
    // list. All these cases show the "none" text.
    const Json entries = R::list(card.result, key);
    const qint64 n = qint64(entries.size());
    card.gap(6);
    // The line reports the full number of entries, not the number of cards shown. With 25 notes it
    // reads "找到 25 条笔记", while the loop below adds ten cards.
    card.smallText(n >= 1 ? QString::fromUtf8(found) + QString::number(n) + QString::fromUtf8(unit)
                          : QString::fromUtf8(none));
    if (n >= 1)
        card.gap(6);
    for (qint64 i = 0; i < std::min<qint64>(n, 10); ++i) {
        // An entry that is not an object, such as 7, is replaced by an empty one. It still takes
        // up a card, so the cards agree with the count, and the callback finds every key absent
        // and uses its fallback texts.
        const std::optional<Json> entry = entries[size_t(i)].is_object() ? std::optional<Json>(entries[size_t(i)])
                                                                         : std::optional<Json>(Json::object());
        // The callback fills the layout of a new item card. It runs right here during the build,
        // not later, so it may use the caller's locals directly; only click handlers created
        // inside it need their own copies.
        item(card, card.itemCard(), entry);
    }
    return card.finish();
}

} // namespace

QWidget *CreateNoteRenderer::build(QWidget *context, const ChatMessage &message) {
    // Differs from the update card only in the icon of the id row.
    return titledWithId(*this, context, message, "noteId", "scroll-text", "打开笔记", R::openNote);
}

QWidget *UpdateNoteRenderer::build(QWidget *context, const ChatMessage &message) {
    return titledWithId(*this, context, message, "noteId", "edit", "打开笔记", R::openNote);
}

QWidget *DeleteNoteRenderer::build(QWidget *context, const ChatMessage &message) {
    // The deleted line appears only when the card has a result; the note's id is not shown and
    // nothing can be opened.
    return headerOnly(*this, context, message, "已删除");
}

QWidget *CurrentNoteRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    const std::optional<QString> noteId = R::shown(card.result, "noteId");
    if (card.result) {
        card.gap(6);
        if (const auto title = R::shown(card.result, "title"))
            card.titleLine(*title);
        // The array test guards the loop below: a single text under "tags" is skipped rather than
        // shown as one chip.
        if (R::has(card.result, "tags") && (*card.result)["tags"].is_array()) {
            card.gap(6);
            auto *chips = new QWidget;
            chips->setObjectName(QStringLiteral("tagChips"));
            auto *row = new QHBoxLayout(chips);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            const CardColors c = noteTaskColors();
            for (const Json &tag : (*card.result)["tags"]) {
                // A tag that is not a string is shown in its JSON form, so 7 appears as "7" and no
                // tag is dropped. Strings avoid dump(), which would put quotation marks around
                // them.
                const QString text = tag.is_string() ? tag.get<QString>() : QString::fromStdString(tag.dump());
                QLabel *chip = label(text, {11, 500, c.primary});
                chip->setObjectName(QStringLiteral("tagChip"));
                // The selector relies on the object name set just above and limits the rounded
                // background to the chip labels.
                chip->setStyleSheet(QStringLiteral("QLabel#tagChip { color: %1; background: %2; border-radius: 8px;"
                                                   " padding: 1px 6px; }")
                                        .arg(CardColors::css(c.primary), CardColors::css(c.primaryContainer)));
                row->addWidget(chip);
            }
            // The stretch takes the spare width, so the chips keep their own size and stay at the
            // left.
            row->addStretch();
            card.add(chips);
        }
    }
    // Shared by the open button and the whole-card click below, as both run after this function
    // has returned.
    QPointer<QWidget> where(context);
    if (noteId) {
        const QString id = *noteId;
        card.openButton(QStringLiteral("打开笔记"), [where, id] { R::openNote(where, id); });
    }
    // The frame exists only once the card is finished, so the click filter must be installed after
    // this step.
    QWidget *frame = card.finish();
    // A failed card keeps its normal cursor and does not react to clicks on its surface, even if
    // the result carries a note id.
    if (noteId && !card.failed) {
        // The whole card opens the note as well.
        struct TapFilter : QObject {
            std::function<void()> tap;
            // The type is tested before the cast because only mouse events may be treated as
            // QMouseEvent. Returning false lets the event go on to its normal handling. No
            // Q_OBJECT macro is needed, since the class adds no signals or slots and only
            // overrides a virtual function.
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                    tap();
                return false;
            }
        };
        auto *filter = new TapFilter;
        // installEventFilter does not take ownership, so this parent link is what deletes the
        // filter together with the frame.
        filter->setParent(frame);
        const QString id = *noteId;
        filter->tap = [where, id] { R::openNote(where, id); };
        frame->installEventFilter(filter);
        frame->setCursor(Qt::PointingHandCursor);
    }
    return frame;
}

QWidget *OpenNoteRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    // Shows no title or id, only the button, because the note has already been the subject of the
    // open call. Without a usable note id the card has no button either.
    if (const auto noteId = R::shown(card.result, "noteId")) {
        QPointer<QWidget> where(context);
        const QString id = *noteId;
        card.openButton(QStringLiteral("查看笔记"), [where, id] { R::openNote(where, id); });
    }
    return card.finish();
}

QWidget *CreateTaskRenderer::build(QWidget *context, const ChatMessage &message) {
    // The lambda is needed because openTask has a third parameter. Its default value does not
    // carry over to a function pointer, so openTask itself would not fit the two-argument
    // callback, while openNote does.
    return titledWithId(*this, context, message, "taskId", "list-checks", "打开任务",
                        [](QWidget *where, const QString &id) { R::openTask(where, id); });
}

QWidget *DeleteTaskRenderer::build(QWidget *context, const ChatMessage &message) {
    // No success line is passed, so unlike the card of a deleted note this one adds no text of its
    // own to the body.
    return headerOnly(*this, context, message);
}

QWidget *CurrentTaskRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    const std::optional<QString> taskId = R::shown(card.result, "taskId");
    if (card.result) {
        card.gap(6);
        if (const auto title = R::shown(card.result, "title"))
            card.titleLine(*title);
        // Title and description are independent, so a task that has only a description still shows
        // it.
        if (const auto description = R::shown(card.result, "description"))
            card.secondaryLine(*description, 2);
    }
    if (taskId) {
        QPointer<QWidget> where(context);
        const QString id = *taskId;
        card.openButton(QStringLiteral("打开任务"), [where, id] { R::openTask(where, id); });
    }
    return card.finish();
}

QWidget *CurrentTaskItemRenderer::build(QWidget *context, const ChatMessage &message) {
    // The last argument makes the button lead to the item: with taskId 5 and taskItemId 9 it calls
    // openTask with "5" and "9".
    return taskCard(*this, context, message, true, "打开任务", true);
}

QWidget *UpdateTaskRenderer::build(QWidget *context, const ChatMessage &message) {
    // The item is switched off here, so the button opens the task itself even if the result names
    // an item.
    return taskCard(*this, context, message, true, "查看任务", false);
}

QWidget *OpenTaskRenderer::build(QWidget *context, const ChatMessage &message) {
    // The title is switched off as well, which leaves the button as the only addition to the card.
    return taskCard(*this, context, message, false, "查看任务", false);
}

QWidget *CreateTaskItemRenderer::build(QWidget *context, const ChatMessage &message) {
    return taskCard(*this, context, message, true, "打开任务", true);
}

QWidget *UpdateTaskItemRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    // Read with text, not shown, so only a real string counts as a title. A number there is
    // treated as absent, and the item id takes its place below.
    const std::optional<QString> title = R::text(card.result, "title");
    const std::optional<QString> itemId = R::shown(card.result, "taskItemId");
    const std::optional<QString> taskId = R::shown(card.result, "taskId");
    if (card.result) {
        card.gap(6);
        // An update may return no title, so the id stands in for it. Title "Plan" with id 3 gives
        // "Plan" and a second line "ID: 3". Without a title the only line is "任务项 3", and the
        // condition further down keeps the id from appearing twice.
        if (title && !title->isEmpty())
            card.titleLine(*title);
        else if (itemId)
            card.titleLine(QStringLiteral("任务项 ") + *itemId);
        if (title && !title->isEmpty() && itemId) {
            card.gap(4);
            card.secondaryLine(QStringLiteral("ID: ") + *itemId);
        }
    }
    if (taskId) {
        QPointer<QWidget> where(context);
        const QString task = *taskId;
        // The item id may be empty here; a task id alone is enough for the button.
        card.openButton(QStringLiteral("查看任务"), [where, task, itemId] { R::openTask(where, task, itemId); });
    }
    return card.finish();
}

QWidget *DeleteTaskItemRenderer::build(QWidget *context, const ChatMessage &message) {
    return headerOnly(*this, context, message);
}

QWidget *QueryTaskTreeRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    // The title and task id sit one level down, while the item count sits beside them.
    // {"task":{"taskId":"t1","title":"Plan"},"totalItems":4} gives the title "Plan", the line "包含
    // 4 个任务项" and a button for t1. Without a "task" object the optional stays empty, and the
    // readers below then simply find nothing.
    std::optional<Json> task;
    if (R::has(card.result, "task") && (*card.result)["task"].is_object())
        task = (*card.result)["task"];
    if (card.result) {
        card.gap(6);
        if (const auto title = R::shown(task, "title"))
            card.titleLine(*title);
        // shown takes the count as a number or as text, and a count of 0 is still displayed
        // because only absence hides the line.
        if (const auto total = R::shown(card.result, "totalItems"))
            card.secondaryLine(QStringLiteral("包含 ") + *total + QStringLiteral(" 个任务项"));
    }
    if (const auto taskId = R::shown(task, "taskId")) {
        QPointer<QWidget> where(context);
        const QString id = *taskId;
        card.openButton(QStringLiteral("查看任务"), [where, id] { R::openTask(where, id); });
    }
    return card.finish();
}

QWidget *SearchNotesRenderer::build(QWidget *context, const ChatMessage &message) {
    // Parsed here only for the log lines; searchCard reads the list again through its own card
    // builder.
    const std::optional<Json> result = parseResult(message);
    const Json notes = list(result, "notes");
    // The presence check must come before operator[], which has undefined behaviour on a const
    // object that lacks the key. A missing key and an explicit null are both logged as "null".
    const auto printed = [&](const char *key) {
        return has(result, key) ? QString::fromStdString((*result)[key].dump()) : QStringLiteral("null");
    };
    LogUtil::print(QStringLiteral("【DEBUG】SearchNotesRenderer - result: ") +
                   (result ? QString::fromStdString(result->dump()) : QStringLiteral("null")));
    LogUtil::print(QStringLiteral("【DEBUG】SearchNotesRenderer - notes: ") + printed("notes"));
    LogUtil::print(QStringLiteral("【DEBUG】SearchNotesRenderer - count: ") + QString::number(notes.size()) +
                   QStringLiteral(", keyword: ") + printed("keyword") + QStringLiteral(", tags: ") + printed("tags"));
    return searchCard(*this, context, message, "notes", "找到 ", " 条笔记", "未找到相关笔记",
                      [context](ResultCardBuilder &, QVBoxLayout *item, const std::optional<Json> &entry) {
                          const CardColors c = noteTaskColors();
                          // The fallback covers a missing or unreadable title only; an empty
                          // string is kept as it is.
                          const QString title = R::shown(entry, "title").value_or(QStringLiteral("无标题"));
                          QLabel *name = label(title, {12, 500, c.text, false, false, true});
                          name->setObjectName(QStringLiteral("itemTitle"));
                          name->setProperty("fullText", title);
                          item->addWidget(name);
                          // The id line and the button stand or fall together, so a note without
                          // an id is listed by title alone.
                          if (const auto noteId = R::shown(entry, "noteId")) {
                              QLabel *id = label(QStringLiteral("ID: ") + *noteId,
                                                 {10, 400, CardColors::at(c.onSurface, 0.5), false, false, true});
                              id->setObjectName(QStringLiteral("itemId"));
                              item->addWidget(id);
                              item->addSpacing(4);
                              // The raw context pointer is fine while the card is being built, but
                              // the click comes later and needs the guarded one.
                              QPointer<QWidget> where(context);
                              const QString value = *noteId;
                              auto *holder = new QHBoxLayout;
                              holder->addWidget(R::buildOpenButton(QStringLiteral("打开笔记"),
                                                                   [where, value] { R::openNote(where, value); }));
                              // The stretch keeps the button at its own width on the left instead
                              // of letting it fill the card.
                              holder->addStretch();
                              item->addLayout(holder);
                          }
                      });
}

QWidget *SearchTasksRenderer::build(QWidget *context, const ChatMessage &message) {
    return searchCard(*this, context, message, "tasks", "找到 ", " 个任务", "未找到相关任务",
                      [context](ResultCardBuilder &, QVBoxLayout *item, const std::optional<Json> &entry) {
                          // Comparing an optional with a text is false when the optional is empty,
                          // so a task without a status counts as open. The match is exact:
                          // "Completed" would not count as done.
                          const bool done = R::text(entry, "status") == QStringLiteral("completed");
                          // Task entries in this list carry their title under "name", unlike the
                          // note and item entries, which use "title".
                          const QString name = R::shown(entry, "name").value_or(QStringLiteral("无标题"));
                          item->addWidget(statusRow(done, "circle", name, R::shown(entry, "description")));
                          if (const auto taskId = R::shown(entry, "taskId")) {
                              item->addSpacing(4);
                              QPointer<QWidget> where(context);
                              const QString value = *taskId;
                              auto *holder = new QHBoxLayout;
                              holder->addWidget(R::buildOpenButton(QStringLiteral("打开任务"),
                                                                   [where, value] { R::openTask(where, value); }));
                              holder->addStretch();
                              item->addLayout(holder);
                          }
                      });
}

QWidget *SearchTaskItemsRenderer::build(QWidget *context, const ChatMessage &message) {
    return searchCard(*this, context, message, "taskItems", "找到 ", " 个任务项", "未找到相关任务项",
                      [](ResultCardBuilder &, QVBoxLayout *item, const std::optional<Json> &entry) {
                          const QString title = R::shown(entry, "title").value_or(QStringLiteral("无标题"));
                          // Completion is a boolean here, not a status text, and 1 or "true"
                          // leaves the item open. These rows have no button, which is why the
                          // callback captures no context.
                          item->addWidget(statusRow(R::isTrue(entry, "completed"), "square", title, std::nullopt));
                      });
}

} // namespace zorv
