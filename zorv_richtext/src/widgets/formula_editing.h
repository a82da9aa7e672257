#pragma once
// The editor's small editors of embedded content: the formula popup placed next to the formula
// it edits (with a transparent layer over the editor that closes it on a press), and the
// image description dialog whose answer is written only when the image is still where it was.
#include "zorv_richtext/widgets/formula_edit_request.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zorv::richtext {

class FormulaEditPopup;
struct ImageDescriptionEditTarget;

struct FormulaEditorAnchor {
    double left = 0;
    double top = 0;
    double width = 0;
    friend bool operator==(const FormulaEditorAnchor &, const FormulaEditorAnchor &) = default;
};

class FormulaEditing final : public QObject {
public:
    static constexpr double popupHeight = 180;
    static constexpr double popupWidth = 360;
    static constexpr double margin = 8;

    explicit FormulaEditing(ZorvRichTextEditor::Private &p);
    ~FormulaEditing() override;

    void open(const FormulaEditTarget &target);
    void close();
    // Writes the trimmed source (an empty one keeps the formula), closes and focuses the editor.
    void confirm();

    // The popup's place in a box of the given size for a formula box inside it, with the height
    // of the box that is visible above the keyboard.
    static FormulaEditorAnchor anchorFor(QSizeF box, double visibleHeight, const QRectF &formula);
    FormulaEditorAnchor anchor() const;

    const std::optional<FormulaEditTarget> &target() const { return _target; }
    FormulaEditPopup *popup() const;
    QWidget *tapLayer() const { return _layer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    ZorvRichTextEditor::Private &p;
    std::optional<FormulaEditTarget> _target;
    QPointer<QWidget> _popup;
    QPointer<QWidget> _layer;
};

// Shows the description dialog of the image at the target, when the editor may edit it.
void openImageDescriptionEditor(ZorvRichTextEditor::Private &p, const ImageDescriptionEditTarget &target);

} // namespace zorv::richtext
