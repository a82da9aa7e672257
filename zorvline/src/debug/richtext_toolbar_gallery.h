#pragma once
// The rich-text editor's formatting toolbars, debug pages of the screenshot mode.
// "/debug/richtext-editor/toolbar/<what>" shows the fixed desktop toolbar over an editor with
// one of its menus open ("color", "block", "alignment", "insert"), the custom colour dialog
// ("color-dialog") or, with "floating", the editor in the selection-floating mode with its card
// over a selection; "<what>-dark" shows it dark. "/debug/richtext-editor/mobile" (and
// "/debug/richtext-editor/mobile/dark") shows three phone frames: the toolbar over an injected
// keyboard, the format panel and the insert panel in the keyboard's place.
#include "kit/theme/debug_brightness.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class RichTextToolbarGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString toolbarRoute = QStringLiteral("/debug/richtext-editor/toolbar/:variant");
    static inline const QString mobileRoute = QStringLiteral("/debug/richtext-editor/mobile");
    static inline const QString mobileBrightnessRoute = QStringLiteral("/debug/richtext-editor/mobile/:brightness");
    // Adds the routes and their pages (screenshot mode only); before the editor gallery's own,
    // whose brightness route would take "/debug/richtext-editor/mobile" otherwise.
    static void registerRoutes();

    enum class Kind { desktop, mobile };
    RichTextToolbarGallery(Kind kind, const QString &variant, QWidget *parent = nullptr);
    ~RichTextToolbarGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Pages;
    void buildDesktop(const QString &what);
    void buildMobile();
    std::unique_ptr<Pages> _pages;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
