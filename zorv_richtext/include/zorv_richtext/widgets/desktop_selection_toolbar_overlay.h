#pragma once
// The floating formatting card next to a text selection (the "selectionFloating" toolbar
// mode): it decides whether the card shows and where, above the selection or below it, inside
// the editor's container; the content is whatever the toolbar builder makes. Placement is
// arithmetic on the two caret rectangles and the card's measured size; missing geometry hides
// the card and tries again a frame later.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zorv::richtext {

class BlockGeometryRegistry;
class ZorvRichTextController;
struct DocumentSelection;

inline const QString kDesktopSelectionToolbarKey = QStringLiteral("zorv-richtext-desktop-selection-toolbar");

class ZorvDesktopSelectionToolbarOverlay final : public QObject {
public:
    struct Configuration {
        BlockGeometryRegistry *geometryRegistry = nullptr;
        ZorvRichTextController *controller = nullptr;
        // The container whose box is the card's coordinate space (the editor's viewport).
        QWidget *container = nullptr;
        std::function<QWidget *()> toolbarBuilder;
        double maxWidth = 720;
        double edgeMargin = 8;
        double selectionGap = 8;
        EditorTheme theme = EditorTheme::light();
    };

    // The card's place in the container: left, top and width (its height is its content's).
    struct Placement {
        double left = 0;
        double top = 0;
        double width = 0;
        friend bool operator==(const Placement &, const Placement &) = default;
    };

    explicit ZorvDesktopSelectionToolbarOverlay(Configuration configuration, QObject *parent = nullptr);
    ~ZorvDesktopSelectionToolbarOverlay() override;

    const Configuration &configuration() const;
    // Moves the controller listener when the controller changes; the measured size stays.
    void setConfiguration(Configuration configuration);

    // A collapsed selection, or one that starts or ends outside block or code text, has no card.
    static bool supportsSelection(const DocumentSelection &selection);
    // Where the card goes for a container of the given size, the start caret's top-left S and
    // the end caret's bottom-right E (container coordinates); none when it does not fit.
    static std::optional<Placement> place(QSizeF container, QPointF start, QPointF end,
                                          std::optional<double> measuredHeight, double maxWidth, double edgeMargin,
                                          double selectionGap);

    // Whether a newly measured card size differs from the one placed with (by 0.5 or more in
    // width or height); smaller differences are rounding and cause no new placement.
    static bool measurementChanged(const std::optional<QSizeF> &before, QSizeF now);

    // Places the card again (a selection or document change, a scroll step).
    void handleChanged();

    // ---- inspection ----
    // The shown card (the pointer region around the toolbar), none while hidden.
    QWidget *card() const;
    QWidget *toolbar() const;
    // The card's rectangle in container coordinates while shown.
    std::optional<QRectF> cardRect() const;
    std::optional<QSizeF> measuredToolbarSize() const;
    int rebuildCount() const;
    int geometryRetryCount() const;
    int measureCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace zorv::richtext
