/*
 * Builds a read-only sheet that lays out one permission request taken from a chat message. The
 * constructor assembles everything at once: a handle and header that stay in place, then a
 * scrolling column of sections chosen by permission type and arguments, where a builder that
 * returns null contributes nothing. The builders take their data from _message, mostly through
 * small accessors that turn absent values into empty ones. Only the command section changes
 * afterwards: it first appears without a risk, readCommand parses the command on a worker, and the
 * section is then built again with the result.
 */
#include "features/ai/ui/permission_detail_sheet/permission_detail_sheet.h"
#include "moc_permission_detail_sheet.cpp"

#include "features/ai/service/command_permission.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace zorv {

using namespace card_parts;

namespace {

// The theme is read anew at each call, so a section that is built again later takes the theme
// current at that moment.
CardColors detailColors() { return CardColors::of(currentDesktopTheme()); }

// A section's header bar in the hover neutral colour.
QWidget *headerBar(const QString &iconName, const QString &title, QWidget *trailing, std::optional<QColor> color = {}) {
    const CardColors c = detailColors();
    auto *bar = new QFrame;
    // The style below selects by this object name, which keeps the background and the rounded
    // corners off the labels and buttons inside the bar.
    bar->setObjectName(QStringLiteral("sectionBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#sectionBar { background: %1; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                           .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()))));
    QLabel *t = label(title, {13, 600, color.value_or(c.text)});
    t->setObjectName(QStringLiteral("sectionTitle"));
    // The row has no parent widget yet. Its widgets, `trailing` included, become children of the
    // bar only when setLayout installs the row.
    auto *layout = row({card_parts::icon(iconName, 18, color.value_or(c.muted)), t}, 6);
    layout->addStretch();
    if (trailing)
        layout->addWidget(trailing);
    layout->setContentsMargins(12, 8, 12, 8);
    bar->setLayout(layout);
    return bar;
}

} // namespace

// Maps a permission type to the label and icon shown in the header. Names match exactly and with
// case, and both spellings of a kind have their own entry: "file_read" and "fileRead" give the
// same chip, while "file_delete" and "fileDelete" share an icon but differ in label.
PermissionDetailSheet::TypeChip PermissionDetailSheet::permissionTypeChip(const QString &type) {
    static const std::pair<const char *, TypeChip> table[] = {
        {"file_read", {QStringLiteral("文件读取"), QStringLiteral("scroll-text")}},
        {"file_write", {QStringLiteral("文件写入"), QStringLiteral("edit")}},
        {"file_delete", {QStringLiteral("文件删除"), QStringLiteral("trash-2")}},
        {"file_patch", {QStringLiteral("文件补丁"), QStringLiteral("wrench")}},
        {"directory_create", {QStringLiteral("目录创建"), QStringLiteral("folder-plus")}},
        {"command_execute", {QStringLiteral("命令执行"), QStringLiteral("terminal")}},
        {"git_operations", {QStringLiteral("Git操作"), QStringLiteral("git-branch")}},
        {"noteRead", {QStringLiteral("笔记读取"), QStringLiteral("scroll-text")}},
        {"noteWrite", {QStringLiteral("笔记写入"), QStringLiteral("file-plus")}},
        {"docRead", {QStringLiteral("文档读取"), QStringLiteral("file-text")}},
        {"docWrite", {QStringLiteral("文档写入"), QStringLiteral("square-pen")}},
        {"taskRead", {QStringLiteral("任务读取"), QStringLiteral("clipboard-list")}},
        {"taskWrite", {QStringLiteral("任务写入"), QStringLiteral("clipboard-list")}},
        {"fileRead", {QStringLiteral("文件读取"), QStringLiteral("scroll-text")}},
        {"fileWrite", {QStringLiteral("文件写入"), QStringLiteral("edit")}},
        {"fileDelete", {QStringLiteral("删除权限"), QStringLiteral("trash-2")}},
        {"bashCommand", {QStringLiteral("命令执行"), QStringLiteral("terminal")}},
        {"directoryList", {QStringLiteral("目录访问"), QStringLiteral("folder")}},
        {"noteDelete", {QStringLiteral("笔记删除"), QStringLiteral("scroll-text")}},
        {"docDelete", {QStringLiteral("文档删除"), QStringLiteral("trash-2")}},
        {"taskDelete", {QStringLiteral("任务删除"), QStringLiteral("trash-2")}},
    };
    for (const auto &[name, chip] : table)
        if (type == QLatin1String(name))
            return chip;
    // An unknown type, or the empty string that permissionTypeStr gives for a request without one,
    // still gets a usable chip.
    return {QStringLiteral("权限请求"), QStringLiteral("shield-check")};
}

// Decides whether the constructor tries to add a file path section. Only the underscore names
// count: "fileRead" has a chip above but returns false here, so its path shows only among the
// arguments.
bool PermissionDetailSheet::isFileToolType(const QString &type) {
    return type == u"file_read" || type == u"file_write" || type == u"file_delete" || type == u"file_patch" ||
           type == u"directory_create";
}

// The message is taken by value and moved into the sheet, so nothing here refers to the caller's
// copy while the coroutine is suspended. The task completes when the sheet is closed.
QCoro::Task<> PermissionDetailSheet::show(QWidget *context, ChatMessage message) {
    co_await BottomSheetHost::present(context, new PermissionDetailSheet(std::move(message)), 0.65, 0.40, 0.95);
}

QString PermissionDetailSheet::functionName() const { return _message.metadataText("functionName").value_or(QString()); }

QString PermissionDetailSheet::permissionTypeStr() const {
    return _message.metadataText("permissionType").value_or(QString());
}

// The result is an object in every case, possibly an empty one, so callers can test for keys
// without checking the kind first. The conditions run left to right, and "args" is read only once
// it is known to exist.
Json PermissionDetailSheet::args() const {
    // Arguments of another kind than an object show as none.
    if (_message.metadata && _message.metadata->is_object() && _message.metadata->contains("args") &&
        _message.metadata->at("args").is_object())
        return _message.metadata->at("args");
    return Json::object();
}

PermissionDetailSheet::PermissionDetailSheet(ChatMessage message, QWidget *parent)
    : QWidget(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("permissionDetailSheet"));
    const CardColors c = detailColors();
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the raised colour and the rounded top corners would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#permissionDetailSheet { background: %1; border-top-left-radius: 20px; border-top-right-radius: 20px; }")
                      .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DetailSheetParts::dragHandle());
    layout->addWidget(buildHeader());
    auto *scroll = new QScrollArea;
    // The list follows the viewport's width instead of keeping its own size, so the sections fill
    // the sheet and scroll only when they are too tall.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sheetList"));
    auto *sections = new QVBoxLayout(list);
    sections->setContentsMargins(16, 12, 16, 24);
    sections->setSpacing(12);
    const QString type = permissionTypeStr();
    // The order of this list is the order on screen. The description is there for every request,
    // even when its text is empty; the others depend on the data, and some entries may be null.
    QList<QWidget *> parts = {buildDescriptionSection()};
    if (!functionName().isEmpty())
        parts.append(buildFunctionInfoSection());
    if (type == u"command_execute") {
        // The section's place, filled again once the command's risk is read.
        if (QWidget *section = buildCommandSection(std::nullopt)) {
            // The wrapper keeps the section's position in the column. readCommand swaps only what
            // is inside it, so the surrounding layout needs no index or reordering.
            _commandSection = new QWidget;
            auto *holder = new QVBoxLayout(_commandSection);
            holder->setContentsMargins(0, 0, 0, 0);
            holder->addWidget(section);
            parts.append(_commandSection);
            // This has to precede the start of the read, which sets the flag back to true when it
            // finishes. The wrapper and its layout must exist by then too, because the read fills
            // them.
            _commandRead = false;
            fireAndForget(readCommand(QPointer<PermissionDetailSheet>(this), command()));
        }
    }
    if (isFileToolType(type))
        parts.append(buildFilePathSection());
    if (type == u"git_operations")
        parts.append(buildGitOperationSection());
    // This section comes in addition to the type's own one, so a command or a path appears there
    // and again among the full arguments.
    if (!args().empty())
        parts.append(buildArgumentsSection());
    // Builders return null when their data is absent, for example a file request without a "path"
    // string; such entries are dropped here.
    for (QWidget *part : parts)
        if (part)
            sections->addWidget(part);
    // The stretch takes up spare height, so a few short sections stay together at the top instead
    // of spreading over the sheet.
    sections->addStretch();
    scroll->setWidget(list);
    // QScrollArea::setWidget turns on background filling for the widget it receives, so switching
    // it off has to come after that call for the sheet's own colour to show through.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    Q_UNUSED(c);
}

QWidget *PermissionDetailSheet::buildHeader() {
    const CardColors c = detailColors();
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("sheetHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#sheetHeader { border-bottom: 1px solid %1; }").arg(CardColors::css(c.outlineVariant)));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 4, 12, 12);
    layout->setSpacing(12);
    QFrame *tile = box(CardColors::at(c.primary, 0.12), std::nullopt, 10);
    // The sizes depend on each other: 40 minus a margin of 9 on both sides leaves 22, exactly the
    // icon's size. Change them together.
    tile->setFixedSize(40, 40);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(9, 9, 9, 9);
    tileLayout->addWidget(card_parts::icon(QStringLiteral("shield-check"), 22, c.primary));
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = label(QStringLiteral("权限请求详情"), {17, 700, c.text});
    title->setObjectName(QStringLiteral("sheetTitle"));
    texts->addWidget(title);
    const TypeChip chip = permissionTypeChip(permissionTypeStr());
    QLabel *chipLabel = label(chip.label, {11, 500, c.primary});
    chipLabel->setObjectName(QStringLiteral("typeChipLabel"));
    // The label holds only text, so the icon's name is kept as a property where it can be looked
    // up from outside.
    chipLabel->setProperty("icon", chip.icon);
    auto *chipRow = row({card_parts::icon(chip.icon, 12, c.primary), chipLabel}, 4);
    // Either the function name or a stretch takes the remaining width, so the chip stays at the
    // left in both cases.
    if (!functionName().isEmpty()) {
        QLabel *name = label(functionName(), {11, 400, c.muted, true, false, true});
        name->setObjectName(QStringLiteral("headerFunctionName"));
        chipRow->addSpacing(8);
        chipRow->addWidget(name, 1);
    } else {
        chipRow->addStretch();
    }
    texts->addLayout(chipRow);
    layout->addLayout(texts, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("x"), 18, c.muted, std::nullopt, 2})));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    // The direct parent decides what closing means. Under a BottomSheetHost the host is closed,
    // which completes the task that show awaits; with another parent, or none, only this widget
    // closes. The QWidget:: prefix is needed because the local button `close` hides the member
    // function of that name.
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto *host = qobject_cast<BottomSheetHost *>(parentWidget()))
            host->close();
        else
            QWidget::close();
    });
    layout->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *PermissionDetailSheet::buildDescriptionSection() {
    const CardColors c = detailColors();
    QFrame *frame = DetailSheetParts::section();
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(DetailSheetParts::sectionHeading(QStringLiteral("file-text"), QStringLiteral("请求描述")));
    QLabel *text = label(_message.content, {13, 400, c.text, false, true});
    text->setObjectName(QStringLiteral("descriptionText"));
    layout->addWidget(text);
    return frame;
}

// Called only when functionName() is not empty, so the copy button has text to put on the
// clipboard.
QWidget *PermissionDetailSheet::buildFunctionInfoSection() {
    const CardColors c = detailColors();
    QFrame *frame = DetailSheetParts::section();
    frame->setProperty("section", QStringLiteral("function"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(DetailSheetParts::sectionHeading(QStringLiteral("code"), QStringLiteral("函数名称")));
    QLabel *name = label(functionName(), {14, 500, c.text, true, true});
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *line = row({name}, 8);
    // The name takes all the spare width, which pushes the copy button to the right edge.
    line->setStretch(0, 1);
    line->addWidget(DetailSheetParts::copyButton(functionName()));
    layout->addLayout(line);
    return frame;
}

// A missing command and one that is not a string both give an empty text, which
// buildCommandSection treats as having nothing to show.
QString PermissionDetailSheet::command() const {
    const Json a = args();
    return a.contains("command") && a.at("command").is_string() ? a.at("command").get<QString>() : QString();
}

// Static, with its parameters by value, because the sheet may be destroyed while the coroutine is
// suspended. The QPointer becomes null in that case, whereas a member coroutine would resume with
// a dangling `this`.
QCoro::Task<> PermissionDetailSheet::readCommand(QPointer<PermissionDetailSheet> sheet, QString command) {
    // The function run on the worker captures only a copy of the text and touches no widget. A
    // std::exception from the parser becomes an empty result, so it does not reach the awaiting
    // side.
    std::function<std::optional<CommandRisk>()> read = [command]() -> std::optional<CommandRisk> {
        try {
            const ParsedCommand parsed = CommandParser::parse(command);
            return CommandRisk{parsed.riskLevel, parsed.category};
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    auto reading = onWorker<std::optional<CommandRisk>>(std::move(read));
    const std::optional<CommandRisk> risk = co_await std::move(reading);
    // A sheet closed meanwhile is left alone.
    if (!sheet)
        co_return;
    // Set before the result is examined, so commandRead() also turns true when parsing failed. The
    // section without a risk then simply stays as it is.
    sheet->_commandRead = true;
    if (!risk || !sheet->_commandSection)
        co_return;
    QLayout *holder = sheet->_commandSection->layout();
    // takeAt hands over the layout item but does not delete its widget, so both are disposed of
    // separately. The old section is hidden and detached at once, so it is not seen beside its
    // replacement, while deleteLater leaves the destruction to the event loop.
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    // The builder reads the command from _message again. It cannot return null here, because the
    // wrapper exists only if the same text was not empty in the constructor.
    holder->addWidget(sheet->buildCommandSection(risk));
}

QWidget *PermissionDetailSheet::buildCommandSection(std::optional<CommandRisk> parsed) {
    const QString command = this->command();
    if (command.isEmpty())
        return nullptr;
    const Json a = args();
    const CardColors c = detailColors();
    // The comparison relies on the risk levels being declared in rising order. Without a parsed
    // result this is false, so the border stays neutral until the risk is known.
    const bool risky = parsed && parsed->level >= CommandRiskLevel::high;
    QFrame *frame = DetailSheetParts::section(risky ? std::optional(CardColors::at(c.error, 0.3)) : std::nullopt);
    frame->setProperty("section", QStringLiteral("command"));
    frame->setProperty("risky", risky);
    auto *layout = new QVBoxLayout(frame);
    // The margin of 1 leaves room for the frame's 1-pixel border, so the header bar sits just
    // inside it; the body brings its own side margins of 12.
    layout->setContentsMargins(1, 1, 1, 12);
    layout->setSpacing(8);
    QWidget *trailing = nullptr;
    // The badge and the category exist only with a parsed result. Otherwise `trailing` stays null
    // and the header bar shows its title alone, so no level is suggested before one is known.
    if (parsed) {
        trailing = new QWidget;
        const QColor risk = BubbleStyles::getRiskColor(parsed->level, currentDesktopTheme());
        QLabel *badge = label(CommandTexts::riskEmoji(parsed->level) + u' ' + CommandTexts::riskLabel(parsed->level),
                              {11, 600, risk});
        badge->setObjectName(QStringLiteral("riskBadge"));
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                                 .arg(CardColors::css(risk), CardColors::css(CardColors::at(risk, 0.2))));
        QLabel *category = label(CommandTexts::categoryLabel(parsed->category), {11, 400, c.text});
        category->setObjectName(QStringLiteral("categoryChip"));
        category->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                                    .arg(CardColors::css(c.text), CardColors::css(c.surfaceHighest)));
        trailing->setLayout(row({badge, category}, 6));
    }
    layout->addWidget(headerBar(QStringLiteral("terminal"), QStringLiteral("命令信息"), trailing));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(8);
    QFrame *inner = box(c.surfaceHighest, std::nullopt, 8);
    auto *innerLayout = row({DetailSheetParts::codeText(command, 13)}, 8);
    innerLayout->setStretch(0, 1);
    // Aligned to the top, the button stays beside the first line when a long command makes the box
    // taller.
    innerLayout->addWidget(DetailSheetParts::copyButton(command), 0, Qt::AlignTop);
    innerLayout->setContentsMargins(10, 8, 6, 8);
    inner->setLayout(innerLayout);
    body->addWidget(inner);
    const QString workingDir =
        a.contains("workingDir") && a.at("workingDir").is_string() ? a.at("workingDir").get<QString>() : QString();
    if (!workingDir.isEmpty()) {
        QLabel *dir = label(QStringLiteral("工作目录: ") + workingDir, {12, 400, c.muted, true, true});
        dir->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *dirRow = row({card_parts::icon(QStringLiteral("folder"), 14, c.muted), dir}, 6);
        dirRow->setStretch(1, 1);
        body->addLayout(dirRow);
    }
    // Empty without a parsed result or when the level has no warning text; in both cases the red
    // box is left out.
    const QString warning = parsed ? CommandTexts::riskWarning(parsed->level) : QString();
    if (!warning.isEmpty()) {
        QFrame *warn = box(CardColors::at(c.errorContainer, 0.3), std::nullopt, 8);
        QLabel *text = label(warning, {12, 500, c.error, false, true});
        text->setObjectName(QStringLiteral("riskWarning"));
        auto *warnRow = row({card_parts::icon(QStringLiteral("triangle-alert"), 16, c.error), text}, 6);
        warnRow->setStretch(1, 1);
        warnRow->setContentsMargins(10, 8, 10, 8);
        warn->setLayout(warnRow);
        body->addWidget(warn);
    }
    layout->addLayout(body);
    return frame;
}

// Returns null without a "path" string, and the constructor then skips the section. For
// "file_delete" the frame, icon, title and heading colour change together to mark the deletion.
QWidget *PermissionDetailSheet::buildFilePathSection() {
    const Json a = args();
    const QString path = a.contains("path") && a.at("path").is_string() ? a.at("path").get<QString>() : QString();
    if (path.isEmpty())
        return nullptr;
    const CardColors c = detailColors();
    const bool deleting = permissionTypeStr() == u"file_delete";
    QFrame *frame = DetailSheetParts::section(deleting ? std::optional(CardColors::at(c.error, 0.3)) : std::nullopt);
    frame->setProperty("section", QStringLiteral("file"));
    frame->setProperty("deleting", deleting);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(DetailSheetParts::sectionHeading(deleting ? QStringLiteral("trash-2") : QStringLiteral("folder"),
                                                       deleting ? QStringLiteral("删除文件") : QStringLiteral("文件路径"),
                                                       deleting ? std::optional(c.error) : std::nullopt));
    layout->addWidget(DetailSheetParts::infoRow(QStringLiteral("file"), QStringLiteral("路径"), path));
    return frame;
}

QWidget *PermissionDetailSheet::buildGitOperationSection() {
    const Json a = args();
    // Reads a string argument and gives an empty text for a missing key or another kind of value,
    // so the rows below need no checks of their own.
    const auto text = [&a](const char *key) {
        return a.contains(key) && a.at(key).is_string() ? a.at(key).get<QString>() : QString();
    };
    QFrame *frame = DetailSheetParts::section();
    frame->setProperty("section", QStringLiteral("git"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(DetailSheetParts::sectionHeading(QStringLiteral("git-branch"), QStringLiteral("Git 操作")));
    // This row appears even when "action" is missing, with an empty value, whereas the next one is
    // left out when it has no text.
    layout->addWidget(DetailSheetParts::infoRow(QStringLiteral("settings"), QStringLiteral("操作类型"), text("action")));
    // This "args" is a key inside the request's arguments, not the metadata entry that args()
    // returns. If it holds a list it is not shown here, but it still appears in the arguments
    // section.
    if (!text("args").isEmpty())
        layout->addWidget(DetailSheetParts::infoRow(QStringLiteral("code"), QStringLiteral("参数"), text("args")));
    return frame;
}

QWidget *PermissionDetailSheet::buildArgumentsSection() {
    const CardColors c = detailColors();
    const Json a = args();
    const Json whole = a;
    // Formatted once and used three times, so the copied text, the displayed text and the
    // "fullJson" property are identical.
    const QString fullJson = DetailSheetParts::formatValue(&whole);
    QFrame *frame = DetailSheetParts::section();
    frame->setProperty("section", QStringLiteral("arguments"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 12);
    layout->setSpacing(8);
    layout->addWidget(headerBar(QStringLiteral("file-input"), QStringLiteral("请求参数"), DetailSheetParts::copyButton(fullJson)));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(6);
    // Each argument gets one shortened line as an overview: a value of 75 characters shows its
    // first 60 and then "...". Nothing is lost, since the complete JSON follows below.
    for (auto it = a.begin(); it != a.end(); ++it) {
        const Json value = it.value();
        body->addWidget(DetailSheetParts::keyValueLine(QString::fromStdString(it.key()),
                                                       DetailSheetParts::cut(DetailSheetParts::formatValue(&value), 60)));
    }
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(c.outlineVariant)));
    body->addWidget(divider);
    body->addWidget(label(QStringLiteral("完整 JSON"), {11, 500, c.muted}));
    // The height is limited to 250, so large arguments do not stretch the sheet without bound.
    QWidget *json = DetailSheetParts::codeText(fullJson, 13, 250);
    json->setProperty("fullJson", fullJson);
    body->addWidget(json);
    layout->addLayout(body);
    return frame;
}

} // namespace zorv
