// The cards of the file, shell, navigation, current-page and project skill functions.
#include "features/ai/ui/function_result_renderers/result_card_builder.h"
#include "kit/theme/text_scale.h"
#include "features/ai/ui/function_result_renderers/result_renderers.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/function_result_renderers/function_result_renderer_factory.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;
using R = FunctionResultRenderer;

namespace {

// Reads the current theme on the call itself. The builders bake the returned colours into labels,
// icons and style sheets, so a card keeps the colours of the moment it was built.
CardColors fsColors() { return CardColors::of(currentDesktopTheme()); }

// Returns a button without a parent. The caller must put it into a layout, whose widget then owns
// it. The size is in logical pixels, and the icon is rendered with the application's device pixel
// ratio so that it stays sharp on scaled screens.
QToolButton *fsIconButton(const QString &iconName, int size, const QColor &colour, const QString &tooltip) {
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(LucideIconRenderer::pixmap({iconName, double(size), colour, std::nullopt, qApp->devicePixelRatio()})));
    // The icon size has to be set as well as the pixmap, because the style's default icon size
    // would otherwise decide how large the icon is drawn.
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    return button;
}

// A link of an icon and a text.
QToolButton *fsLink(const QString &iconName, const QString &text, const QColor &colour) {
    // The empty tooltip leaves the link without a custom hint, as its visible text already names
    // the action.
    auto *link = fsIconButton(iconName, 12, colour, QString());
    link->setText(text);
    // A tool button shows just its icon by default, so without this style the text set above would
    // stay hidden.
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont font = link->font();
    font.setPixelSize(scaledTextPixels(11));
    link->setFont(font);
    link->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                            .arg(CardColors::css(colour)));
    return link;
}

// A modal dialog with a title bar (icon, title, copy, close) above selectable monospace text.
void fsTextDialog(QWidget *context, const QString &iconName, const QColor &iconColour, const QString &title,
                  const QColor &titleColour, const QString &text, int pixelSize, const QColor &textColour,
                  double heightShare, const QString &copiedToast) {
    // The context may be null. The dialog then has no parent, and its size is taken from the
    // primary screen, or from a fixed 1200 by 800 when there is no screen either.
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    // The style sheet below selects by this name, which keeps the background and rounded border
    // off the child widgets. Renaming one without the other loses the styling.
    dialog->setObjectName(QStringLiteral("resultDetailDialog"));
    // Nothing keeps a pointer to the dialog after this function returns, so closing it must also
    // delete it. Otherwise a parentless dialog would leak and a parented one would stay until its
    // window goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog#resultDetailDialog { background: white; border-radius: 10px; }"));
    // Sizes follow the window that holds the card. For a window of 1000 by 800 and a height share
    // of 0.6 the dialog becomes 700 by 480.
    const QSize area = window ? window->size() : (qApp->primaryScreen() ? qApp->primaryScreen()->availableSize() : QSize(1200, 800));
    // The maximum equals the size set on the next line, so the user can shrink the dialog but not
    // enlarge it beyond its opening size.
    dialog->setMaximumSize(int(area.width() * 0.7), int(area.height() * heightShare));
    dialog->resize(int(area.width() * 0.7), int(area.height() * heightShare));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("dialogHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#dialogHeader { border-bottom: 1px solid #E5E7EB; background: white; }"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(icon(iconName, 20, iconColour));
    QLabel *caption = label(title, {14, 700, titleColour});
    caption->setObjectName(QStringLiteral("dialogTitle"));
    // The stretch of 1 gives the title the spare width, which pushes the copy and close buttons to
    // the right edge.
    row->addWidget(caption, 1);
    QToolButton *copy = fsIconButton(QStringLiteral("copy"), 16, QColor(0xFF374151), QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("dialogCopy"));
    // The text and toast are captured by value because the click comes after this function has
    // returned. Using the dialog as the receiver ends the connection when the dialog is deleted,
    // so the captured pointer cannot outlive it.
    QObject::connect(copy, &QToolButton::clicked, dialog,
                     [dialog, text, copiedToast] { R::copyText(dialog, text, copiedToast); });
    row->addWidget(copy);
    QToolButton *close = fsIconButton(QStringLiteral("x"), 16, QColor(0xFF374151), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("dialogClose"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    row->addWidget(close);
    layout->addWidget(header);
    auto *body = new QPlainTextEdit(text);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setReadOnly(true);
    body->setFont(monospaceFont(pixelSize));
    body->setFrameShape(QFrame::NoFrame);
    body->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: white; padding: 8px; }")
                            .arg(CardColors::css(textColour)));
    layout->addWidget(body, 1);
    // open() shows the dialog modally and returns at once, without a nested event loop. Callers
    // carry on immediately, and nothing here may depend on the dialog having been closed.
    dialog->open();
}

// An event filter that runs a callback when the left button is released over the watched widget.
// It is used where a widget has no clicked signal, as with the output text box of the shell card.
struct TapToOpen : QObject {
    // Must be set before the filter is installed, since calling an empty std::function throws.
    std::function<void()> tap;
    bool eventFilter(QObject *, QEvent *event) override {
        // The type test comes first because the cast to QMouseEvent is valid just for mouse
        // events.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            tap();
        // Returning false passes the event on, so the watched editor still handles its own mouse
        // input, such as text selection.
        return false;
    }
};

} // namespace

// Without a parsed result the body is skipped and the card is finished as the builder set it up.
// Path and size are independent: a field for which shown() gives no value leaves out its own row
// and nothing else.
QWidget *ReadFileRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto path = shown(card.result, "path"))
            card.add(_buildCopyableRow(QStringLiteral("file"), QStringLiteral("路径"), *path));
        // The size is printed as delivered, with no conversion to larger units: 2048 appears as
        // 2048 bytes.
        if (const auto size = shown(card.result, "size")) {
            card.gap(4);
            card.secondaryLine(QStringLiteral("大小: ") + *size + QStringLiteral(" 字节"));
        }
    }
    return card.finish();
}

// Built the same way as the read card, but the size field is worded as the amount written.
QWidget *WriteFileRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto path = shown(card.result, "path"))
            card.add(_buildCopyableRow(QStringLiteral("save"), QStringLiteral("路径"), *path));
        if (const auto size = shown(card.result, "size")) {
            card.gap(4);
            card.secondaryLine(QStringLiteral("已写入: ") + *size + QStringLiteral(" 字节"));
        }
    }
    return card.finish();
}

QWidget *DeleteFileRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto path = shown(card.result, "path"))
            card.codeLine(*path, 12, 2);
        // This gap and the line after it do not depend on the path, so a result without a path
        // still gets its closing line.
        card.gap(4);
        card.secondaryLine(QStringLiteral("已删除"));
    }
    return card.finish();
}

QWidget *GetFileInfoRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto path = shown(card.result, "path"))
            card.codeLine(*path, 12, 2, std::nullopt, 500);
        const auto size = shown(card.result, "size");
        const auto modified = shown(card.result, "modified");
        // The gap and the line are made when at least one of the two values exists, so a result
        // with neither leaves no empty space. With both, they share one line, separated by four
        // spaces; with one, join() adds no separator.
        if (size || modified) {
            card.gap(4);
            QStringList parts;
            if (size)
                parts.append(QStringLiteral("大小: ") + *size + QStringLiteral(" 字节"));
            if (modified)
                parts.append(QStringLiteral("修改: ") + *modified);
            card.secondaryLine(parts.join(QStringLiteral("    ")), 2);
        }
    }
    return card.finish();
}

QWidget *NavigateToRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        // The page field wins, then the target field, then a fixed text for an unknown page, so
        // the chip always has a caption source.
        card.chip(shown(card.result, "page").value_or(shown(card.result, "target").value_or(QStringLiteral("未知页面"))), 12);
    }
    return card.finish();
}

QWidget *CurrentPageRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto name = shown(card.result, "name"))
            card.titleLine(*name);
        // The route goes below the name in a dimmed colour. The two are tested separately, so a
        // route can appear without a name above it.
        if (const auto route = shown(card.result, "route")) {
            card.gap(2);
            card.codeLine(*route, 11, 1, CardColors::at(fsColors().onSurface, 0.6));
        }
    }
    return card.finish();
}

// Title, description and type are each optional. Every gap sits inside the test of the field it
// precedes, so a missing field leaves no double spacing.
QWidget *GetProjectSkillDetailRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    if (card.result) {
        card.gap(6);
        if (const auto title = shown(card.result, "title"))
            card.titleLine(*title);
        if (const auto description = shown(card.result, "description")) {
            card.gap(2);
            card.secondaryLine(*description, 3);
        }
        if (const auto type = shown(card.result, "type")) {
            card.gap(4);
            card.chip(*type, 11);
        }
    }
    return card.finish();
}

// This card draws its own header row, because both icon and title depend on the answer in the
// result. It passes false to the builder, takes the object names resultHeader, headerIcon and
// headerTitle for its own widgets, and ends with finishUntinted() where its neighbours use
// finish().
QWidget *FileExistsRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message, false);
    const CardColors c = fsColors();
    const bool exists = isTrue(card.result, "exists");
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("resultHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString iconName = exists ? QStringLiteral("circle-check") : QStringLiteral("circle-x");
    QWidget *glyph = icon(iconName, 20, exists ? c.primary : CardColors::at(c.onSurface, 0.5));
    glyph->setObjectName(QStringLiteral("headerIcon"));
    // Stores the icon's name on the widget, so code that finds the widget can tell which of the
    // two states it shows.
    glyph->setProperty("iconName", iconName);
    layout->addWidget(glyph);
    QLabel *caption = label(exists ? QStringLiteral("文件存在") : QStringLiteral("文件不存在"),
                            {14, 700, exists ? c.primary : CardColors::at(c.onSurface, 0.7)});
    caption->setObjectName(QStringLiteral("headerTitle"));
    caption->setProperty("fullText", caption->text());
    layout->addWidget(caption, 1);
    card.add(row);
    if (const auto path = shown(card.result, "path")) {
        card.gap(4);
        card.codeLine(*path, 12, 2, CardColors::at(c.onSurface, 0.6));
    }
    return card.finishUntinted();
}

// Accepts two shapes of result. In one, "files" and "directories" are numbers and the entries sit
// in "items"; in the other, "files" is itself the array of entries. The shape decides both the
// wording of the count and where the rows come from.
QWidget *ListFilesRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    const std::optional<Json> &result = card.result;
    // A null value stands for "no entries array found". The later is_null() and is_array() tests
    // rely on that, so a value of another type is never kept here.
    Json items = has(result, "items") && (*result)["items"].is_array() ? (*result)["items"] : Json();
    const qint64 count = number(result, "count").value_or(0);
    // True unless "files" is an array. For example, count 3, directories 1 and files 2 give the
    // count form, while a "files" array of three objects gives the other.
    const bool countForm = !(has(result, "files") && (*result)["files"].is_array());
    qint64 directories = 0, files = 0;
    if (countForm) {
        directories = number(result, "directories").value_or(0);
        files = number(result, "files").value_or(0);
    } else {
        files = count;
        // An "items" array takes precedence; the "files" array supplies the rows just when "items"
        // gave nothing.
        if (items.is_null())
            items = (*result)["files"];
    }
    // The total is the reported count, not the sum of the parts. Count 3 with 1 directory and 2
    // files names all three numbers, while count 4 with 0 directories and 4 files gives the plain
    // file wording. The test for both must come first, or a mixed folder would be described as
    // directories alone.
    const auto buildCountText = [&]() -> QString {
        if (!countForm)
            return count > 0 ? QStringLiteral("共 %1 个项目").arg(count) : QStringLiteral("目录为空");
        if (directories > 0 && files > 0)
            return QStringLiteral("共 %1 个项目（%2 个文件夹，%3 个文件）").arg(count).arg(directories).arg(files);
        if (directories > 0)
            return QStringLiteral("共 %1 个文件夹").arg(count);
        if (files > 0)
            return QStringLiteral("共 %1 个文件").arg(count);
        return QStringLiteral("目录为空");
    };
    const CardColors c = fsColors();
    if (const auto path = shown(result, "path")) {
        card.gap(6);
        card.codeLine(*path, 12, 1, CardColors::at(c.onSurface, 0.6));
    }
    card.gap(6);
    card.smallText(buildCountText());
    // A truncated result shows its message in place of the rows. The rows stay hidden even when
    // there is no message.
    const bool truncated = isTrue(result, "truncated");
    if (truncated)
        if (const auto note = shown(result, "message")) {
            card.gap(4);
            QLabel *l = card.smallText(*note, c.tertiary);
            l->setObjectName(QStringLiteral("truncatedMessage"));
        }
    // The null left when no entries array was found fails is_array(), so neither the gap nor a row
    // is added in that case.
    if (!truncated && items.is_array() && !items.empty()) {
        card.gap(6);
        // Caps the card at 20 rows. With 25 entries, indexes 0 to 19 are drawn, and the count line
        // above still gives the reported total. The explicit template argument is needed because
        // size() and the literal differ in type.
        for (size_t i = 0; i < std::min<size_t>(items.size(), 20); ++i) {
            // An entry that is not an object is replaced by an empty one, so the field lookups
            // below work on an object. Its row is still drawn and still counts towards the limit.
            const std::optional<Json> entry =
                items[i].is_object() ? std::optional<Json>(items[i]) : std::optional<Json>(Json::object());
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("fileEntry"));
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 1, 0, 1);
            layout->setSpacing(6);
            // Just the exact value "directory" gives the folder icon; other types, or none, fall
            // back to the file icon.
            const bool folder = text(entry, "type") == QStringLiteral("directory");
            QWidget *glyph = icon(folder ? QStringLiteral("folder") : QStringLiteral("file"), 16,
                                  CardColors::at(c.onSurface, 0.5));
            glyph->setProperty("iconName", folder ? QStringLiteral("folder") : QStringLiteral("file"));
            layout->addWidget(glyph);
            layout->addWidget(label(shown(entry, "name").value_or(QString()), {11, 400, c.text, true, false, true}), 1);
            card.add(row);
        }
    }
    return card.finish();
}

// Paths of up to 50 characters stay whole. Longer ones keep the first 25 and last 15 around three
// dots, so the result is 43 long: a path of 60 loses its middle 20. Keeping the tail preserves the
// end of the path, where the file or folder name stands.
QString GrepRenderer::_shortenPath(const QString &path) {
    if (path.size() <= 50)
        return path;
    return path.left(25) + QStringLiteral("...") + path.right(15);
}

QWidget *GrepRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    const std::optional<Json> &result = card.result;
    const Json matches = list(result, "matches");
    // The number shown is the length of the matches list; a count field in the result is not
    // consulted.
    const qint64 n = qint64(matches.size());
    const std::optional<QString> pattern = shown(result, "pattern");
    const std::optional<QString> path = shown(result, "path");
    // The optional is tested before it is dereferenced, since dereferencing an empty one is
    // undefined. The whole result is serialised here each time the card is built, so long search
    // results make long log entries.
    LogUtil::print(QStringLiteral("【DEBUG】GrepRenderer - result: ") +
                   (result ? QString::fromStdString(result->dump()) : QStringLiteral("null")));
    LogUtil::print(QStringLiteral("【DEBUG】GrepRenderer - matches: ") +
                   (has(result, "matches") ? QString::fromStdString((*result)["matches"].dump()) : QStringLiteral("null")));
    LogUtil::print(QStringLiteral("【DEBUG】GrepRenderer - count: ") + QString::number(n) + QStringLiteral(", pattern: ") +
                   pattern.value_or(QStringLiteral("null")) + QStringLiteral(", path: ") +
                   path.value_or(QStringLiteral("null")));
    const CardColors c = fsColors();
    card.gap(8);
    if (pattern)
        card.chip(QStringLiteral("关键字: ") + *pattern, 12, true, 0.3);
    // An empty path is treated like a missing one, which avoids a folder icon with nothing beside
    // it.
    if (path && !path->isEmpty()) {
        card.gap(4);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(icon(QStringLiteral("folder"), 12, CardColors::at(c.onSurface, 0.5)));
        QLabel *shortened = label(_shortenPath(*path), {10, 400, CardColors::at(c.onSurface, 0.6), true, false, true});
        shortened->setObjectName(QStringLiteral("grepPath"));
        // The property holds the shortened form as well, so reading it does not give back the
        // original long path.
        shortened->setProperty("fullText", _shortenPath(*path));
        layout->addWidget(shortened, 1);
        card.add(row);
    }
    card.gap(8);
    card.smallText(n < 1 ? QStringLiteral("未找到匹配内容") : QStringLiteral("找到 %1 处匹配").arg(n));
    if (n > 0) {
        card.gap(8);
        // Draws at most five matches, while the line above gives the full number: with 8 matches
        // the text says 8 and five boxes follow.
        for (qint64 i = 0; i < std::min<qint64>(n, 5); ++i) {
            const std::optional<Json> match = matches[size_t(i)].is_object() ? std::optional<Json>(matches[size_t(i)])
                                                                             : std::optional<Json>(Json::object());
            // itemCard() hands back the layout to fill, so unlike the rows elsewhere the item is
            // not passed to card.add().
            QVBoxLayout *item = card.itemCard();
            if (const auto file = shown(match, "file"))
                item->addWidget(label(*file, {10, 400, CardColors::at(c.onSurface, 0.6), true, false, true}));
            // The spacing belongs to the matched line, so a match without one ends directly after
            // its file name.
            if (const auto line = shown(match, "line")) {
                item->addSpacing(2);
                item->addWidget(clampedLabel(*line, monospaceFont(11), c.text, 2));
            }
        }
    }
    return card.finish();
}

// Follows the pattern of the search card: the count text covers the whole list, and at most five
// rows are drawn below it.
QWidget *GetProjectSkillsRenderer::build(QWidget *context, const ChatMessage &message) {
    ResultCardBuilder card(*this, context, message);
    const Json skills = list(card.result, "skills");
    const qint64 n = qint64(skills.size());
    const CardColors c = fsColors();
    card.gap(8);
    card.smallText(n < 1 ? QStringLiteral("暂无技能") : QStringLiteral("共有 %1 个技能").arg(n));
    if (n > 0) {
        card.gap(8);
        for (qint64 i = 0; i < std::min<qint64>(n, 5); ++i) {
            // A list element that is not an object becomes an empty object, so it still takes a
            // row instead of breaking the loop.
            const std::optional<Json> skill = skills[size_t(i)].is_object() ? std::optional<Json>(skills[size_t(i)])
                                                                            : std::optional<Json>(Json::object());
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("skillRow"));
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 1, 0, 1);
            layout->setSpacing(8);
            layout->addWidget(icon(QStringLiteral("circle"), 6, c.primary));
            const QString title = shown(skill, "title").value_or(QStringLiteral("未知技能"));
            QLabel *name = label(title, {12, 400, c.text, false, false, true});
            name->setObjectName(QStringLiteral("itemTitle"));
            // Keeps the complete title on the label, where it can be read independently of how the
            // text is displayed.
            name->setProperty("fullText", title);
            layout->addWidget(name, 1);
            card.add(row);
        }
    }
    return card.finish();
}

// Puts the card together from buildHeader() and buildContainer() instead of ResultCardBuilder,
// because the header's state must be worked out from the exit code first. The body then follows in
// the order command, exit code, standard output, error output, and a separate error field.
QWidget *BashRenderer::build(QWidget *context, const ChatMessage &message) {
    const bool failed = isFailed(message);
    const std::optional<Json> result = parseResult(message);
    const std::optional<QString> command = shown(result, "command");
    const std::optional<qint64> exitCode = number(result, "exitCode");
    const std::optional<QString> out = shown(result, "stdout");
    const std::optional<QString> err = shown(result, "stderr");
    // Success needs an exit code that is present and zero, and no explicit false in "success".
    // Exit code 0 alone counts as success; 0 with success false does not, nor does a missing exit
    // code. A "success" value that is not a boolean is ignored.
    const bool ok = exitCode && *exitCode == 0 && !(has(result, "success") && (*result)["success"].is_boolean() &&
                                                    !(*result)["success"].get<bool>());
    const CardColors c = fsColors();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The error text is parsed and handed over just when the run did not succeed.
    column->addWidget(buildHeader(ok ? std::nullopt : parseError(message), ok));
    if (result) {
        column->addSpacing(8);
        if (command && !command->isEmpty())
            column->addWidget(_buildCommandSection(context, *command));
        if (exitCode) {
            column->addSpacing(4);
            // A zero exit code is shown too, in a muted colour; other values take the error
            // colour.
            QLabel *code = label(QStringLiteral("退出码: %1").arg(*exitCode),
                                 {12, 400, *exitCode != 0 ? c.error : CardColors::at(c.onSurface, 0.6)});
            code->setObjectName(QStringLiteral("exitCode"));
            column->addWidget(code);
        }
        if (out && !out->isEmpty()) {
            column->addSpacing(6);
            column->addWidget(_buildOutputSection(context, *out, true, QStringLiteral("输出")));
        }
        if (err && !err->isEmpty()) {
            column->addSpacing(6);
            column->addWidget(_buildOutputSection(context, *err, false, QStringLiteral("错误")));
        }
        // Missing and empty streams count the same here. The separate error field is not
        // considered, so this note can stand directly above an error section.
        if ((!out || out->isEmpty()) && (!err || err->isEmpty())) {
            column->addSpacing(4);
            QLabel *none = label(QStringLiteral("(无输出)"), {12, 400, CardColors::at(c.onSurface, 0.5)});
            none->setObjectName(QStringLiteral("noOutput"));
            QFont font = none->font();
            font.setItalic(true);
            none->setFont(font);
            column->addWidget(none);
        }
        if (const auto error = shown(result, "error")) {
            column->addSpacing(6);
            // Reuses the error variant of the section, so a card may hold two widgets named
            // stderrSection: one for the stream and one for this field.
            column->addWidget(_buildOutputSection(context, *error, false, QStringLiteral("错误")));
        }
    }
    // The container's state comes from isFailed() on the message, whereas the header uses the
    // value worked out from the exit code. Changing one does not change the other.
    return buildContainer(content, failed);
}

QWidget *BashRenderer::_buildCommandSection(QWidget *context, const QString &command) {
    const CardColors c = fsColors();
    // More than three lines or more than 200 characters count as long. Three lines hold two
    // newlines, and 2 + 1 is not above 3, so they stay short; a fourth line tips it over.
    const bool isLong = command.count(u'\n') + 1 > 3 || command.size() > 200;
    QFrame *frame = box(CardColors::at(c.primaryContainer, 0.3), std::nullopt, 6);
    frame->setProperty("role", QStringLiteral("commandSection"));
    frame->setProperty("long", isLong);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 6, 6, 6);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(label(QStringLiteral("$"), {13, 700, c.primary, true}), 0, Qt::AlignTop);
    // A long command is cut to six lines and gets the link below for the rest. A short one gets a
    // limit so high that wrapping in a narrow card does not cut it, which matters because it has
    // no link.
    QLabel *text = clampedLabel(command, monospaceFont(13), c.text, isLong ? 6 : 100000);
    text->setObjectName(QStringLiteral("commandText"));
    row->addWidget(text, 1);
    QToolButton *copy = fsIconButton(QStringLiteral("copy"), 18, CardColors::at(c.onSurface, 0.6), QStringLiteral("复制命令"));
    copy->setObjectName(QStringLiteral("copyCommand"));
    // The command is captured by value since the parameter is a reference that ends with this
    // call. The button is both sender and receiver, so the pointer is valid whenever the slot
    // runs.
    QObject::connect(copy, &QToolButton::clicked, copy,
                     [copy, command] { copyText(copy, command, QStringLiteral("已复制命令")); });
    row->addWidget(copy, 0, Qt::AlignTop);
    column->addLayout(row);
    if (isLong) {
        column->addSpacing(4);
        QToolButton *more = fsLink(QStringLiteral("scan"), QStringLiteral("查看完整命令"), c.primary);
        more->setObjectName(QStringLiteral("showFullCommand"));
        QPointer<QWidget> where(context ? context : frame);
        // The lambda does not capture the renderer, so the dialog function has to stay static. In
        // return the card keeps working regardless of how long the renderer object lives. The
        // frame serves as context for finding the window.
        QObject::connect(more, &QToolButton::clicked, frame, [frame, command] { _showCommandDetailDialog(frame, command); });
        auto *holder = new QHBoxLayout;
        holder->addWidget(more);
        holder->addStretch();
        column->addLayout(holder);
    }
    return frame;
}

// Shows the uncut command. The toast text matches that of the copy button on the card, so both
// ways of copying give the same feedback.
void BashRenderer::_showCommandDetailDialog(QWidget *context, const QString &command) {
    fsTextDialog(context, QStringLiteral("terminal"), QColor(0xFF0F766E), QStringLiteral("命令详情"), QColor(0xFF111827),
                 command, 13, QColor(0xFF111827), 0.6, QStringLiteral("已复制命令"));
}

// Builds one titled, copyable block for a stream. The flag selects the object name and the
// colours, while the title comes from the caller. The full text is placed in the box, and long
// text additionally gets two ways into the detail dialog.
QWidget *BashRenderer::_buildOutputSection(QWidget *context, const QString &text, bool isStdout, const QString &label) {
    Q_UNUSED(context);
    const CardColors c = fsColors();
    // Counts the parts between newlines, and a trailing newline adds an empty part. Ten lines
    // ending in a newline therefore give 11 parts and count as long, while ten without it do not.
    const bool isLong = text.split(u'\n').size() > 10;
    auto *section = new QWidget;
    section->setObjectName(isStdout ? QStringLiteral("stdoutSection") : QStringLiteral("stderrSection"));
    section->setProperty("long", isLong);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    // The qualified name is required, because the parameter called label hides the helper function
    // of the same name.
    row->addWidget(card_parts::label(label + u':', {12, 500, isStdout ? c.text : c.error}));
    row->addStretch();
    QToolButton *copy = fsIconButton(QStringLiteral("copy"), 12, CardColors::at(c.onSurface, 0.5), QString());
    copy->setObjectName(QStringLiteral("copyOutput"));
    copy->setText(QStringLiteral("复制"));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont small = copy->font();
    small.setPixelSize(scaledTextPixels(10));
    copy->setFont(small);
    copy->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                            .arg(CardColors::css(CardColors::at(c.onSurface, 0.5))));
    QObject::connect(copy, &QToolButton::clicked, copy, [copy, text] { copyText(copy, text, QStringLiteral("已复制")); });
    row->addWidget(copy);
    column->addLayout(row);
    auto *box = new QPlainTextEdit(text);
    box->setObjectName(QStringLiteral("outputText"));
    box->setReadOnly(true);
    box->setFont(monospaceFont(11));
    // Without wrapping, one line of text takes one row on screen, which the height calculation
    // below relies on. Wide lines scroll sideways.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QColor background = isStdout ? c.surfaceHighest : CardColors::at(c.errorContainer, 0.3);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; }")
                           .arg(CardColors::css(isStdout ? c.text : c.error), CardColors::css(background),
                                CardColors::css(CardColors::at(c.outlineVariant, 0.3))));
    const int lines = std::min<int>(int(text.split(u'\n').size()), 14);
    // The font must be set before this point, as the height is measured from it. At a line spacing
    // of 15, three lines give 59 pixels; 14 lines would give 224 and are held to 200. Output
    // beyond that scrolls inside the box.
    box->setFixedHeight(std::min(200, box->fontMetrics().lineSpacing() * lines + 14));
    column->addWidget(box);
    if (isLong) {
        auto *filter = new TapToOpen;
        // The box owns the filter, so the two are destroyed together and the box pointer captured
        // in the callback stays valid.
        filter->setParent(box);
        filter->tap = [box, label, text, isStdout] { _showOutputDetailDialog(box, label, text, isStdout); };
        // A scroll area receives its mouse events on the viewport, so a filter on the box itself
        // would miss the clicks on the text.
        box->viewport()->installEventFilter(filter);
        QToolButton *more = fsLink(QStringLiteral("scan"), QStringLiteral("查看完整输出"), c.primary);
        more->setObjectName(QStringLiteral("showFullOutput"));
        // Opens the same dialog as a click in the box. The section is the receiver, so the
        // connection ends with it, and the text is copied because the parameters do not outlive
        // this call.
        QObject::connect(more, &QToolButton::clicked, section,
                         [section, label, text, isStdout] { _showOutputDetailDialog(section, label, text, isStdout); });
        auto *holder = new QHBoxLayout;
        holder->addWidget(more);
        holder->addStretch();
        column->addLayout(holder);
    }
    return section;
}

// Normal output gets fixed dark colours and a terminal icon, while error output takes the theme's
// error colour for icon, title and text. The section's label becomes the dialog title.
void BashRenderer::_showOutputDetailDialog(QWidget *context, const QString &label, const QString &text, bool isStdout) {
    const CardColors c = fsColors();
    fsTextDialog(context, isStdout ? QStringLiteral("terminal") : QStringLiteral("triangle-alert"),
                 isStdout ? QColor(0xFF0F766E) : c.error, label, isStdout ? QColor(0xFF111827) : c.error, text, 12,
                 isStdout ? QColor(0xFF111827) : c.error, 0.7, QStringLiteral("已复制"));
}

// Adds no field of the result to the card: its own contribution is the function's Chinese name,
// and the raw result goes to the log. A message without a function name is treated as an empty
// name, and the line is then left out together with its gap.
QWidget *DefaultFunctionResultRenderer::build(QWidget *context, const ChatMessage &message) {
    const QString name = message.functionName.value_or(QString());
    LogUtil::print(QStringLiteral("【DEBUG】DefaultFunctionResultRenderer - functionName: ") + name);
    LogUtil::print(QStringLiteral("【DEBUG】DefaultFunctionResultRenderer - functionResult: ") +
                   message.functionResult.value_or(QStringLiteral("null")));
    ResultCardBuilder card(*this, context, message);
    if (!name.isEmpty()) {
        card.gap(8);
        QLabel *l = card.secondaryLine(FunctionResultRendererFactory::getFunctionChineseName(name));
        l->setObjectName(QStringLiteral("chineseName"));
    }
    return card.finish();
}

} // namespace zorv
