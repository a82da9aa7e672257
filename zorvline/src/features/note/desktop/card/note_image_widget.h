#pragma once
// A picture thumbnail of a note (the linked-note cards use it) that opens a
// full-window zoomable preview. Its source is a local path or text naming an
// asset by UUID; only files inside the current space's asset folders are shown,
// and an asset UUID is resolved to its file through the space's asset manager.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class NoteImageController : public ui::MvcController {
    Q_OBJECT
public:
    // Where an asset UUID's file is (tests give their own); by default the asset
    // manager of the current space.
    using AssetPath = std::function<QCoro::Task<std::optional<QString>>(QString uuid)>;

    explicit NoteImageController(QString path, QObject *parent = nullptr);

    QString path;
    bool isReady = false;
    // The confined file shown, and its picture once decoded.
    QString resolvedPath;
    QImage image;
    int finishedLoads = 0;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    QCoro::Task<> loadImage();

    static QStringList getImageUuid(const QString &text);
    // A folder printed as "Directory: '…'" becomes the path between the quotes.
    static QString normalizePath(const QString &text);
    static void setAssetPathForTests(AssetPath assetPath); // empty: the asset manager again

private:
    static QCoro::Task<> loadImageImpl(QPointer<NoteImageController> self);
};

class NoteImageWidget : public ui::MvcView {
    Q_OBJECT
public:
    NoteImageWidget(NoteImageController *controller, double width = 80, double height = 80,
                    Qt::AspectRatioMode fit = Qt::KeepAspectRatioByExpanding, QWidget *parent = nullptr);
    NoteImageController *imageController() const;
    bool showsImage() const { return _showsImage; }
    // The full-window preview of the picture.
    void showPreview();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Qt::AspectRatioMode _fit;
    bool _showsImage = false;
};

} // namespace zorv
