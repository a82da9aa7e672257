#pragma once
// The block editor on a fixture note in block-editor JSON, a debug page of the screenshot mode:
// "/debug/block-editor" (and "/debug/block-editor/dark" or "/light" to show it in that
// brightness without storing it) with CJK headings and paragraphs, lists, a wide table, code,
// a picture and a divider, a selection over three blocks and the caret at its end. The scenes
// "menu" (the context menu with its table entries open), "link" (the link card over a hovered
// link), "drag" (a file dragged over the editor), "toolbar" (the format toolbar over a CJK
// selection), "font-palette" and "bg-palette" (a palette open), "more" (its menu open), "slash"
// (the slash menu filtered by "bt"), "formula" (the formula dialog), "tablebar" (the caret in
// the table under its toolbar) and "table" (that with the size picker open) take "-dark" or
// "-light" after them.
// The scenes "kinds" (every block kind: headings 1 to 6, lists numbered past 10, ticked to-dos,
// a quote band of three, code in two languages, a picture, inline formulas), "code" (its
// language chooser open), "image" (the picture's bar and menu) and "image-size" (the size
// dialog) show a note of every kind with a generated picture.
#include "kit/theme/debug_brightness.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class BlockEditorDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/block-editor");
    static inline const QString sceneRoute = QStringLiteral("/debug/block-editor/:scene");
    // Adds the routes (screenshot mode only).
    static void registerRoutes();
    // The fixture note, block-editor JSON.
    static QString fixtureJson();
    // The note of every block kind.
    static QString kindsFixtureJson();

    explicit BlockEditorDebugPage(const QString &scene = {}, QWidget *parent = nullptr);
    ~BlockEditorDebugPage() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Prints what the scene shows (caret, menu levels, link card, drag-over) for captures.
    void reportScene();

    struct Editor;
    std::unique_ptr<Editor> _editor;
    QString _scene;
    bool _started = false;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
