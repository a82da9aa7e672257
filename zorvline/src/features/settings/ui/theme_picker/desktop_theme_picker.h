#pragma once
// Desktop colour presets as cards: the compact card of the appearance page and the
// picker dialog with a full card per preset (title, description, the light and dark
// swatch strips and a miniature window in the palette of the current brightness).
#include "kit/theme/theme_presets.h"
#include "kit/settings/settings_controls.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace zorv {

class DesktopThemePreviewCard : public SettingsPainted {
    Q_OBJECT
public:
    DesktopThemePreviewCard(DesktopThemePreset preset, bool selected, std::function<void()> onTap, bool compact,
                            QWidget *parent = nullptr);
    const DesktopThemePreset &preset() const { return _preset; }
    bool isSelected() const { return _selected; }
    bool isCompact() const { return _compact; }
    // The palette shown: the preset's dark palette in the dark theme, else its light one.
    const DesktopThemePalette &shownPalette() const;
    // The five signature colours of a palette: background, soft surface, primary, blue, amber.
    static QList<QColor> signatureColors(const DesktopThemePalette &palette);
    QColor frameColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintCompact(QPainter &p, const QRectF &inner);
    void paintFull(QPainter &p, const QRectF &inner);
    DesktopThemePreset _preset;
    bool _selected;
    std::function<void()> _onTap;
    bool _compact;
};

class DesktopThemePicker : public SettingsPainted {
    Q_OBJECT
public:
    DesktopThemePicker(QString currentId, std::function<void(const QString &)> onSelected, QWidget *parent = nullptr);
    QList<DesktopThemePreviewCard *> cards() const { return _cards; }
    // 3 from an available width of 560, else 2.
    int columns() const;
    static int columnsFor(double availableWidth) { return availableWidth >= 560 ? 3 : 2; }
    QWidget *closeButton() const { return _close; }

    QSize sizeHint() const override { return QSize(760, 620); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _current;
    QList<DesktopThemePreviewCard *> _cards;
    QWidget *_grid = nullptr;
    QWidget *_close = nullptr;
};

} // namespace zorv
