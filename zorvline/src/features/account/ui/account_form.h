#pragma once
// The form pieces of the account screens: the text a controller holds for a
// field (a new controller of the same screen takes it over), the field bound
// to it, a text area with a counter, the terms check box with its two links,
// a check box and a switch painted with the desktop colours.
#include "kit/desktop/desktop_text_field.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QPlainTextEdit;
class QScrollArea;

namespace zorv {

class DesktopText;

// The text of one field; `edited` once the user typed into it.
struct AccountText {
    QString text;
    bool edited = false;
};
using AccountTextRef = std::shared_ptr<AccountText>;
inline AccountTextRef makeAccountText(QString text = {}) { return std::make_shared<AccountText>(AccountText{std::move(text)}); }

// A validator: the field's error text, none when the value is good.
using AccountValidator = std::function<std::optional<QString>(const QString &value)>;

class AccountField : public DesktopTextField {
    Q_OBJECT
public:
    struct Settings {
        QString hint;
        QString icon; // a Lucide name before the text
        bool obscured = false;
        bool numeric = false;
        bool email = false;
        bool centred = false;
        int maxLength = 0; // 0: none
    };
    explicit AccountField(Settings settings, QWidget *parent = nullptr);

    // Shows the bound text and writes what the user types into it.
    void bind(AccountTextRef text);
    const AccountTextRef &bound() const { return _text; }
    // Shows the bound text when it changed meanwhile.
    void sync();

    // Runs the validator over the text and shows its answer; true when valid.
    void setValidator(AccountValidator validator) { _validator = std::move(validator); }
    bool validate();

private:
    void applyTheme();
    Settings _settings;
    AccountTextRef _text;
    AccountValidator _validator;
};

// Several lines with a maximum length and a counter "n/max" under it.
class AccountTextArea : public QWidget {
    Q_OBJECT
public:
    AccountTextArea(QString hint, int maxLength, int lines, QWidget *parent = nullptr);
    QPlainTextEdit *edit() const { return _edit; }
    void bind(AccountTextRef text);
    void sync();
    void setValidator(AccountValidator validator) { _validator = std::move(validator); }
    bool validate();
    QString errorText() const;
    DesktopText *counter() const { return _counter; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    void updateCounter();
    QPlainTextEdit *_edit;
    DesktopText *_counter;
    DesktopText *_error;
    int _maxLength;
    AccountTextRef _text;
    AccountValidator _validator;
    bool _syncing = false;
};

// A check box of 18 × 18 in the primary colour.
class AccountCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccountCheckBox(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A switch of 40 × 22 showing a boolean.
class AccountSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccountSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "我已阅读并同意《隐私条款》和《用户协议》" behind a check box, wrapped to the width; the two
// titles are links that open nothing (a console line says which was pressed).
class AccountTermsRow : public QWidget {
    Q_OBJECT
public:
    explicit AccountTermsRow(std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    AccountCheckBox *checkBox() const { return _check; }
    QLabel *text() const { return _text; }
    void setChecked(bool checked);

private:
    void applyTheme();
    AccountCheckBox *_check;
    QLabel *_text;
};

} // namespace zorv

class QVBoxLayout;

namespace zorv {

// A body text of the forms (size 13, wrapped), muted unless told otherwise.
DesktopText *accountNote(const QString &text, bool muted = true);
// "官方服务器 (" + the API server + ")" in a box with a server icon.
QWidget *accountServerInfoBox();
// The label, 8 px, the field, then a gap of 16 before what follows.
void addAccountField(QVBoxLayout *column, const QString &label, QWidget *field);
// The product logo sized to its banner (34 high), so that a centred header centres it.
QWidget *accountLogo();
// A transparent scroll view with thin bars, resizing its content, never scrolling sideways.
QScrollArea *accountScrollArea();
// After the content of a dialog changed height: the layouts from the widget up to the dialog's
// host measure again and the host sizes and centres the dialog anew (on the next turn).
void accountRefitDialog(QWidget *inside);
// The label of an input of the profile dialogs: the icon at 18 in the muted colour, 6 px, the text at
// 13 and weight 700.
QWidget *accountInputLabel(const QString &icon, const QString &text);
// A centred row of views.
QWidget *accountCentredRow(const QList<QWidget *> &items, int gap = 4);

} // namespace zorv

namespace zorv {

class DesktopButton;

// A secondary button (one share of the width) and a primary one (two shares), 12 apart. While
// busy the primary one shows an 18 × 18 white ring instead of its text and cannot be pressed;
// the secondary one too when `secondaryWaits`.
class AccountButtonRow : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString secondaryLabel;
        std::function<void()> onSecondary;
        QString primaryLabel;
        std::function<void()> onPrimary;
        bool secondaryWaits = true;
        bool dangerPrimary = false;
    };
    explicit AccountButtonRow(Settings settings, QWidget *parent = nullptr);
    // "取消", which closes the dialog holding `dialog`, and the primary button.
    static AccountButtonRow *forDialog(QWidget *dialog, const QString &primaryLabel, std::function<void()> onPrimary,
                                       bool cancelWaits = true);
    DesktopButton *secondary() const { return _secondary; }
    DesktopButton *primary() const { return _primary; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // As wide as it may be: in a dialog's action row it takes the whole row.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    Settings _settings;
    DesktopButton *_secondary;
    DesktopButton *_primary;
    bool _busy = false;
};

} // namespace zorv

namespace zorv {

// A box around a content: an inner margin, a fill and a border of its own (both optional).
class AccountCard : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        QMargins padding{12, 10, 12, 10};
        double radius = 8;
        std::function<QColor()> fill;   // none: transparent
        std::function<QColor()> border; // none: no border
    };
    explicit AccountCard(Settings settings, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Painted over the fill, under the content.
    virtual void paintOverlay(QPainter &painter, const QRectF &box) {}
    const Settings &cardSettings() const { return _settings; }

private:
    Settings _settings;
};

// A card that reacts to the pointer: the hover fill while hovered or focused, the pressed fill
// while pressed, and a tap callback (Return and Space too).
class AccountTapBox : public AccountCard {
    Q_OBJECT
public:
    AccountTapBox(Settings settings, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isHovered() const { return _hovered; }
    bool isPressed() const { return _pressed; }

protected:
    void paintOverlay(QPainter &painter, const QRectF &box) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void tap();
    std::function<void()> _onTap;
    bool _hovered = false;
    bool _pressed = false;
};

// A row of an icon, a gap of 12 and a label (dialog body style, weight 600), with a trailing view.
QWidget *accountIconRow(const QString &icon, const QString &label, std::function<QColor()> color = {},
                        QWidget *trailing = nullptr, double iconSize = 18);

} // namespace zorv

namespace zorv {

// A row of the profile screens: the label in a column of its own (muted), a gap of 16 and the
// value as selectable text; a hairline under the row. An empty value shows "-" in the faint
// colour when `dashWhenEmpty`.
class AccountInfoRow : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString label;
        int labelWidth = 80;
        double labelSize = 13;
        int labelWeight = 600;
        double valueSize = 15;
        bool dashWhenEmpty = false;
        double lineAlpha = 0.08;
    };
    explicit AccountInfoRow(Settings settings, QWidget *parent = nullptr);
    void setValue(const QString &value);
    // What the row shows ("-" for an empty value when dashed).
    QString shownValue() const;
    QLabel *valueLabel() const { return _value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    Settings _settings;
    DesktopText *_label;
    QLabel *_value;
    bool _empty = true;
};

} // namespace zorv
