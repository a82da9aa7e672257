/*
 * Reads the JSON of a function result out of a chat message and supplies the widgets and click
 * actions that result cards are made of. parseResult turns the message text into an optional
 * object, the key readers take typed values from it, and the build helpers place such values in
 * rows, a header and a frame. A missing or unfitting value travels as an empty optional or an
 * empty list, so callers branch on presence instead of catching exceptions. The open functions
 * hand over to NavigationHelper and report a failure through toast, a static variable shared by
 * the whole program.
 */
#include "features/ai/ui/function_result_renderers/function_result_renderer.h"
#include "kit/theme/text_scale.h"
#include "features/ai/ui/function_result_renderers/result_card_builder.h"

#include "core/navigation/navigation_helper.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// The theme is looked up on each call, so a card takes the colours that are current when it is
// built.
CardColors rendererColors() { return CardColors::of(currentDesktopTheme()); }

// Names the JSON kind for the log line in parseResult. That caller has already ruled objects out,
// so the default branch serves signed and unsigned integers there.
QString rendererTypeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::array:
        return QStringLiteral("List");
    case Json::value_t::string:
        return QStringLiteral("String");
    case Json::value_t::boolean:
        return QStringLiteral("bool");
    case Json::value_t::null:
        return QStringLiteral("Null");
    case Json::value_t::number_float:
        return QStringLiteral("double");
    default:
        return QStringLiteral("int");
    }
}

} // namespace

// Held in a variable so that it can be swapped at run time. Copying and the open functions call it
// through this variable, so one assignment redirects their messages too. It must not be left
// empty, because calling an empty std::function throws.
std::function<void(QWidget *, const QString &)> FunctionResultRenderer::toast = [](QWidget *context,
                                                                                   const QString &text) {
    PermissionRequestCard::toast(context, text);
};

void FunctionResultRenderer::copyText(QWidget *context, const QString &text, const QString &toastText) {
    QApplication::clipboard()->setText(text);
    toast(context, toastText);
}

// The order of the checks matters: the object test must precede contains, and contains must
// precede the const operator[], which has undefined behaviour for a missing key. An "isError" of 1
// or "true" counts as not failed, since only a JSON boolean passes.
bool FunctionResultRenderer::isFailed(const ChatMessage &message) {
    return message.metadata && message.metadata->is_object() && message.metadata->contains("isError") &&
           (*message.metadata)["isError"].is_boolean() && (*message.metadata)["isError"].get<bool>();
}

// Gives an object or nothing: missing text, text that does not parse and a top-level list or
// scalar all end as nullopt. Callers can therefore look up keys without testing the kind again.
std::optional<Json> FunctionResultRenderer::parseResult(const ChatMessage &message) {
    if (!message.functionResult) {
        LogUtil::print(QStringLiteral("【DEBUG】parseResult - functionResult is null"));
        return std::nullopt;
    }
    const QString &text = *message.functionResult;
    // Only the log text is clipped. A text of 201 characters is logged as its first 200 plus
    // "...", while the parse below still gets all of it.
    LogUtil::print(QStringLiteral("【DEBUG】parseResult - functionResult: ") +
                   (text.size() > 200 ? text.left(200) + QStringLiteral("...") : text));
    Json decoded;
    try {
        decoded = parseOutsideJson(text);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("【DEBUG】parseResult - JSON parse error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (!decoded.is_object()) {
        LogUtil::print(QStringLiteral("【DEBUG】parseResult - decoded is not a Map: ") + rendererTypeName(decoded));
        return std::nullopt;
    }
    QStringList keys;
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    LogUtil::print(QStringLiteral("【DEBUG】parseResult - parsed keys: [") + keys.join(QStringLiteral(", ")) + u']');
    // Unwraps the envelope some results come in.
    // {"functionName":"create_note","data":{"noteId":"n1"}} yields {"noteId":"n1"}. If "data" is a
    // list or null, or "functionName" is missing, the whole object is returned, so renderers then
    // read their keys from the top level.
    if (decoded.contains("functionName") && decoded.contains("data") && decoded["data"].is_object()) {
        LogUtil::print(QStringLiteral("【DEBUG】parseResult - extracted data from FunctionResult format"));
        return decoded["data"];
    }
    LogUtil::print(QStringLiteral("【DEBUG】parseResult - returning parsed result directly"));
    return decoded;
}

// The error message in the metadata wins over the one in the result text. The second source is
// parsed here independently of parseResult and without unwrapping "data", so only a string "error"
// at the top level counts.
std::optional<QString> FunctionResultRenderer::parseError(const ChatMessage &message) {
    if (const std::optional<QString> error = message.metadataText("errorMessage"))
        return error;
    if (!message.functionResult)
        return std::nullopt;
    // Plain text that is not JSON is an ordinary case here, so any exception just means that no
    // error text was found.
    try {
        const Json decoded = parseOutsideJson(*message.functionResult);
        if (decoded.is_object() && decoded.contains("error") && decoded["error"].is_string())
            return decoded["error"].get<QString>();
    } catch (...) {
    }
    return std::nullopt;
}

// The returned frame has no parent yet, so the caller must place it or delete it. Adding the child
// to the layout makes the frame its parent, and the two are then deleted together.
QWidget *FunctionResultRenderer::buildContainer(QWidget *child, bool failed) const {
    const CardColors c = rendererColors();
    QFrame *frame = failed ? box(CardColors::at(c.errorContainer, 0.15), CardColors::at(c.error, 0.3), 8)
                           : box(CardColors::at(c.surfaceHighest, 0.5), CardColors::at(c.outlineVariant, 0.3), 8);
    frame->setObjectName(QStringLiteral("cardBox"));
    frame->setProperty("failed", failed);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(child);
    return frame;
}

QWidget *FunctionResultRenderer::buildHeader(const std::optional<QString> &errorText, bool success) const {
    const CardColors c = rendererColors();
    const QColor colour = success ? c.primary : c.error;
    // The error text replaces the title only on failure. With success true it is ignored, and with
    // success false but no text the subclass's getTitle(false) is shown.
    const QString title = !success && errorText ? *errorText : getTitle(success);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("resultHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QWidget *glyph = icon(getIcon(success), 20, colour);
    glyph->setObjectName(QStringLiteral("headerIcon"));
    glyph->setProperty("iconName", getIcon(success));
    layout->addWidget(glyph);
    QLabel *caption = label(title, {14, 700, colour, false, false, true});
    caption->setObjectName(QStringLiteral("headerTitle"));
    caption->setProperty("fullText", title);
    // The stretch of 1 gives the caption all the width the icon leaves.
    layout->addWidget(caption, 1);
    return row;
}

// onTap must hold a callable, because the click handler invokes it without a check. The button is
// returned without a parent and belongs to whichever layout or widget takes it.
QWidget *FunctionResultRenderer::buildOpenButton(const QString &label, std::function<void()> onTap) {
    const CardColors c = rendererColors();
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("openButton"));
    button->setText(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The pixmap is drawn for the screen's pixel ratio, so the 16 px icon stays sharp on scaled
    // displays.
    button->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("external-link"), 16, c.primary, std::nullopt,
                                                       qApp->devicePixelRatio()})));
    button->setIconSize(QSize(16, 16));
    QFont font = button->font();
    font.setPixelSize(scaledTextPixels(12));
    font.setWeight(QFont::Medium);
    button->setFont(font);
    // The selector matches the object name set above, so renaming the button would drop this
    // style.
    button->setStyleSheet(QStringLiteral("QToolButton#openButton { color: %1; background: %2; border: none;"
                                         " border-radius: 12px; padding: 4px 10px; }")
                              .arg(CardColors::css(c.primary), CardColors::css(c.primaryContainer)));
    // With the button as context object, the connection and the moved-in callback go away together
    // with the button.
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QWidget *FunctionResultRenderer::_buildCopyableRow(const QString &iconName, const QString &labelText,
                                                   const QString &value) {
    const CardColors c = rendererColors();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("copyableRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon(iconName, 16, CardColors::at(c.onSurface, 0.5)));
    layout->addWidget(label(labelText + u':', {12, 400, CardColors::at(c.onSurface, 0.6)}));
    QFont valueFont = monospaceFont(12);
    valueFont.setWeight(QFont::Medium);
    QLabel *valueLabel = clampedLabel(value, valueFont, c.text, 2);
    valueLabel->setObjectName(QStringLiteral("copyableValue"));
    layout->addWidget(valueLabel, 1);
    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(QIcon(LucideIconRenderer::pixmap(
        {QStringLiteral("copy"), 16, CardColors::at(c.onSurface, 0.4), std::nullopt, qApp->devicePixelRatio()})));
    copy->setIconSize(QSize(16, 16));
    // The handler keeps its own copy of the value, so a click copies the full text even where the
    // label shows only two lines of it. The button doubles as the toast's context and is alive
    // whenever its own signal runs.
    QObject::connect(copy, &QToolButton::clicked, copy,
                     [copy, value] { copyText(copy, value, QStringLiteral("已复制")); });
    layout->addWidget(copy);
    return row;
}

void FunctionResultRenderer::openNote(QWidget *context, const QString &noteId) {
    try {
        NavigationHelper::navigateToNoteDetail(context, noteId);
    } catch (...) {
        toast(context, QStringLiteral("打开笔记失败: ") + describeException(std::current_exception()).text);
    }
}

void FunctionResultRenderer::openTask(QWidget *context, const QString &taskId, std::optional<QString> taskItemId) {
    try {
        NavigationHelper::navigateToTaskDetail(context, taskId, false, std::nullopt, taskItemId);
    } catch (...) {
        toast(context, QStringLiteral("打开任务失败: ") + describeException(std::current_exception()).text);
    }
}

// Navigation is asynchronous here, so the try block must sit inside the coroutine around co_await;
// one around fireAndForget would not see a later failure. The QPointer turns null if the context
// widget is destroyed while the navigation is pending.
void FunctionResultRenderer::openDocument(QWidget *context, const QString &groupId, std::optional<QString> nodeId) {
    QPointer<QWidget> guard(context);
    fireAndForget([guard, groupId, nodeId]() -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            auto navigating = NavigationHelper::navigateToDocGroup(guard, groupId, nodeId);
            co_await std::move(navigating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            toast(guard, QStringLiteral("打开文档失败: ") + describeException(failure).text);
    });
}

void FunctionResultRenderer::openRepository(QWidget *context, const QString &repositoryId) {
    try {
        NavigationHelper::navigateToDocRepo(context, repositoryId);
    } catch (...) {
        toast(context, QStringLiteral("打开文档失败: ") + describeException(std::current_exception()).text);
    }
}

// The gate for the other readers: once it is true, operator[] with the same key is valid and the
// value is not null. An explicit null thus counts the same as a missing key.
bool FunctionResultRenderer::has(const std::optional<Json> &result, const char *key) {
    return result && result->is_object() && result->contains(key) && !(*result)[key].is_null();
}

std::optional<QString> FunctionResultRenderer::text(const std::optional<Json> &result, const char *key) {
    if (!has(result, key) || !(*result)[key].is_string())
        return std::nullopt;
    return (*result)[key].get<QString>();
}

// Makes ids and counts usable whichever way they were written: 42 and "42" both give "42".
// Fractions use QString's default of six significant digits, so 0.5 gives "0.5". Lists and objects
// give nullopt.
std::optional<QString> FunctionResultRenderer::shown(const std::optional<Json> &result, const char *key) {
    if (!has(result, key))
        return std::nullopt;
    const Json &v = (*result)[key];
    if (v.is_string())
        return v.get<QString>();
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_float())
        return QString::number(v.get<double>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<qint64> FunctionResultRenderer::number(const std::optional<Json> &result, const char *key) {
    if (!has(result, key) || !(*result)[key].is_number())
        return std::nullopt;
    // A fraction is cut towards zero, so 3.9 gives 3 and -3.9 gives -3.
    return (*result)[key].is_number_integer() ? (*result)[key].get<qint64>() : qint64((*result)[key].get<double>());
}

bool FunctionResultRenderer::isTrue(const std::optional<Json> &result, const char *key) {
    return has(result, key) && (*result)[key].is_boolean() && (*result)[key].get<bool>();
}

// Returns a copy, so the list may outlive the result it came from, and callers can loop over it
// without a presence check.
Json FunctionResultRenderer::list(const std::optional<Json> &result, const char *key) {
    if (!has(result, key) || !(*result)[key].is_array())
        return Json::array();
    return (*result)[key];
}

} // namespace zorv
