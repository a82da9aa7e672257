#pragma once
// The rich-text editor's panels on fixtures, a debug page of the screenshot mode
// ("/debug/richtext-panels", with "/dark" or "/light" to show it in that brightness). Desktop:
// the outline beside an editor of forty CJK and long headings (one branch folded, the active
// row marked), the search bar with its matches, a link's hover card, the link dialog, the
// slash menu with its items and with nothing found, and the two touch text toolbars. Phone
// ("/debug/richtext-panels/mobile", also with a brightness): the window takes a phone's
// size, and the page shows the single-row search bar, the slash menu's touch tiles, the
// touch toolbars over a selection and at a caret, a link's touch menu and the link sheet.
#include <QColor>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zorv::richtext {
struct EditorTheme;
}

namespace zorv {

class DebugBrightness;

class RichTextPanelsGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/richtext-panels");
    static inline const QString brightnessRoute = QStringLiteral("/debug/richtext-panels/:brightness");
    static inline const QString mobileRoute = QStringLiteral("/debug/richtext-panels/mobile");
    static inline const QString mobileBrightnessRoute = QStringLiteral("/debug/richtext-panels/mobile/:brightness");
    // The size the window takes while the phone page shows.
    static constexpr QSize phoneWindowSize{412, 892};
    // Adds the four routes and their pages (screenshot mode only).
    static void registerRoutes();

    explicit RichTextPanelsGallery(const QString &brightness = {}, bool mobile = false, QWidget *parent = nullptr);
    ~RichTextPanelsGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Parts;
    void buildDesktop(const richtext::EditorTheme &theme);
    void buildMobile(const richtext::EditorTheme &theme);
    void addToolbars(QVBoxLayout *column, const richtext::EditorTheme &theme, bool editable);
    void showDesktopExtras();
    void showMobileExtras();
    QLabel *caption(const QString &text) const;
    std::unique_ptr<Parts> _parts;
    bool _mobile = false;
    std::unique_ptr<DebugBrightness> _brightness;
    QPointer<QWidget> _resizedWindow;
    QSize _savedWindowSize;
    QColor _captionColor;
};

} // namespace zorv
