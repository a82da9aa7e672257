#pragma once
// The formula dialog: a LaTeX source typed in a multi-line field and its typeset preview under
// it, re-rendered on every keystroke. The preview is 30 to 200 high, following the formula's
// height one frame after it changed; a source that does not parse shows "error." in red and
// keeps the last size; an empty source shows and measures nothing. "确定" answers the source
// (none when never typed and none was given) with the last rendered size, unclamped; "取消"
// answers nothing.
#include <QColor>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QScrollArea;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv::editor {

struct FormulaResult {
    std::optional<QString> formula;
    double width = 30;
    double height = 30;
    bool ok = true;

    // The dialog's answer map: "formula" (null when none), "width", "height", "ok".
    QVariantMap toMap() const;
};

class FormulaWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinPreviewHeight = 30;
    static constexpr double kMaxPreviewHeight = 200;
    static constexpr double kMeasureLimit = 1000;
    static constexpr double kFontSize = 24;
    static constexpr double kContentWidth = 320;
    static constexpr double kMinContentWidth = 200; // in a window too small for 320

    struct Settings {
        std::optional<QString> title;   // "输入公式" when absent
        std::optional<QString> formula; // the source to start from
        std::optional<QColor> textColor; // the editor theme's text colour; the palette's text when absent
    };

    explicit FormulaWidget(Settings settings, QWidget *parent = nullptr);

    QString title() const;
    QSize sizeHint() const override;
    QPlainTextEdit *input() const { return _input; }
    QScrollArea *preview() const { return _preview; }
    const std::optional<QString> &formula() const { return _formula; }
    double measuredWidth() const { return _width; }
    double measuredHeight() const { return _height; }
    double previewHeight() const { return _previewHeight; }
    // What the preview shows now: the formula, "error." or nothing (a frame of a height change).
    enum class Shown { nothing, formula, error };
    Shown shown() const { return _shown; }
    FormulaResult result() const { return {_formula, _width, _height, true}; }

    // Shows the dialog modally in the context's window; `done` gets the answer once it closes
    // (none for "取消" or a window gone first). Answers the popup, null without a window.
    static ui::PopupWindowWidget *open(QWidget *context, Settings settings,
                                       std::function<void(std::optional<FormulaResult>)> done);

Q_SIGNALS:
    // The preview was built again (after a keystroke, or after its height followed the formula).
    void previewBuilt();

private:
    void rebuildPreview();
    QColor ink() const;

    Settings _settings;
    std::optional<QString> _formula;
    double _width = 30;
    double _height = 30;
    double _previewHeight = kMinPreviewHeight;
    Shown _shown = Shown::nothing;
    quint64 _heightRequest = 0;
    QPlainTextEdit *_input;
    QScrollArea *_preview;
    class FormulaPreview *_canvas;
};

} // namespace zorv::editor
