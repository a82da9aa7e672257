#pragma once
// The phone's text editor of the drawboard: one full-window dialog that edits a text together
// with its colour, font family, size and weight; reading that configuration from an element,
// applying it to an element, and the whole edit of an element's text on a board.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/element_values.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;

namespace zorv {

class ZorvDrawContentController;

struct MobileDrawboardTextConfig {
    QString text; // as typed, never trimmed
    // Unset: the text has no colour of its own and is drawn in the board's ink.
    draw::StyleColor color;
    double fontSize = 16;
    int fontWeight = 400;
    std::optional<QString> fontFamily; // none: the system font

    bool operator==(const MobileDrawboardTextConfig &) const = default;
};

// The drawboard's 19 preset colours.
const QList<draw::Argb> &drawboardPresetColors();

// A text element or one of the six labelled kinds (rect, polyline, line, ellipse, shape, arrow).
bool mobileDrawboardElementHasText(const draw::ElementPtr &element);
// The element's text and style; colour, size and weight default to the fallback, 16 and 400.
MobileDrawboardTextConfig mobileDrawboardTextConfigOf(const draw::ElementPtr &element, draw::StyleColor fallbackColor);
// A copy with the text and a style of exactly colour (an unset one left unset), size, weight,
// family and line height 1.2;
// a label blank after trimming is removed. A kind without text comes back unchanged.
draw::ElementPtr applyMobileDrawboardTextConfig(const draw::ElementPtr &element, const MobileDrawboardTextConfig &config);

class MobileDrawboardTextEditorDialog : public QWidget {
    Q_OBJECT
public:
    static inline const QString systemFontKey = QStringLiteral("__system_font__");
    static constexpr double kMinFontSize = 8;
    static constexpr double kMaxFontSize = 72;
    struct FontChoice {
        QString value;
        QString label;
    };

    MobileDrawboardTextEditorDialog(QString title, MobileDrawboardTextConfig initialConfig, QStringList fontFamilies,
                                    bool allowEmpty = false, QWidget *parent = nullptr);

    QList<FontChoice> fontChoices() const;
    bool canSubmit() const;
    // Emits submitted with the configuration when it can.
    void submit();
    void setColor(draw::StyleColor color);

    draw::StyleColor color() const { return _color; }
    double fontSize() const { return _fontSize; }
    int fontWeight() const { return _fontWeight; }
    const QString &fontFamilyKey() const { return _fontFamilyKey; }
    // "常规", "中等" or "粗体": the segment shown as selected.
    QString selectedWeightLabel() const;
    // Colour items whose check mark shows.
    QList<draw::Argb> checkedColors() const;

    QPlainTextEdit *textField() const { return _text; }
    QAbstractButton *doneButton() const { return _done; }
    QAbstractButton *closeButton() const { return _close; }
    QComboBox *fontField() const { return _font; }
    QSlider *sizeSlider() const { return _size; }
    QLabel *sizeLabel() const { return _sizeLabel; }
    QList<QAbstractButton *> weightSegments() const;
    QAbstractButton *customColorButton() const { return _custom; }

Q_SIGNALS:
    void submitted(const MobileDrawboardTextConfig &config);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void pickCustomColor();

    QString _title;
    MobileDrawboardTextConfig _initial;
    QStringList _fontFamilies;
    bool _allowEmpty;
    draw::StyleColor _color;
    double _fontSize;
    int _fontWeight;
    QString _fontFamilyKey;

    QPlainTextEdit *_text = nullptr;
    QAbstractButton *_done = nullptr;
    QAbstractButton *_close = nullptr;
    QAbstractButton *_custom = nullptr;
    QComboBox *_font = nullptr;
    QSlider *_size = nullptr;
    QLabel *_sizeLabel = nullptr;
    QButtonGroup *_weights = nullptr;
    QList<QWidget *> _colorItems;
    QLabel *_titleLabel = nullptr;
    QWidget *_line = nullptr;
    QString _styleKey;
    QWidget *_body = nullptr;
};

// Shows the dialog over the context's window; the configuration of "完成", none when closed.
QCoro::Task<std::optional<MobileDrawboardTextConfig>>
showMobileDrawboardTextEditorDialog(QWidget *context, QStringList fontFamilies, MobileDrawboardTextConfig initialConfig,
                                    QString title, bool allowEmpty = false);

// Edits the element's text in the dialog and writes it to the board's current version of the
// element as one step; true when the element changed.
QCoro::Task<bool> editMobileDrawboardElementText(QWidget *context, ZorvDrawContentController *controller,
                                                 draw::ElementPtr element);

} // namespace zorv
