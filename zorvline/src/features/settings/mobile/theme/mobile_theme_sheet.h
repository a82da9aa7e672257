#pragma once
// The colour-scheme sheet "配色主题": light, dark or following the system, one of the phone
// colour schemes or a custom palette of six colours, and one of four interface sizes. Every
// change goes at once to the theme service and the configuration store; the sheet keeps
// nothing itself.
#include "kit/theme/theme_presets.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace zorv {

class MobileAlertCard;

struct MobileThemeSizeOption {
    QString label, description;
    double size;
    static const QList<MobileThemeSizeOption> &all();
    // The option closest to a size; a tie keeps the smaller one.
    static const MobileThemeSizeOption &nearest(double size);
};

// The summary line of the user page: the scheme's name, " · ", then the light mode.
QString mobileThemeSummary();

// Shows the sheet over the page of `context`; completes when it has closed. `onChanged` runs
// after each change has been stored.
QCoro::Task<> showMobileThemeSheet(QWidget *context, std::function<void()> onChanged = {});

// The colour dialog of one custom field: a colour circle and the "HEX" field.
struct MobileThemeColorDialog {
    static inline const QString refusal = QStringLiteral("请输入 #RRGGBB 格式的颜色");
    // The opaque colour of a trimmed "#RRGGBB" text; none otherwise.
    static std::optional<ArgbColor> parse(const QString &text);
    static MobileAlertCard *build(const QString &title, const ArgbColor &current);
    static QCoro::Task<std::optional<ArgbColor>> show(QWidget *context, QString title, ArgbColor current);
};

class MobileThemeSheet : public QWidget {
    Q_OBJECT
public:
    explicit MobileThemeSheet(std::function<void()> onChanged, QWidget *parent = nullptr);
    static constexpr double heightShare = 0.76;

    QString themeMode = QStringLiteral("auto");
    QString themeScheme = QStringLiteral("classic");
    double fontSize = 16;
    CustomPalette customPalette;

    void _loadState();
    QCoro::Task<> _updateThemeMode(QString mode);
    QCoro::Task<> _updateThemeScheme(QString id);
    QCoro::Task<> _updateFontSize(double size);
    QCoro::Task<> _showCustomColorDialog(QString fieldKey, ArgbColor current);
    QCoro::Task<> _updateCustomPaletteColor(QString fieldKey, ArgbColor color);
    QCoro::Task<> _resetCustomPalette();
    const MobileThemeSizeOption &_currentThemeSizeOption() const { return MobileThemeSizeOption::nearest(fontSize); }

    // The parts shown (rebuilt after each change), for tests and captures.
    QWidget *handle() const { return _handle; }
    QWidget *header() const { return _header; }
    QWidget *closeButton() const { return _close; }
    QScrollArea *scrollArea() const { return _scroll; }
    QList<QWidget *> modeChips() const { return _chips; }
    QList<QWidget *> schemeOptions() const { return _schemes; }
    QList<QWidget *> sizeOptions() const { return _sizes; }
    QWidget *customPanel() const { return _customPanel; }
    QList<QWidget *> customFields() const { return _customFields; }
    QWidget *resetButton() const { return _reset; }
    QSize sizeHint() const override;
    // Builds the list again from the state fields above.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();
    std::function<void()> _onChanged;
    QWidget *_handle = nullptr;
    QWidget *_header = nullptr;
    QWidget *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    QList<QWidget *> _chips, _schemes, _sizes, _customFields;
    QWidget *_customPanel = nullptr;
    QWidget *_reset = nullptr;
    bool _rebuildQueued = false;
};

} // namespace zorv
