/*
 * Wraps a dialog in a titled frame around an empty body, and gathers the texts below a content
 * widget; the two functions share no state.
 */
#include "features/settings/ui/space/dialogs/space_dialog_frame.h"

#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"

#include <QVBoxLayout>

namespace zorv {

QWidget *mountSpaceDialogFrame(QWidget *dialog, const QString &title, int width, int height) {
    auto *body = new QWidget;
    auto *bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    DesktopDialogFrameSettings f;
    f.title = title;
    f.content = body;
    f.width = width;
    f.height = height;
    f.contentPadding = QMarginsF(0, 0, 0, 0);
    // Installs the dialog's own layout, so the dialog must not have one yet: Qt does not replace
    // an existing layout.
    auto *box = new QVBoxLayout(dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new DesktopDialogFrame(f));
    return body;
}

QStringList spaceDialogTexts(const QWidget *content, bool shownOnly) {
    QStringList out;
    // Null content gives an empty list. isVisibleTo() judges visibility relative to the content,
    // so texts count as shown even while the dialog itself is not on screen.
    if (content)
        for (DesktopText *t : content->findChildren<DesktopText *>())
            if (!shownOnly || t->isVisibleTo(content))
                out << t->text();
    return out;
}

} // namespace zorv
