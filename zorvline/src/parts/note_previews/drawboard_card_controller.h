#pragma once
// The controller of a drawboard note's card preview: which stored text is a
// renderable board, the plain-text summary, and the read-only canvas preview,
// made lazily after the card is first shown and released again. The owner keeps
// one per card while the card shows the same note, and makes a new one once it
// released this one.
#include "parts/note_previews/drawboard_preview_document.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/moment.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace zorv {

class ZorvLineDrawboardPreviewController;

class DrawboardCardController : public ui::MvcController {
    Q_OBJECT
public:
    DrawboardCardController(std::optional<QString> noteContent, std::optional<QString> noteUuid,
                            std::optional<QString> previewContent, std::optional<QString> spaceId,
                            std::optional<QString> textContent, QString title, std::optional<Moment> updateTime,
                            QObject *parent = nullptr);
    ~DrawboardCardController() override;

    void updateContent(std::optional<QString> noteContent, std::optional<QString> noteUuid,
                       std::optional<QString> previewContent, std::optional<QString> spaceId,
                       std::optional<QString> textContent, QString title, std::optional<Moment> updateTime,
                       bool allowLargeContentPreview = false);

    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    // The card view calls it at every build.
    void attachView(ui::MvcView *view = nullptr);
    void schedulePreviewLoad();
    // The phone cards ask for the preview themselves: true once nothing further can load.
    bool loadCanvasPreview();
    bool canLoadCanvasPreview() const;
    size_t previewKey() const;
    void releasePreviewResources();

    // Static resolvers, through the shared parse cache.
    static bool hasSafePreviewFallbackFor(const drawboard_preview::Inputs &inputs);
    static QString resolveCachedPreviewContent(const drawboard_preview::Inputs &inputs);
    static QString resolveCachedPlainText(const drawboard_preview::Inputs &inputs);

    const std::shared_ptr<ZorvLineDrawboardPreviewController> &previewController() const { return _previewController; }
    bool isReleased() const { return _isReleased; }
    bool viewAttached() const { return _viewAttached; }
    bool previewLoadAttempted() const { return _previewLoadAttempted; }
    bool previewLoadScheduled() const { return _previewLoadScheduled; }
    int previewGeneration() const { return _previewGeneration; }
    bool allowLargeContentPreview() const { return _allowLargeContentPreview; }

    const QString &title() const { return _title; }
    const QString &canvasPreviewContent() const { return _canvasPreviewContent; }
    const QString &plainText() const { return _plainText; }
    bool previewUnavailable() const { return _previewUnavailable; }
    bool hasSafePreviewFallback() const { return _hasSafePreviewFallback; }
    const std::optional<QString> &noteUuid() const { return _noteUuid; }

    // How many canvas previews were made in this process (for tests and benchmarks).
    static int previewControllersMade();

private:
    drawboard_preview::Inputs inputs() const;
    void store(std::optional<QString> noteContent, std::optional<QString> noteUuid, std::optional<QString> previewContent,
               std::optional<QString> spaceId, std::optional<QString> textContent, QString title,
               std::optional<Moment> updateTime);
    void applyDerived(const drawboard_preview::DerivedState &state);
    std::shared_ptr<ZorvLineDrawboardPreviewController> ensurePreviewController();
    void disposePreviewController();
    void rebuildUnlessReleased();

    std::optional<QString> _noteContent;
    std::optional<QString> _noteUuid;
    QString _title;
    std::optional<QString> _previewContent;
    std::optional<QString> _textContent;
    std::optional<Moment> _updateTime;
    std::optional<QString> _spaceId;
    bool _allowLargeContentPreview = false;
    std::shared_ptr<ZorvLineDrawboardPreviewController> _previewController;
    QString _canvasPreviewContent;
    QString _plainText;
    bool _previewUnavailable = false;
    bool _hasSafePreviewFallback = false;
    bool _previewLoadAttempted = false;
    bool _previewLoadScheduled = false;
    bool _viewAttached = false;
    bool _isReleased = false;
    int _previewGeneration = 0;
    QPointer<ui::MvcView> _attachedView;
};

} // namespace zorv
