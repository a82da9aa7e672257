/*
 * Builds a read-only view of one tool call and puts it on screen in the form the platform calls
 * for. show() is the entry: it hands the call to a new sheet, then waits until the dialog or the
 * bottom sheet is done. The constructor builds the whole content once from its own copy of the
 * call, so later changes to the conversation do not reach an open sheet. The state drawn in the
 * header and the presence of a result section both follow from ToolCallDetail's isFinished() and
 * isSuccess(). Closing runs through closeRequested for the dialog and through the parent host for
 * the bottom sheet.
 */
#include "features/ai/ui/tool_calls_panel/tool_call_detail_sheet.h"
#include "moc_tool_call_detail_sheet.cpp"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

CardColors toolCallColors() { return CardColors::of(currentDesktopTheme()); }

// Turns a parse exception into nullopt, so buildJsonSection() can fall back to the raw text when
// arguments or results are not JSON.
std::optional<Json> decodeJson(const QString &text) {
    try {
        return parseOutsideJson(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// False while the call is unfinished too, so callers test isFinished() first to tell a running
// call from a failed one.
bool ToolCallDetail::isSuccess() const {
    if (!result || processing)
        return false;
    // A result counts as a success unless its metadata says otherwise. The flag must be the JSON
    // value true: {"isError": true} is a failure, {"isError": "true"} is not. contains() has to
    // come before at(), which throws on a missing key.
    return !(result->metadata && result->metadata->is_object() && result->metadata->contains("isError") &&
             result->metadata->at("isError") == Json(true));
}

bool ToolCallDetailSheet::showsAsDialog() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

// The first keyword in table order that occurs in the name wins, so the order of the pairs
// matters: "create_note" gives "circle-plus" because "create" stands before "note". The match is
// case-sensitive, and a name without a keyword gets the wrench.
QString ToolCallDetailSheet::getFunctionIcon(const QString &name) {
    static const std::pair<const char *, const char *> keywords[] = {
        {"read", "scroll-text"},  {"search", "search"},   {"grep", "search"},         {"create", "circle-plus"},
        {"add", "circle-plus"},   {"update", "edit"},     {"edit", "edit"},           {"delete", "trash-2"},
        {"remove", "trash-2"},    {"list", "list"},       {"get", "list"},            {"glob", "folder-open"},
        {"find", "folder-open"},  {"bash", "terminal"},   {"execute", "terminal"},    {"note", "scroll-text"},
        {"task", "clipboard-list"}, {"document", "file-text"}, {"web", "network"},    {"http", "network"},
    };
    for (const auto &[keyword, icon] : keywords)
        if (name.contains(QLatin1String(keyword)))
            return QString::fromLatin1(icon);
    return QStringLiteral("wrench");
}

// The unfinished case must be tested first, because isSuccess() is false for a running call as
// well and would label it as failed.
ToolCallDetailSheet::StatusChip ToolCallDetailSheet::statusChip() const {
    if (!_entry.isFinished())
        return {QStringLiteral("loader-circle"), QStringLiteral("执行中")};
    if (_entry.isSuccess())
        return {QStringLiteral("circle-check"), QStringLiteral("成功")};
    return {QStringLiteral("triangle-alert"), QStringLiteral("失败")};
}

QCoro::Task<> ToolCallDetailSheet::show(QWidget *context, ToolCallDetail entry) {
    if (!showsAsDialog()) {
        co_await BottomSheetHost::present(context, new ToolCallDetailSheet(std::move(entry), false), 0.70, 0.50, 0.95);
        co_return;
    }
    // The context's window owns the dialog and may delete it while the coroutine is suspended. The
    // QPointer then turns null, which the check after the wait relies on.
    QPointer<QDialog> dialog(new QDialog(context ? context->window() : nullptr));
    dialog->setObjectName(QStringLiteral("toolCallDetailDialog"));
    dialog->setWindowTitle(QStringLiteral("工具调用详情"));
    dialog->setMaximumSize(600, 700);
    dialog->resize(600, 640);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new ToolCallDetailSheet(std::move(entry), true);
    layout->addWidget(sheet);
    QObject::connect(sheet, &ToolCallDetailSheet::closeRequested, dialog.data(), &QDialog::reject);
    // open() returns at once and leaves the event loop running. The coroutine waits for finished
    // instead, which comes for the close button's reject() as well as for Escape.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Deletion is deferred because finished can be emitted from inside the sheet's own click
    // handler, which still uses the sheet after the signal returns.
    if (dialog)
        dialog->deleteLater();
}

// `dialogForm` changes the frame and not the content: the bottom sheet gets rounded top corners, a
// raised background and a drag handle, the dialog a plain background and a top margin.
ToolCallDetailSheet::ToolCallDetailSheet(ToolCallDetail entry, bool dialogForm, QWidget *parent)
    : QWidget(parent), _entry(std::move(entry)) {
    setObjectName(QStringLiteral("toolCallDetailSheet"));
    const DesktopTheme &t = currentDesktopTheme();
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(dialogForm ? QStringLiteral("QWidget#toolCallDetailSheet { background: %1; }")
                                   .arg(CardColors::css(DesktopLayoutTokens::neutralBackgroundColor(t)))
                             : QStringLiteral("QWidget#toolCallDetailSheet { background: %1; border-top-left-radius: 20px; "
                                              "border-top-right-radius: 20px; }")
                                   .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(t))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, dialogForm ? 12 : 0, 0, 0);
    layout->setSpacing(0);
    if (!dialogForm)
        layout->addWidget(DetailSheetParts::dragHandle());
    layout->addWidget(buildHeader());
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *sections = new QVBoxLayout(list);
    sections->setContentsMargins(16, 12, 16, dialogForm ? 16 : 24);
    sections->setSpacing(16);
    sections->addWidget(buildFunctionInfo());
    // Missing arguments are shown as an empty object, which yields the JSON block without the
    // argument list.
    sections->addWidget(buildJsonSection(QStringLiteral("file-input"),
                                         _entry.call.functionArguments.value_or(QStringLiteral("{}")),
                                         QStringLiteral("调用参数"), false));
    // isFinished() implies that the result message is set, so the section may dereference it. A
    // result that arrives while the call is still processing is left out.
    if (_entry.isFinished()) {
        const bool success = _entry.isSuccess();
        sections->addWidget(buildJsonSection(success ? QStringLiteral("external-link") : QStringLiteral("triangle-alert"),
                                             _entry.result->functionResult.value_or(QStringLiteral("无结果")),
                                             success ? QStringLiteral("执行结果") : QStringLiteral("错误信息"), !success));
    }
    sections->addStretch();
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches automatic background filling on for its widget, so this has to come
    // after it for the sheet's own background to show through.
    list->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(scroll, 1);
}

QWidget *ToolCallDetailSheet::buildHeader() {
    const CardColors c = toolCallColors();
    const QString name = _entry.call.functionName.value_or(QString());
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("toolCallHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#toolCallHeader { border-bottom: 1px solid %1; }").arg(CardColors::css(c.outlineVariant)));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 4, 12, 12);
    layout->setSpacing(12);
    QFrame *tile = box(CardColors::at(c.primary, 0.12), std::nullopt, 10);
    tile->setFixedSize(40, 40);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(9, 9, 9, 9);
    const QString iconName = getFunctionIcon(name);
    QWidget *iconView = card_parts::icon(iconName, 22, c.primary);
    iconView->setObjectName(QStringLiteral("functionIcon"));
    tileLayout->addWidget(iconView);
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Without a display name the title repeats the function name, which also stands beside the
    // status chip.
    QLabel *title = label(_entry.chineseName.isEmpty() ? name : _entry.chineseName, {15, 700, c.text});
    title->setObjectName(QStringLiteral("toolCallTitle"));
    texts->addWidget(title);
    const StatusChip chip = statusChip();
    const bool finished = _entry.isFinished();
    // Colour and background choose by the same order as statusChip(): running, success, failure.
    // The three choices must stay in step, or the chip's label and its colours disagree.
    const QColor color = !finished ? DesktopLayoutTokens::blueColor(currentDesktopTheme())
                                   : _entry.isSuccess() ? QColor(0xFF4CAF50) : c.error;
    const QColor background = !finished ? DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme())
                                        : _entry.isSuccess() ? CardColors::at(QColor(0xFF4CAF50), 0.15) : c.errorContainer;
    QLabel *status = label(chip.label, {11, 500, color});
    status->setObjectName(QStringLiteral("statusChip"));
    status->setProperty("icon", chip.icon);
    auto *chipBox = box(background, std::nullopt, 6);
    auto *chipLayout = row({card_parts::icon(chip.icon, 12, color), status}, 4);
    chipLayout->setContentsMargins(6, 2, 6, 2);
    chipBox->setLayout(chipLayout);
    auto *statusRow = row({chipBox}, 8);
    QLabel *raw = label(name, {11, 400, c.muted, true, false, true});
    statusRow->addWidget(raw, 1);
    texts->addLayout(statusRow);
    layout->addLayout(texts, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("x"), 18, c.muted, std::nullopt, 2})));
    close->setFlat(true);
    // Serves both forms. In the dialog the signal does the work and the cast gives null, since the
    // parent is the QDialog. In the bottom sheet show() connects nothing, so the host is closed
    // directly; the cast looks at the direct parent and finds no host further up.
    connect(close, &QPushButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        if (auto *host = qobject_cast<BottomSheetHost *>(parentWidget()))
            host->close();
    });
    layout->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Shows the raw function name even when the header's title is the display name, and gives the same
// raw name to the copy button.
QWidget *ToolCallDetailSheet::buildFunctionInfo() {
    const CardColors c = toolCallColors();
    const QString name = _entry.call.functionName.value_or(QString());
    QFrame *frame = DetailSheetParts::section();
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(DetailSheetParts::sectionHeading(QStringLiteral("code"), QStringLiteral("函数名称")));
    QLabel *text = label(name, {14, 500, c.text, true, true});
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *line = row({text}, 8);
    line->setStretch(0, 1);
    line->addWidget(DetailSheetParts::copyButton(name));
    layout->addLayout(line);
    return frame;
}

QWidget *ToolCallDetailSheet::buildJsonSection(const QString &iconName, const QString &text, const QString &title,
                                               bool error) {
    const CardColors c = toolCallColors();
    const std::optional<Json> decoded = decodeJson(text);
    // Valid JSON is reformatted and other text is shown unchanged. The copy button gets this same
    // string, so it holds the formatted form rather than the received one.
    const QString display = decoded ? DetailSheetParts::formatValue(&*decoded) : text;
    // The title doubles as the switch for the argument list: changing the text here or in the
    // constructor alone makes the list disappear.
    const bool arguments = title == u"调用参数";
    const bool object = decoded && decoded->is_object();
    QFrame *frame = DetailSheetParts::section(error ? std::optional(CardColors::at(c.error, 0.25)) : std::nullopt);
    // The argument and result sections share this object name; the "section" property tells them
    // apart.
    frame->setObjectName(QStringLiteral("sheetSection"));
    frame->setProperty("section", title);
    frame->setProperty("error", error);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 12);
    layout->setSpacing(8);
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("sectionBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#sectionBar { background: %1; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                           .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()))));
    QLabel *heading = label(title, {13, 600, c.text});
    heading->setObjectName(QStringLiteral("sectionTitle"));
    auto *barLayout = row({card_parts::icon(iconName, 18, error ? c.error : c.muted), heading}, 6);
    barLayout->addStretch();
    barLayout->addWidget(DetailSheetParts::copyButton(display));
    barLayout->setContentsMargins(12, 8, 12, 8);
    bar->setLayout(barLayout);
    layout->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(6);
    // Arguments that are an array, a plain value, an empty object or unparsable text have no
    // members to list and go straight to the code block.
    if (arguments && object && !decoded->empty()) {
        QLabel *caption = label(QStringLiteral("参数列表"), {11, 500, c.muted});
        caption->setObjectName(QStringLiteral("argsListCaption"));
        body->addWidget(caption);
        for (auto it = decoded->begin(); it != decoded->end(); ++it) {
            const Json value = it.value();
            // Values are cut to 50 here to keep each line short; the full value remains in the
            // JSON below.
            body->addWidget(DetailSheetParts::keyValueLine(QString::fromStdString(it.key()),
                                                           DetailSheetParts::cut(DetailSheetParts::formatValue(&value), 50)));
        }
        auto *divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(c.outlineVariant)));
        body->addWidget(divider);
        body->addWidget(label(QStringLiteral("完整 JSON"), {11, 500, c.muted}));
    }
    // The condition covers both operands of &&: arguments that parsed as an object get 200, even
    // an empty {}, while results and other arguments get 300.
    QWidget *code = DetailSheetParts::codeText(display, 13, arguments && object ? 200 : 300);
    code->setProperty("displayText", display);
    body->addWidget(code);
    layout->addLayout(body);
    return frame;
}

} // namespace zorv
