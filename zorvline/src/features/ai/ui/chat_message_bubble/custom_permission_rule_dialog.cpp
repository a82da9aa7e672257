/*
 * Lets the user write, check and try out a regular expression for a permission rule, and returns
 * it to the coroutine that opened the dialog. show builds the widget, waits for it to close and
 * turns the closing value into an optional string. Edits of the pattern go through validatePattern
 * and tests through runTestMatch; both only set state and then call refresh, which turns that
 * state into texts, colours and enabled flags. Code that changes the state must therefore end with
 * refresh.
 */
#include "features/ai/ui/chat_message_bubble/custom_permission_rule_dialog.h"
#include "moc_custom_permission_rule_dialog.cpp"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

using namespace card_parts;

namespace {

const QString kCustomRuleFileHint = QStringLiteral("输入正则表达式来匹配文件路径。例如：/workspace/.* 将匹配该目录下所有文件");

// Validation and the test both compile here, so they agree on the options. The dot also matches
// line breaks, so git.*push finds a match in a command whose two words stand on different lines.
QRegularExpression compileCustomRulePattern(const QString &text) {
    return QRegularExpression(text, QRegularExpression::DotMatchesEverythingOption);
}

// The icon is drawn once in the muted colour of the given palette, and the button has no parent
// until a layout adopts it.
QPushButton *customRuleIconButton(const QString &name, const QString &objectName, const CardColors &c) {
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setIcon(QIcon(LucideIconRenderer::pixmap({name, 16, c.muted, std::nullopt, 2})));
    button->setIconSize({16, 16});
    button->setFixedSize(26, 26);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(CardColors::css(CardColors::at(c.onSurface, 0.08))));
    return button;
}

// The rule's fields: 480 wide, narrower in a small window.
class CustomRuleBody : public QWidget {
public:
    CustomRuleBody() { setMaximumWidth(480); }
    // Only the preferred width is fixed; the height still follows the layout.
    QSize sizeHint() const override { return {480, QWidget::sizeHint().height()}; }
};

} // namespace

// The strings are taken by value because a coroutine outlives the call that starts it: references
// to the caller's temporaries could dangle after the first suspension.
QCoro::Task<std::optional<QString>> CustomPermissionRuleDialog::show(QWidget *context,
                                                                     std::optional<QString> currentValue,
                                                                     QString permissionType, QString suggestedPattern) {
    // The factory holds its own copies too, so building the widget does not depend on when it is
    // called.
    std::function<QWidget *()> build = [currentValue, permissionType, suggestedPattern]() -> QWidget * {
        return new CustomPermissionRuleDialog(currentValue, permissionType, suggestedPattern);
    };
    const QVariant result = co_await showDesktopDialog(context, build, true);
    // Confirming closes the dialog with a string. A result of another type, such as an empty
    // QVariant, means that no rule was chosen and becomes nullopt.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

// Builds a fixed title, a scrolling body and a fixed button row, then connects the signals and
// validates the suggestion. The widgets kept as members are those that refresh or the handlers
// need again.
CustomPermissionRuleDialog::CustomPermissionRuleDialog(std::optional<QString> currentValue, QString permissionType,
                                                       QString suggestedPattern, QWidget *parent)
    : QWidget(parent), _currentValue(std::move(currentValue)), _permissionType(std::move(permissionType)),
      _suggestedPattern(std::move(suggestedPattern)) {
    setObjectName(QStringLiteral("customPermissionRuleDialog"));
    const CardColors c = CardColors::of(currentDesktopTheme());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    auto *title = row({card_parts::icon(QStringLiteral("square-pen"), 20, c.text), label(QStringLiteral("自定义授权规则"), {17, 700, c.text})}, 8);
    title->addStretch();
    layout->addLayout(title);

    auto *content = new CustomRuleBody;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);

    QFrame *typeBox = box(c.surfaceHighest);
    QLabel *typeText = label(QStringLiteral("权限类型: ") + typeDisplayName(), {13, 500, c.text});
    typeText->setObjectName(QStringLiteral("typeInfo"));
    auto *typeRow = row({card_parts::icon(QStringLiteral("shield-check"), 16, c.primary), typeText}, 8);
    typeRow->addStretch();
    typeRow->setContentsMargins(10, 8, 10, 8);
    typeBox->setLayout(typeRow);
    body->addWidget(typeBox);

    // The section is left out only when there is no value at all; an empty string still gets its
    // caption and box.
    if (_currentValue) {
        QLabel *caption = label(QStringLiteral("当前请求值"), {12, 600, c.text});
        caption->setObjectName(QStringLiteral("currentValueCaption"));
        body->addWidget(caption);
        QFrame *valueBox = box(c.surfaceHighest);
        auto *valueLayout = new QVBoxLayout(valueBox);
        valueLayout->setContentsMargins(10, 8, 10, 8);
        QLabel *value = label(*_currentValue, {11, 400, c.text, true, true});
        value->setObjectName(QStringLiteral("currentValue"));
        // Lets the user select parts of the request to paste into the pattern or the test field.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLayout->addWidget(value);
        body->addWidget(valueBox);
    }

    QLabel *patternCaption = label(QStringLiteral("匹配模式（正则表达式）"), {12, 600, c.text});
    _copy = customRuleIconButton(QStringLiteral("copy"), QStringLiteral("copyPattern"), c);
    _reset = customRuleIconButton(QStringLiteral("refresh-ccw"), QStringLiteral("resetPattern"), c);
    auto *header = row({patternCaption}, 0);
    header->addStretch();
    header->addWidget(_copy);
    header->addSpacing(8);
    header->addWidget(_reset);
    body->addLayout(header);

    _patternField = new QLineEdit(_suggestedPattern);
    _patternField->setObjectName(QStringLiteral("patternField"));
    _patternField->setFont(monospaceFont(13));
    _patternField->setPlaceholderText(QStringLiteral("输入正则表达式..."));
    body->addWidget(_patternField);
    // Icon and message share one widget, so refresh can show or hide them together.
    _errorRow = new QWidget;
    _errorLabel = label(QString(), {11, 400, c.error, false, false, true});
    _errorLabel->setObjectName(QStringLiteral("patternError"));
    auto *errorLayout = row({card_parts::icon(QStringLiteral("triangle-alert"), 12, c.error), _errorLabel}, 4);
    _errorRow->setLayout(errorLayout);
    body->addWidget(_errorRow);

    QFrame *hintBox = box(CardColors::at(c.primaryContainer, 0.3));
    QLabel *hint = label(patternHint(), {11, 400, c.primary, false, true});
    hint->setObjectName(QStringLiteral("patternHint"));
    auto *hintRow = row({card_parts::icon(QStringLiteral("sparkles"), 14, c.primary), hint}, 6);
    hintRow->setContentsMargins(10, 8, 10, 8);
    hintBox->setLayout(hintRow);
    body->addWidget(hintBox);

    body->addWidget(label(QStringLiteral("测试匹配"), {12, 600, c.text}));
    _testField = new QLineEdit;
    _testField->setObjectName(QStringLiteral("testField"));
    _testField->setFont(monospaceFont(12));
    _testField->setPlaceholderText(QStringLiteral("输入测试值..."));
    _test = new QPushButton(QStringLiteral("测试"));
    _test->setObjectName(QStringLiteral("testButton"));
    body->addLayout(row({_testField, _test}, 8));
    _testResultLabel = label(QString(), {12, 400, c.text, false, true});
    _testResultLabel->setObjectName(QStringLiteral("testResult"));
    body->addWidget(_testResultLabel);
    // In a low window the fields scroll between the title and the buttons.
    layout->addWidget(makeDialogScrollArea(content), 1);

    _cancel = new QPushButton(QStringLiteral("取消"));
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _confirm = new QPushButton(QStringLiteral("确认规则"));
    _confirm->setObjectName(QStringLiteral("confirmButton"));
    // Enter in the pattern confirms it (in the test field it runs the test).
    _confirm->setDefault(true);
    // In a QDialog an auto-default button becomes the default when it gets the focus. With that
    // switched off on all three buttons, the default stays with _confirm.
    _confirm->setAutoDefault(false);
    _test->setAutoDefault(false);
    _cancel->setAutoDefault(false);
    _confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                           "padding: 6px 16px; } QPushButton:disabled { background: %3; }")
                                .arg(CardColors::css(c.primary), CardColors::css(c.onPrimary),
                                     CardColors::css(CardColors::at(c.primary, 0.38))));
    auto *actions = row({}, 8);
    actions->addStretch();
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    layout->addLayout(actions);

    // textChanged also fires for text set by code, which is why the reset handler below has to
    // block it.
    connect(_patternField, &QLineEdit::textChanged, this, [this](const QString &text) { validatePattern(text); });
    // A verdict belongs to the value that was tested, so typing another value clears it until the
    // next test. Both the text and the outcome must go, as refresh reads them separately.
    connect(_testField, &QLineEdit::textEdited, this, [this] {
        _testResult.reset();
        _outcome = TestOutcome::none;
        refresh();
    });
    connect(_testField, &QLineEdit::returnPressed, this, [this] { runTestMatch(); });
    connect(_test, &QPushButton::clicked, this, [this] { runTestMatch(); });
    connect(_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(_patternField->text());
        PermissionRequestCard::showToast(this, QStringLiteral("已复制到剪贴板"));
    });
    connect(_reset, &QPushButton::clicked, this, [this] {
        // Without the blocker, setText would run validatePattern through textChanged and the
        // direct call would run it again. The direct call is the one to keep, since textChanged
        // stays silent when the field already holds the suggestion.
        const QSignalBlocker block(_patternField);
        _patternField->setText(_suggestedPattern);
        validatePattern(_suggestedPattern);
    });
    connect(_cancel, &QPushButton::clicked, this, [this] { closeDesktopDialog(this); });
    connect(_confirm, &QPushButton::clicked, this, [this] {
        // refresh already disables the button for an invalid pattern; this check keeps the rule
        // even if a click is triggered while the two are out of step.
        if (_valid)
            closeDesktopDialog(this, QVariant(confirmedPattern()));
    });
    // Must come last: refresh touches the error row, both fields, the result label and the confirm
    // button. The field got its text before its signal was connected, so nothing else has
    // validated it yet.
    validatePattern(_suggestedPattern);
}

// Fills a rounded shape and leaves the corners outside it unpainted. The colour is fetched on each
// paint, so a repaint picks up the current theme.
void CustomPermissionRuleDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, CardColors::of(currentDesktopTheme()).background);
}

// Looks the type up in a small table; a type not listed there is shown under its raw identifier,
// so the box is never left without a name for it.
QString CustomPermissionRuleDialog::typeDisplayName() const {
    static const std::pair<const char *, const char *> names[] = {
        {"command_execute", "命令执行"}, {"file_read", "文件读取"},   {"file_write", "文件写入"},
        {"file_delete", "文件删除"},     {"file_patch", "文件补丁"},  {"directory_create", "目录创建"},
        {"git_operations", "Git 操作"},
    };
    // The identifiers are plain ASCII and can be compared as Latin-1, while the names hold Chinese
    // text and must be decoded as UTF-8.
    for (const auto &[type, name] : names)
        if (_permissionType == QLatin1String(type))
            return QString::fromUtf8(name);
    return _permissionType;
}

// Chooses the example by permission type. The five file and directory types share one path
// example, and an unknown type gets a general text without an example.
QString CustomPermissionRuleDialog::patternHint() const {
    if (_permissionType == u"command_execute")
        return QStringLiteral("输入正则表达式来匹配命令。例如：git\\s+commit.* 将匹配所有 git commit 命令");
    if (_permissionType == u"git_operations")
        return QStringLiteral("输入正则表达式来匹配 Git 操作。例如：git\\s+status.* 将匹配所有 git status 操作");
    static const QStringList files = {QStringLiteral("file_read"), QStringLiteral("file_write"),
                                      QStringLiteral("file_delete"), QStringLiteral("file_patch"),
                                      QStringLiteral("directory_create")};
    if (files.contains(_permissionType))
        return kCustomRuleFileHint;
    return QStringLiteral("输入正则表达式来匹配请求参数");
}

QString CustomPermissionRuleDialog::confirmedPattern() const { return _patternField->text().trimmed(); }

// Keeps the message at 60 characters or fewer: one of 60 stays whole, while one of 61 is cut to
// its first 57 plus three dots, which makes 60 again.
QString CustomPermissionRuleDialog::simplifyError(const QString &error) {
    return error.size() > 60 ? error.left(57) + QStringLiteral("...") : error;
}

// Sets _valid and _error together, so that _error is empty exactly when _valid is true. For git(
// the field turns invalid and the message holds the compile error with its offset.
void CustomPermissionRuleDialog::validatePattern(const QString &text) {
    // Tested apart from the rest because an empty pattern compiles as a valid expression and
    // matches every value.
    if (text.isEmpty()) {
        _valid = false;
        _error = QStringLiteral("模式不能为空");
    } else {
        const QRegularExpression re = compileCustomRulePattern(text);
        if (re.isValid()) {
            _valid = true;
            _error.reset();
        } else {
            _valid = false;
            _error = QStringLiteral("无效的正则表达式: ") +
                     simplifyError(re.errorString() + QStringLiteral(" at offset ") +
                                   QString::number(re.patternErrorOffset()));
        }
    }
    refresh();
}

// Tries the pattern on the test value. An empty field on either side clears the result instead of
// reporting a mismatch.
void CustomPermissionRuleDialog::runTestMatch() {
    const QString pattern = _patternField->text().trimmed();
    const QString value = _testField->text().trimmed();
    if (pattern.isEmpty() || value.isEmpty()) {
        _testResult.reset();
        _outcome = TestOutcome::none;
    } else {
        // The match is a search, not a comparison with the whole value: status matches "git status
        // -s", whereas ^status does not.
        const QRegularExpression re = compileCustomRulePattern(pattern);
        if (!re.isValid()) {
            _testResult = QStringLiteral("⚠️ 正则表达式错误");
            // The message is shown, but the outcome stays none: a broken pattern says nothing
            // about the value, so refresh gives the text neutral colours.
            _outcome = TestOutcome::none;
        } else if (re.match(value).hasMatch()) {
            _testResult = QStringLiteral("✅ 匹配成功");
            _outcome = TestOutcome::matched;
        } else {
            _testResult = QStringLiteral("❌ 不匹配");
            _outcome = TestOutcome::notMatched;
        }
    }
    refresh();
}

// Applies _valid, _error, _testResult and _outcome to the widgets. It never sets the text of the
// two input fields, so it cannot trigger textChanged and call itself through validatePattern.
void CustomPermissionRuleDialog::refresh() {
    const CardColors c = CardColors::of(currentDesktopTheme());
    _confirm->setEnabled(_valid);
    _errorRow->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    // The rule's brace is left open on purpose for the branches below, each of which adds its
    // colour and border and closes it.
    const QString fieldBase = QStringLiteral("QLineEdit { background: %1; border-radius: 6px; padding: 6px 8px; ")
                                  .arg(CardColors::css(c.surfaceHighest));
    // arg binds to the added literal before the two strings are joined, so the numbering starts
    // again at %1 there. Both branches keep a 1.5 px border, transparent when idle, so the field's
    // content does not shift when the state changes.
    if (_valid)
        _patternField->setStyleSheet(fieldBase + QStringLiteral("color: %1; border: 1.5px solid transparent; } "
                                                                "QLineEdit:focus { border: 1.5px solid %2; }")
                                                     .arg(CardColors::css(c.text), CardColors::css(c.primary)));
    else
        _patternField->setStyleSheet(fieldBase + QStringLiteral("color: %1; border: 1.5px solid %1; }")
                                                     .arg(CardColors::css(c.error)));
    _testField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 6px; padding: 5px 8px; border: none; }")
                                  .arg(CardColors::css(c.surfaceHighest), CardColors::css(c.text)));
    // The text decides whether the label shows at all, and _outcome only how it is coloured.
    _testResultLabel->setVisible(_testResult.has_value());
    _testResultLabel->setText(_testResult.value_or(QString()));
    QString css;
    const QColor green = c.success();
    // Each case gives the colours and border; the shared radius and padding are appended after the
    // switch.
    switch (_outcome) {
    case TestOutcome::matched:
        css = QStringLiteral("color: %1; background: %2; border: 1px solid %3;")
                  .arg(CardColors::css(green), CardColors::css(CardColors::at(green, 0.1)),
                       CardColors::css(CardColors::at(green, 0.4)));
        break;
    case TestOutcome::notMatched:
        css = QStringLiteral("color: %1; background: %2; border: 1px solid %3;")
                  .arg(CardColors::css(c.error), CardColors::css(CardColors::at(c.errorContainer, 0.3)),
                       CardColors::css(CardColors::at(c.error, 0.4)));
        break;
    // Covers both the hidden label and the visible message about a broken pattern.
    case TestOutcome::none:
        css = QStringLiteral("color: %1; background: %2; border: none;")
                  .arg(CardColors::css(c.text), CardColors::css(c.surfaceHighest));
        break;
    }
    _testResultLabel->setStyleSheet(css + QStringLiteral(" border-radius: 6px; padding: 6px 8px;"));
}

} // namespace zorv
