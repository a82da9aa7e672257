#pragma once
// The parts the space wizard and the server dialog share: the step indicator, a
// server card, the connection test box, the wizard text field and the import key
// and key help dialogs.
#include "features/settings/ui/space/create/connection_test_status.h"
#include "kit/settings/settings_controls.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;

// Dots joined by lines: done steps show a check, the current one its number.
class SpaceStepIndicator : public SettingsPainted {
    Q_OBJECT
public:
    SpaceStepIndicator(QStringList labels, int current, QWidget *parent = nullptr);
    int current() const { return _current; }
    const QStringList &labels() const { return _labels; }
    // The centre of a step's dot.
    QPointF dotCentre(int step) const;
    QSize sizeHint() const override { return QSize(320, 58); }
    QSize minimumSizeHint() const override { return QSize(160, 58); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList _labels;
    int _current;
};

// One server choice: icon tile, title, subtitle and, when selected, a check.
class SpaceServerCard : public SettingsPainted {
    Q_OBJECT
public:
    struct Choice {
        std::optional<QString> value;
        QString title;
        QString subtitle;
        QString icon;
    };
    // The five choices in display order.
    static const QList<Choice> &choices();

    SpaceServerCard(Choice choice, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const Choice &choice() const { return _choice; }
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override { return QSize(240, 72); }
    // Wide enough for the whole title beside the tile and the selection mark, high enough for
    // both lines, at the font size in use.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Choice _choice;
    bool _selected;
    std::function<void()> _onTap;
};

// The connection test box: status row with "测试连接", the message and, while testing, a progress bar.
struct SpaceConnectionTestBox {
    QWidget *box;
    DesktopButton *testButton; // none while testing
};
SpaceConnectionTestBox spaceConnectionTestBox(ConnectionTestStatus status, const std::optional<QString> &message,
                                              bool canTest, std::function<void()> onTest, double buttonHeight);

// The wizard's text field bound to a controller input; obscured fields show "•".
DesktopTextField *spaceWizardField(DesktopTextController *input, const QString &label, const QString &hint,
                                   const QString &icon, bool obscured = false, std::function<void()> onEdit = {});
// Shows a lasting field again with its decoration (after a rebuild took it out).
void spaceWizardShowField(DesktopTextField *field, const QString &label, const QString &hint, const QString &icon);

// A notice box of a colour with an icon and a text.
QWidget *spaceNotice(const QString &icon, const QString &text, SettingsColor color, SettingsColor textColor);

// "导入密钥": the trimmed text, or none when cancelled.
QCoro::Task<std::optional<QString>> showSpaceImportKeyDialog(QWidget *context);
// "密钥帮助", closed by "我知道了".
QCoro::Task<> showSpaceKeyHelpDialog(QWidget *context);

struct SpaceStatusColors {
    static QColor orange();
    static QColor darkOrange();
    static QColor green();
    static QColor darkGreen();
    static QColor red();
    static QColor darkRed();
};

} // namespace zorv
