/*
 * Builds the editor's dialogs for links, formulas, table sizes and opening a link, plus a progress
 * box, and hands the answers to callbacks. In the link, table and open-link dialogs the confirm
 * button only stores the input in a shared DialogAnswer; the popup's closing sends it, so a
 * cancelled dialog reports through the same path, with no value. The formula dialogs leave the
 * input to FormulaWidget and translate its result.
 */
#include "zorv_editor/widgets/edit_dialogs.h"

#include "zorv_editor/editor/utils/counter_text_input_formatter.h"
#include "zorv_editor/editor/utils/table_utils.h"
#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_ui/popup_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace zorv::editor {
namespace {

QLineEdit *dialogField(const QString &text, const QString &hint, const QString &name) {
    auto *field = new QLineEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(false);
    return field;
}

// Holds a dialog's answer until its close, so that one callback runs once.
template <class T>
struct DialogAnswer {
    std::function<void(std::optional<T>)> done;
    std::optional<T> value;
    bool sent = false;
    // The flag is set before the callback runs, so a second call from inside done returns at once.
    // An unset value tells the receiver that the dialog ended without being confirmed.
    void send() {
        if (sent)
            return;
        sent = true;
        if (done)
            done(std::move(value));
    }
};

// Runs `onClose` when the popup closes, however it closed.
void whenDialogCloses(ui::PopupWindowWidget *popup, std::function<void()> onClose) {
    // Without a popup there will be no closed signal, so the callback runs at once and the caller
    // still gets its answer, an empty one.
    if (!popup) {
        onClose();
        return;
    }
    QObject::connect(popup, &ui::PopupWindowWidget::closed, popup, [onClose] { onClose(); });
}

// Ties a popup to the life of an object: the constructor opens it and the destructor closes it.
// The popup may be destroyed earlier, so it is held by a QPointer and checked before the close.
class EditProgressDialog : public EditProgress {
public:
    explicit EditProgressDialog(QWidget *context) {
        _popup = openMobileDialog(
            [](DialogClose close) {
                auto *bar = new QProgressBar;
                bar->setObjectName(QStringLiteral("EditProgressBar"));
                // With both bounds at 0 QProgressBar shows a busy indicator instead of a
                // percentage.
                bar->setRange(0, 0);
                bar->setTextVisible(false);
                bar->setFixedWidth(200);
                return new EditDialogCard(QStringLiteral("请稍候"), bar, {}, std::move(close), 200);
            },
            context);
    }
    ~EditProgressDialog() override {
        if (_popup)
            _popup->close();
    }

private:
    QPointer<ui::PopupWindowWidget> _popup;
};

} // namespace

// Shows the formatter each user edit as a step from the previous value to the new one. Both
// handlers share the previous value, and the connection keeps the formatter alive as long as the
// field. The first previous value is the text the field holds now, so its initial text should
// already be set.
void EditDialogs::attachFormatter(QLineEdit *field, std::shared_ptr<CounterTextInputFormatter> formatter) {
    auto previous = std::make_shared<FormattedValue>(FormattedValue{field->text(), int(field->text().size()), int(field->text().size())});
    QObject::connect(field, &QLineEdit::textEdited, field, [field, formatter, previous](const QString &text) {
        const FormattedValue next{text, field->cursorPosition(), field->cursorPosition()};
        const FormattedValue result = formatter->formatEditUpdate(*previous, next);
        // The text is written back only if the formatter changed it, and before the selection is
        // set, because setText puts the caret at the end.
        if (result.text != text)
            field->setText(result.text);
        // setSelection takes a start and a length, so a base of 0 and an extent of 3 select three
        // characters.
        if (result.selectionBase != result.selectionExtent)
            field->setSelection(result.selectionBase, result.selectionExtent - result.selectionBase);
        else
            field->setCursorPosition(std::min(result.selectionExtent, int(result.text.size())));
        *previous = result;
    });
    // Text set by code emits textChanged but not textEdited, so the value that the formatter
    // compares with is refreshed here for such changes.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, previous](const QString &text) {
        if (previous->text != text)
            *previous = FormattedValue{text, field->cursorPosition(), field->cursorPosition()};
    });
}

// Asks for a link's text and address. done gets both as typed, without a check of the address, or
// no value if the dialog was not confirmed.
ui::PopupWindowWidget *EditDialogs::showLinkDialog(QWidget *context, const LinkDialog &dialog, std::function<void(std::optional<LinkInput>)> done) {
    auto answer = std::make_shared<DialogAnswer<LinkInput>>();
    answer->done = std::move(done);
    ui::PopupWindowWidget *popup = openMobileDialog(
        [dialog, answer](DialogClose close) {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(10);
            // With hintsFromValues the initial values are the placeholders too, so a field that
            // the user clears still shows what it held.
            const QString textHint = dialog.hintsFromValues ? dialog.initial.text : QStringLiteral("请输入链接文字");
            const QString urlHint = dialog.hintsFromValues ? dialog.initial.url : QStringLiteral("http://");
            QLineEdit *text = dialogField(dialog.initial.text, textHint, QStringLiteral("EditLinkText"));
            QLineEdit *url = dialogField(dialog.initial.url, urlHint, QStringLiteral("EditLinkUrl"));
            column->addWidget(text);
            column->addWidget(url);
            content->setFixedWidth(320);
            // Reads the fields while they still exist. done runs later, on the closed signal, and
            // gets these copies.
            auto confirm = [answer, text, url] {
                answer->value = LinkInput{text->text(), url->text()};
                return true;
            };
            auto *card = new EditDialogCard(dialog.title, content, {{QStringLiteral("取消"), {}}, {QStringLiteral("确定"), confirm}},
                                            std::move(close), 320);
            // Enter goes through the card's choose with the confirm button's label, so the label
            // here must stay equal to the one in the button list.
            QObject::connect(text, &QLineEdit::returnPressed, card, [card] { card->choose(QStringLiteral("确定")); });
            QObject::connect(url, &QLineEdit::returnPressed, card, [card] { card->choose(QStringLiteral("确定")); });
            QLineEdit *focused = dialog.focusUrl ? url : text;
            // The card is still being built at this point, so the focus request is queued. With
            // the field as context it is dropped if the field is destroyed first.
            QMetaObject::invokeMethod(focused, [focused] { focused->setFocus(Qt::PopupFocusReason); }, Qt::QueuedConnection);
            return card;
        },
        context);
    whenDialogCloses(popup, [answer] { answer->send(); });
    return popup;
}

ui::PopupWindowWidget *EditDialogs::showFormulaDialog(QWidget *context, std::function<void(std::optional<QString>)> done,
                                                     std::optional<QColor> textColor) {
    // A new formula: no title, no source; only an answer with a source inserts one.
    FormulaWidget::Settings settings;
    settings.textColor = textColor;
    // formula is itself optional, so done gets no value both when there is no result and when the
    // result has no formula. The ok flag is not looked at here, unlike in showEditFormulaDialog.
    return FormulaWidget::open(context, settings, [done = std::move(done)](std::optional<FormulaResult> result) {
        if (done)
            done(result ? result->formula : std::nullopt);
    });
}

// Starts from the present source. A result without ok reaches done as no value, even if it carries
// a formula.
ui::PopupWindowWidget *EditDialogs::showEditFormulaDialog(QWidget *context, const QString &source,
                                                         std::function<void(std::optional<QString>)> done,
                                                         std::optional<QColor> textColor) {
    FormulaWidget::Settings settings;
    settings.title = QStringLiteral("输入公式");
    settings.formula = source;
    settings.textColor = textColor;
    return FormulaWidget::open(context, settings, [done = std::move(done)](std::optional<FormulaResult> result) {
        if (done)
            done(result && result->ok ? result->formula : std::nullopt);
    });
}

// Asks for the size of a new table. The column and row counts reach done as the fields' texts, not
// as numbers, so turning them into integers is left to the receiver.
ui::PopupWindowWidget *EditDialogs::showAddTableDialog(QWidget *context, std::function<void(std::optional<TableSizeInput>)> done) {
    auto answer = std::make_shared<DialogAnswer<TableSizeInput>>();
    answer->done = std::move(done);
    ui::PopupWindowWidget *popup = openMobileDialog(
        [answer](DialogClose close) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            QLineEdit *columns = dialogField(TableUtils::kDefaultColumns, QStringLiteral("请输入列"), QStringLiteral("EditTableColumns"));
            QLineEdit *rows = dialogField(TableUtils::kDefaultRows, QStringLiteral("请输入行"), QStringLiteral("EditTableRows"));
            // The formatters come after the default texts, since attachFormatter takes its first
            // previous value from the field. The ranges are 1 to 200 columns and 1 to 1000 rows.
            attachFormatter(columns, std::make_shared<CounterTextInputFormatter>(1, 200));
            attachFormatter(rows, std::make_shared<CounterTextInputFormatter>(1, 1000));
            columns->setInputMethodHints(Qt::ImhDigitsOnly);
            rows->setInputMethodHints(Qt::ImhDigitsOnly);
            row->addWidget(new QLabel(QStringLiteral(" 列 ")));
            row->addSpacing(10);
            row->addWidget(columns, 1);
            row->addSpacing(10);
            row->addWidget(new QLabel(QStringLiteral(" 行 ")));
            row->addSpacing(10);
            row->addWidget(rows, 1);
            auto confirm = [answer, columns, rows] {
                answer->value = TableSizeInput{columns->text(), rows->text()};
                return true;
            };
            auto *card = new EditDialogCard(QStringLiteral("插入表格"), content,
                                            {{QStringLiteral("取消"), {}}, {QStringLiteral("确定"), confirm}}, std::move(close), 300);
            QObject::connect(columns, &QLineEdit::returnPressed, card, [card] { card->choose(QStringLiteral("确定")); });
            QObject::connect(rows, &QLineEdit::returnPressed, card, [card] { card->choose(QStringLiteral("确定")); });
            QMetaObject::invokeMethod(columns, [columns] { columns->setFocus(Qt::PopupFocusReason); }, Qt::QueuedConnection);
            return card;
        },
        context);
    whenDialogCloses(popup, [answer] { answer->send(); });
    return popup;
}

ui::PopupWindowWidget *EditDialogs::showOpenLinkQuestion(QWidget *context, const QUrl &url, std::function<void(bool)> done) {
    auto answer = std::make_shared<DialogAnswer<bool>>();
    // Turns the optional answer into yes or no: cancelling, dismissing and a popup that did not
    // open all give false, and only the open button gives true.
    answer->done = [done = std::move(done)](std::optional<bool> agreed) {
        if (done)
            done(agreed.value_or(false));
    };
    ui::PopupWindowWidget *popup = openMobileDialog(
        [answer, url](DialogClose close) {
            // The password is left out of the shown address, and the address is cut to 300
            // characters so that a long one does not stretch the dialog.
            auto *message = new QLabel(QStringLiteral("这个链接不是网页地址，确定要打开吗？\n") +
                                       url.toDisplayString(QUrl::RemovePassword).left(300));
            message->setObjectName(QStringLiteral("EditOpenLinkMessage"));
            message->setWordWrap(true);
            // An address can contain characters that look like markup; as plain text the label
            // shows them literally instead of rendering them.
            message->setTextFormat(Qt::PlainText);
            auto agree = [answer] {
                answer->value = true;
                return true;
            };
            return new EditDialogCard(QStringLiteral("打开链接"), message, {{QStringLiteral("取消"), {}}, {QStringLiteral("打开"), agree}},
                                      std::move(close), 300);
        },
        context);
    whenDialogCloses(popup, [answer] { answer->send(); });
    return popup;
}

// The caller owns the box, which stays up until the returned object is destroyed or the popup goes
// away by itself.
std::unique_ptr<EditProgress> EditDialogs::showProgress(QWidget *context) { return std::make_unique<EditProgressDialog>(context); }

} // namespace zorv::editor
