#pragma once
// What the editor view supplies to the editor core: the theme its blocks read, the
// device pixel ratio and a host for the requests that need widgets. Headless users
// (exports, conversions, tests) set a context without a host.
#include "zorv_editor/editor/edit_theme.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {

// A link the user entered: its text and target.
struct LinkInput {
    QString text;
    QString url;
};

// The link dialogs: "添加链接" (text prefilled, target empty) and "编辑链接" (both prefilled,
// each field's hint its starting value).
struct LinkDialog {
    QString title;
    LinkInput initial;
    // The target field takes the keyboard focus (else the text field does).
    bool focusUrl = false;
    // The fields' hints are their starting values.
    bool hintsFromValues = false;
};

// The texts of the insert-table dialog's two fields when it was confirmed.
struct TableSizeInput {
    QString columns;
    QString rows;
};

// A modal progress dialog shown while a paste or a drop runs; it closes when released.
class EditProgress {
public:
    virtual ~EditProgress() = default;
};

// Requests of the editor core that need widgets; the widgets package implements it.
class EditHost {
public:
    virtual ~EditHost() = default;
    // Rebuild (repaint) the editor's content view.
    virtual void requestRebuild() = 0;
    // Give the editor's view the keyboard focus.
    virtual void requestFocus() = 0;
    // A link dialog; `done` gets the entered link, or none when cancelled.
    virtual void askLink(const LinkDialog &dialog, std::function<void(std::optional<LinkInput>)> done) = 0;
    // The formula dialog; `done` gets the source, or none when cancelled.
    virtual void askFormula(std::function<void(std::optional<QString>)> done) = 0;
    // The formula dialog over an inline formula ("输入公式", starting from its source); `done`
    // gets the confirmed source, or none when cancelled. A host without dialogs answers none.
    virtual void editFormula(const QString &source, std::function<void(std::optional<QString>)> done) {
        if (done)
            done(std::nullopt);
    }
    // The insert-table dialog; `done` gets the fields' texts when it was confirmed.
    virtual void askTableSize(std::function<void(std::optional<TableSizeInput>)> done) = 0;
    // Opens the modal progress dialog.
    virtual std::unique_ptr<EditProgress> showProgress() = 0;
    // Asks whether to open a link of a scheme other than http, https and mailto.
    virtual void confirmOpenLink(const QUrl &url, std::function<void(bool)> done) = 0;
    // Hands the address to the system's handler.
    virtual void openUrl(const QUrl &url) = 0;
    virtual void showToast(const QString &text) = 0;
};

struct ViewContext {
    qreal devicePixelRatio = 1;
    EditTheme theme = EditTheme::light();
    EditHost *host = nullptr;
};

} // namespace zorv::editor
