#pragma once
// Writes a new rich-text note in a small dialog and hands the stored note to
// the caller (the collection page links it) before the dialog closes.
#include "features/note/desktop/edit/small_note_edit_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace zorv {

class DesktopButton;

class QuickCreateNoteController : public SmallNoteEditController {
    Q_OBJECT
public:
    explicit QuickCreateNoteController(std::function<void(ZorvNote)> created, QObject *parent = nullptr);

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> addNote();

    // The note of the editor's texts and the picked tags.
    static ZorvNote buildNote(const QString &json, const QString &markdown, const QString &plainText,
                              const QStringList &selectedTags);
    // The picked tags: trimmed, blank ones and repeats dropped, in picking order.
    static QStringList selectedTags(const QStringList &selection);
    // The toasts shown, for tests.
    QStringList toasts;

private:
    std::function<void(ZorvNote)> _created;
    QPointer<QWidget> _dialogContext;
};

class QuickCreateNoteView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int size = 500;

    explicit QuickCreateNoteView(QuickCreateNoteController *controller, QWidget *parent = nullptr);
    ~QuickCreateNoteView() override;
    QuickCreateNoteController *quickController() const;
    // Opens the dialog; `created` receives the stored note. Completes when it closed.
    static QCoro::Task<> show(QWidget *context, std::function<void(ZorvNote)> created);

    DesktopButton *saveButton() const { return _save; }
    DesktopButton *tagButton() const { return _tagButton; }
    QSize sizeHint() const override { return QSize(size, size); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void build() override;

private:
    void buildEditorArea();
    QWidget *_editorBox = nullptr;
    QWidget *_toolbarStrip = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_chips = nullptr;
    DesktopButton *_save = nullptr;
    DesktopButton *_tagButton = nullptr;
    bool _editorBuilt = false;
};

} // namespace zorv
