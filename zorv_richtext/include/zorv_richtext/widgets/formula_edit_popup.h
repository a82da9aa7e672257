#pragma once
// The content of the editor's formula popup: a header with the title and a close button,
// the LaTeX field (one to four lines; Enter confirms) and the cancel and confirm buttons.
// The editor owns what the field holds and what confirming and closing do.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QLabel;

namespace zorv::richtext {

class FormulaEditPopup final : public QWidget {
public:
    FormulaEditPopup(const EditorTheme &theme, std::function<void()> onConfirm, std::function<void()> onClose,
                     QWidget *parent = nullptr);
    ~FormulaEditPopup() override;

    QPlainTextEdit *input() const;
    QLabel *title() const;
    QToolButton *closeButton() const;
    QPushButton *cancelButton() const;
    QPushButton *confirmButton() const;
    // The field's label, drawn on its outline.
    static QString inputLabel() { return QStringLiteral("LaTeX 公式"); }
    // Lines the field shows now (1 to 4).
    int visibleLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

} // namespace zorv::richtext
