#pragma once
// The two ready-made dialogs of the phone layout: the deletion question and
// the one-field text input. Both open modally on the window's popup layer.
#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;

// The card of an alert dialog: title, content and a row of actions, radius 8.
class MobileAlertCard : public QWidget {
    Q_OBJECT
public:
    // With `titleIcon` (a Lucide name) the title follows that icon in `titleIconColor`.
    MobileAlertCard(const QString &title, QWidget *content, const QList<QWidget *> &actions, QWidget *parent = nullptr,
                    const QString &titleIcon = {}, const QColor &titleIconColor = {});
    static constexpr double minWidth = 280;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class MobileDialog {
public:
    // What the validator says: a message when the text is refused, none when it is fine.
    using Validator = std::function<std::optional<QString>(const QString &)>;

    // "确认删除" with the message: true for "删除", false for "取消", none when dismissed.
    static QCoro::Task<std::optional<bool>> showDeleteConfirm(QWidget *context, QString message);
    // A question with "取消" and a danger button `confirm`: true for it, false for "取消", none when
    // dismissed. `warning` puts the orange warning icon before the title (a step that may lose data).
    static QCoro::Task<std::optional<bool>> showConfirm(QWidget *context, QString title, QString message, QString confirm,
                                                        bool warning = false);
    // The field's text trimmed at both ends when "确定" or Enter is pressed and the validator
    // takes it; none for "取消" or a dismissal. A refused text keeps the dialog open with the
    // validator's message under the field.
    static QCoro::Task<std::optional<QString>> showTextInput(QWidget *context, QString hint, QString title,
                                                             Validator validator,
                                                             std::optional<QString> initialValue = std::nullopt);

    // Shows a card as a modal dialog; the value it was closed with (invalid when dismissed).
    static QCoro::Task<QVariant> showCard(QWidget *context, MobileAlertCard *card);

    // The cards, for screens that frame them themselves (and for tests).
    static MobileAlertCard *buildDeleteConfirm(const QString &message);
    static MobileAlertCard *buildConfirm(const QString &title, const QString &message, const QString &confirm,
                                         bool warning = false);
    static constexpr QRgb warningColor = 0xFFFF9800;
    static MobileAlertCard *buildTextInput(const QString &hint, const QString &title, Validator validator,
                                           const std::optional<QString> &initialValue);
};

} // namespace zorv
