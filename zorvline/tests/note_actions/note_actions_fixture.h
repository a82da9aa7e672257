#pragma once
// A current space with its real database, a real window for the dialogs, and the note
// commands' dialogs and messages recorded: toasts, the save dialog (answering a file in a
// folder of the test, or cancelled), the PDF dialog and the image preview.
#include "../desktop_kit/kit_test_window.h"
#include "../editor/note_editor_fixtures.h"

#include "core/space/space_config_service.h"
#include "features/note/ui/mixin/note_mixin.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_ui/toast_overlay.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QWidget>

namespace zorv::test::noteactions {

using namespace std::chrono_literals;

class NoteActionsTest : public noteeditor::NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
        NoteMixin::setClockForTests([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15)); });
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        ui.saveFile = [this](QString fileName, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            savedNames << fileName + u'|' + extensions.join(u',');
            if (cancelSave)
                co_return std::nullopt;
            co_return saveFolder.value_or(out.path()) + u'/' + fileName;
        };
        ui.exportPdf = [this](QWidget *, RichContentPdfExport request) -> QCoro::Task<> {
            pdfRequests.push_back(request);
            if (pdfDialogThrows)
                throw std::runtime_error("对话框出错");
            co_return;
        };
        ui.exportImagePreview = [this](QWidget *, RichContentImageExport request) -> QCoro::Task<std::optional<QByteArray>> {
            imageRequests.push_back(request);
            co_return std::optional<QByteArray>(previewBytes); // a copy: co_return may move from a member
        };
        setRichContentControllerUi(ui);
    }
    void TearDown() override {
        setRichContentControllerUi({});
        NoteMixin::setClockForTests({});
        NoteEditorTest::TearDown();
    }
    void clearRecords() {
        toasts.clear();
        savedNames.clear();
        pdfRequests.clear();
        imageRequests.clear();
    }

    QTemporaryDir out;
    QWidget context; // the view that asks; toasts after a wait need it
    std::optional<QString> saveFolder;
    bool cancelSave = false;
    bool pdfDialogThrows = false;
    std::optional<QByteArray> previewBytes = QByteArray("\x89PNG preview");
    QStringList toasts;
    QStringList savedNames;
    std::vector<RichContentPdfExport> pdfRequests;
    std::vector<RichContentImageExport> imageRequests;
};

} // namespace zorv::test::noteactions
