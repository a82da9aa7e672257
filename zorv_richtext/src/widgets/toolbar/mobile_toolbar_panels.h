#pragma once
// The contents of the phone toolbar's two panels: titled sections of wrapped button rows built
// from the toolbar controller's state (block styles, lists, indent, alignment, text colour,
// background colour and paragraph rows in the format panel; the insert row and custom items
// in the insert panel).
#include "widgets/toolbar/toolbar_controls.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/widgets/default_mobile_toolbar.h"

#include <QLayout>

#include <functional>
#include <vector>

namespace zorv::richtext {

// Lays its items out left to right, wrapping to further lines, 4 apart both ways.
class MobileFlowLayout final : public QLayout {
public:
    explicit MobileFlowLayout(QWidget *parent = nullptr, int spacing = 4);
    ~MobileFlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    std::vector<QLayoutItem *> _items;
    int _gap;
};

// A 40-high text chip of the block style row.
class MobileBlockStyleChip final : public QAbstractButton {
public:
    MobileBlockStyleChip(const QString &label, bool selected, const EditorTheme &theme, QWidget *parent = nullptr);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
    EditorTheme _theme;
};

// A full-width text button with a leading icon or colour preview and an optional check.
class MobileTextColorActionButton final : public QAbstractButton {
public:
    MobileTextColorActionButton(const QString &label, std::optional<QString> icon, std::optional<QColor> preview,
                                std::optional<QColor> iconTint, bool active, bool trailingCheck,
                                const EditorTheme &theme, QWidget *parent = nullptr);
    void setContent(const QString &label, std::optional<QString> icon, std::optional<QColor> preview,
                    std::optional<QColor> iconTint, bool active, bool trailingCheck);
    QString label() const { return text(); }
    bool isActive() const { return _active; }
    bool hasPreview() const { return _preview.has_value(); }
    bool hasTrailingCheck() const { return _check; }
    std::optional<QColor> iconTint() const { return _tint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> _icon;
    std::optional<QColor> _preview;
    std::optional<QColor> _tint;
    bool _active;
    bool _check;
    EditorTheme _theme;
};

// One swatch of the text palette (a 22 × 22 rounded square) or of the background row (a
// 22 × 22 circle in a 40 × 40 button).
class MobileColorSwatchButton final : public QAbstractButton {
public:
    enum class Shape { square, circle };
    MobileColorSwatchButton(qint64 value, const QString &tooltip, bool selected, Shape shape,
                            const EditorTheme &theme, QWidget *parent = nullptr);
    qint64 value() const { return _value; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QColor borderColor() const;
    double borderWidth() const { return _selected ? 2 : 1; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 _value;
    bool _selected;
    Shape _shape;
    EditorTheme _theme;
};

// The twelve text colour presets in floor((W + 4) / 44) columns, clamped to 4 to 6.
class MobileTextColorPalette final : public QWidget {
public:
    explicit MobileTextColorPalette(QWidget *parent = nullptr);
    void addSwatch(MobileColorSwatchButton *swatch);
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<MobileColorSwatchButton *> swatches() const { return _swatches; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<MobileColorSwatchButton *> _swatches;
};

struct MobilePanelContext {
    ZorvRichTextController *controller = nullptr;
    ToolbarController *toolbarController = nullptr;
    ToolbarState state;
    EditorTheme theme;
    ZorvDefaultMobileToolbarActions actions;
    std::vector<ZorvToolbarItem> items;
    std::function<ZorvDefaultDesktopToolbarActionContext(QWidget *)> actionContext;
    std::function<void(QWidget *, const ToolbarState &)> showLinkDialog;
};

struct MobilePanel {
    // The content column (sections in order); its buttons carry their keys.
    QWidget *widget = nullptr;
    // Brings every control up to date with a new state, in place.
    std::function<void(const ToolbarState &)> sync;
};
MobilePanel buildMobileFormatPanel(const MobilePanelContext &context);
MobilePanel buildMobileInsertPanel(const MobilePanelContext &context);

} // namespace zorv::richtext
