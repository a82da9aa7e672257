#pragma once
// One note in the note sidebar's list: title, a preview by note kind, picture
// thumbnails, the first video, tags and date; the search keyword highlighted in
// search mode; a tag button and a "更多" button shown while the pointer is over
// it; the card menu by right click or "更多".
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextLayoutPool;
class NoteCardController;
class NoteCardMenu;

class NoteCard : public ui::MvcView {
    Q_OBJECT
public:
    NoteCard(NoteCardController *controller, std::optional<QString> searchText, std::function<void()> onTap,
             bool isSelected, QWidget *parent = nullptr);
    ~NoteCard() override;

    NoteCardController *cardController() const;
    // The list rebuilt: new inputs for the same note. A selection changes only the frame; a new
    // keyword only the search face's snippet. The face of the whole list is set aside while a
    // search shows and comes back when it is cleared, unless the card was built again meanwhile.
    void setInputs(std::optional<QString> searchText, bool isSelected, std::function<void()> onTap);
    bool isSearchMode() const { return _searchText && !_searchText->isEmpty(); }
    // The layouts the texts of a list's cards share (a preview, a date or a kind that another
    // card shows at the same width is not laid out again); set before the card is mounted.
    void setTextLayouts(std::shared_ptr<DesktopTextLayoutPool> layouts) { _textLayouts = std::move(layouts); }
    // Shows a face made since the card showed and lays the card out now: its layout would show
    // the face a turn later, and until then the list gives the card the height of no face.
    void placeFace();
    // Shows, or holds aside, the face of the whole list as last built.
    bool holdsBrowseFace() const { return !isSearchMode() || _browseFace.face; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Its height at the width it has: a widget's default, the height at the width of the face's
    // lines unwrapped, would lay the face out at a width the list never gives it.
    QSize sizeHint() const override;
    bool isSelected() const { return _isSelected; }
    bool isHovering() const { return _isHovering; }
    // The opacity of the tag and "更多" buttons now (0 to 1).
    double buttonsOpacity() const { return _buttonsOpacity; }

    DesktopButton *moreButton() const { return _more; }
    DesktopButton *tagButton() const { return _tag; }
    NoteCardMenu *menu() const { return _menu; }
    // What the face shows, for tests and captures.
    QString titleText() const;
    QWidget *previewWidget() const { return _preview; }
    QWidget *highlightWidget() const { return _highlight; }
    QWidget *imageRow() const { return _images; }
    QWidget *videoPreview() const { return _video; }
    QStringList chipTexts() const;
    QString footerDateText() const;
    QString footerTypeText() const;

    // Opens the menu from "更多" (closes it when open).
    void toggleMenuFromButton();
    void openMenuAt(QPoint position);
    void openTagPopup();

    // The face's measures.
    static constexpr double previewHeight = 120;
    static constexpr double searchPreviewHeight = 180;
    static constexpr double thumbnailSize = 88;
    static constexpr double chipSpacing = 6;
    static constexpr double chipRunSpacing = 4;
    // The height of a video preview at an available width and aspect ratio: 112 to 168.
    static double videoHeight(double availableWidth, std::optional<double> aspectRatio);
    // "#" and the tag, with no second "#".
    static QString chipText(const QString &tag);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A face and the parts of it that the card reaches.
    struct FaceParts {
        QPointer<QWidget> face;
        DesktopButton *more = nullptr;
        DesktopButton *tag = nullptr;
        QPointer<QWidget> title, preview, highlight, images, video, chips, footerDate, footerType;
    };
    void setHovering(bool hovering);
    void applyButtonsOpacity(double opacity);
    void makeFace();
    // Gives the keyboard to the card when it is in the face; the name of the control that had it.
    QString holdKeyboardFromFace();
    FaceParts takeFace();
    void showFace(FaceParts parts);
    void dropBrowseFace();

    std::optional<QString> _searchText;
    std::function<void()> _onTap;
    bool _isSelected;
    bool _isHovering = false;
    bool _pressed = false;
    bool _builtDark = false;
    double _buttonsOpacity = 0;
    QVBoxLayout *_column = nullptr;
    QWidget *_face = nullptr;
    DesktopButton *_more = nullptr; // on the current face
    DesktopButton *_tag = nullptr;
    QPointer<QWidget> _title;
    QPointer<QWidget> _preview;
    QPointer<QWidget> _highlight;
    QPointer<QWidget> _images;
    QPointer<QWidget> _video;
    QPointer<QWidget> _chips;
    QPointer<QWidget> _footerDate;
    QPointer<QWidget> _footerType;
    FaceParts _browseFace; // set aside while a search face shows
    std::shared_ptr<DesktopTextLayoutPool> _textLayouts;
    QVariantAnimation *_fade;
    NoteCardMenu *_menu;
};

} // namespace zorv
