#pragma once
// A small chooser of one picture: a link typed or pasted (with a preview of
// it), or an image file picked from a folder. It answers an ImageResult, or
// nothing when it was closed or no link was given.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;

// A link or a local file path.
struct ImageResult {
    QString path;
    static ImageResult file(const QString &path) { return ImageResult{path}; }
};

class ImageSelectController : public ui::MvcController {
    Q_OBJECT
public:
    // Without a text controller the chooser makes its own.
    explicit ImageSelectController(DesktopTextController *urlController = nullptr, QObject *parent = nullptr);

    DesktopTextController *urlController = nullptr;
    // The link field's text after its last change; none until the first change.
    std::optional<QString> imageUrl;

    void updateImageUrl();
    // The clipboard's plain text (the empty text without any) into the link field.
    QCoro::Task<> pasteImageUrl();
    // What "确定" answers: the link, none when there is none or it is blank.
    std::optional<ImageResult> confirmedResult() const;
};

// Shows one picture loaded from a link, fitted into its box; a failed load says so.
class ImageSelectPreview : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    explicit ImageSelectPreview(QWidget *parent = nullptr);
    void setSource(const QString &source);
    const QString &source() const { return _source; }
    State state() const { return _state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _source;
    QImage _image;
    State _state = State::loading;
    quint64 _request = 0;
};

class ImageSelectDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double contentWidth = 320;
    static constexpr double previewHeight = 200;

    // Takes the controller as its child.
    explicit ImageSelectDialog(ImageSelectController *controller, QWidget *parent = nullptr);
    ImageSelectController *selectController() const;

    // Shows the chooser: the picked file or the link, none when closed without one.
    static QCoro::Task<std::optional<ImageResult>> show(QWidget *context);

    // The platform's image picker: one image file's path, none when cancelled. Replaceable.
    using PickImage = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
    static PickImage pickImage;

    DesktopTextField *urlField() const { return _field; }
    DesktopButton *pasteButton() const { return _paste; }
    DesktopButton *closeButton() const { return _close; }
    DesktopButton *folderButton() const { return _folder; }
    DesktopButton *confirmButton() const { return _confirm; }
    // Null while no link was typed.
    ImageSelectPreview *preview() const { return _preview; }

    void confirm();
    QCoro::Task<> chooseFromFolder();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePasteButton();

    DesktopTextField *_field = nullptr;
    DesktopButton *_paste = nullptr;
    DesktopButton *_close = nullptr;
    DesktopButton *_folder = nullptr;
    DesktopButton *_confirm = nullptr;
    ImageSelectPreview *_preview = nullptr;
    QWidget *_previewSlot = nullptr;
};

} // namespace zorv
