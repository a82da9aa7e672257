#pragma once
// One picture of a note on the note cards of the note lists: the card is given the uuid of
// an asset of the current space and shows that asset's picture from the web or from the
// local disk.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {
struct ZorvAssetsFile;
}

namespace zorv {

class Subscription;

class ImageController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    using FileInfo = std::function<QCoro::Task<std::optional<editor::ZorvAssetsFile>>(QString uuid)>;

    // Without a file-info source the asset manager of the current space is asked. A picture
    // not shown for want of its file is looked up again when its contents arrive.
    explicit ImageController(QString uuid, FileInfo fileInfo = {}, QObject *parent = nullptr);
    ~ImageController() override;

    QString uuid;
    bool isNetwork = false;
    QString path; // the local path or web address
    bool initialized = false;
    int contentArrivals = 0; // times the asset's contents came after the card looked

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refresh();

    // A path printed as "Directory: '…'" becomes the path between the quotes.
    static std::optional<QString> normalizePath(const std::optional<QString> &path);

private:
    void onContentArrived(const QString &arrived);
    FileInfo _fileInfo;
    std::unique_ptr<zorv::Subscription> _arrivals;
};

// What an image card shows.
enum class ImageCardContent { network, file, empty, loading };

class ImageCard : public ui::MvcView {
    Q_OBJECT
public:
    explicit ImageCard(ImageController *controller, QWidget *parent = nullptr);
    ImageCardContent shown() const { return _shown; }
    // The picture once loaded; null before or when it could not be read.
    QImage picture() const;

protected:
    void build() override;

private:
    ImageCardContent _shown = ImageCardContent::loading;
    int _shownArrivals = 0;
    QWidget *_current = nullptr;
};

} // namespace zorv
