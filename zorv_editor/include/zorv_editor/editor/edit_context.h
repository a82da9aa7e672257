#pragma once
// What the editor view supplies to the editor core: the theme its blocks read, the
// device pixel ratio and a host for the requests that need widgets. Headless users
// (exports, conversions, tests) set a context without a host.
#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace zorv::editor {

// The least editor colours and text values the blocks read.
struct EditTheme {
    double baseFontSize = 16;
    QColor textColor = QColor(0xFF1F2329);
    QColor dividerColor = QColor(0xFFDEE0E3);
    QColor quoteBgColor = QColor(0xFFF5F6F7);
    QColor quoteBarColor = QColor(0xFFBBBFC4);
    QColor selectionColor = QColor(0x663370FF);
    QColor cursorColor = QColor(0xFF3370FF);
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");

    static EditTheme light();
    static EditTheme dark();
};

// A link the user entered: its text and target.
struct LinkInput {
    QString text;
    QString url;
};

// Requests of the editor core that need widgets; the widgets package implements it.
class EditHost {
public:
    virtual ~EditHost() = default;
    // Rebuild (repaint) the editor's content view.
    virtual void requestRebuild() = 0;
    // Give the editor's view the keyboard focus.
    virtual void requestFocus() = 0;
    // The "添加链接" dialog; `done` gets the entered link, or none when cancelled.
    virtual void askLink(const QString &initialText, std::function<void(std::optional<LinkInput>)> done) = 0;
    // The formula dialog; `done` gets the source, or none when cancelled.
    virtual void askFormula(std::function<void(std::optional<QString>)> done) = 0;
    // The insert-table dialog.
    virtual void showAddTableDialog() = 0;
};

struct ViewContext {
    qreal devicePixelRatio = 1;
    EditTheme theme = EditTheme::light();
    EditHost *host = nullptr;
};

} // namespace zorv::editor
