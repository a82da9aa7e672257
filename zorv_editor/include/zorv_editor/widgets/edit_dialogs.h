#pragma once
// The block editor's dialogs, each a card over the 54 % barrier: the link dialogs ("添加链接",
// "编辑链接"), the formula dialog, the insert-table dialog ("插入表格"), the question before a
// link of another scheme opens, and the progress dialog of pastes and drops.
#include "zorv_editor/editor/edit_context.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv::editor {

class CounterTextInputFormatter;

// Each answers its popup (null when the context has no window; `done` has then run with none).
struct EditDialogs {
    static ui::PopupWindowWidget *showLinkDialog(QWidget *context, const LinkDialog &dialog,
                                                 std::function<void(std::optional<LinkInput>)> done);
    // The formula is drawn in the editor theme's text colour.
    static ui::PopupWindowWidget *showFormulaDialog(QWidget *context, std::function<void(std::optional<QString>)> done,
                                                    std::optional<QColor> textColor = std::nullopt);
    // An inline formula's dialog: titled "输入公式", starting from its source.
    static ui::PopupWindowWidget *showEditFormulaDialog(QWidget *context, const QString &source,
                                                        std::function<void(std::optional<QString>)> done,
                                                        std::optional<QColor> textColor = std::nullopt);
    // The fields start with columns "3" and rows "4".
    static ui::PopupWindowWidget *showAddTableDialog(QWidget *context, std::function<void(std::optional<TableSizeInput>)> done);
    static ui::PopupWindowWidget *showOpenLinkQuestion(QWidget *context, const QUrl &url, std::function<void(bool)> done);
    static std::unique_ptr<EditProgress> showProgress(QWidget *context);

    // Keeps the field's text to what the formatter allows, edit by edit.
    static void attachFormatter(QLineEdit *field, std::shared_ptr<CounterTextInputFormatter> formatter);
};

} // namespace zorv::editor
