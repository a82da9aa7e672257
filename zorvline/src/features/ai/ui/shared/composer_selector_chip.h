#pragma once
// The trigger chip of the composer's selectors: a leading icon, a text cut with an ellipsis and
// a trailing icon, compact (no frame until hovered) or bordered; an error look for a warning.
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class ComposerSelectorChip : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon;
        QString text;
        QString trailingIcon;
        int height = 26;
        bool bordered = false;
        bool error = false;
        int maxTextWidth = 180;
        std::function<void()> onTap;
    };
    explicit ComposerSelectorChip(Settings settings, QWidget *parent = nullptr);
    const Settings &settings() const { return _settings; }
    // The text as painted (cut to the width).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont textFont() const;
    Settings _settings;
    bool _hovered = false;
};

} // namespace zorv
