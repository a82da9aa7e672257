#pragma once
// Creates a collection or edits one: title (required, blanks accepted) and an
// optional summary. An edit rewrites only title and description; everything
// else of the record stays as stored.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/link_records.h"

#include <QCoro/QCoroTask>

#include <optional>

class QPlainTextEdit;

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;
class ZorvLinkServiceImpl;

class CreateEditZorvLinkSetController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit CreateEditZorvLinkSetController(std::optional<ZorvLinkSet> linkSet = std::nullopt, QObject *parent = nullptr);

    std::optional<ZorvLinkSet> linkSet;
    DesktopTextController *titleController() const { return _title; }
    DesktopTextController *summaryController() const { return _summary; }
    ZorvLinkServiceImpl &linkService();
    bool isEdit() const { return linkSet.has_value(); }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // The title check: "请输入标题" for an empty text, none otherwise.
    static std::optional<QString> validateTitle(const QString &text);
    // False when the collection edited was deleted elsewhere (nothing is written then).
    QCoro::Task<bool> createOrUpdateLinkSet();

private:
    DesktopTextController *_title;
    DesktopTextController *_summary;
    ZorvLinkServiceImpl *_service = nullptr;
};

class CreateEditZorvLinkSetDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double width = 500;

    explicit CreateEditZorvLinkSetDialog(CreateEditZorvLinkSetController *controller, QWidget *parent = nullptr);
    CreateEditZorvLinkSetController *editController() const;

    // Opens the dialog; true once it stored.
    static QCoro::Task<bool> show(QWidget *context, std::optional<ZorvLinkSet> linkSet);

    DesktopTextField *titleField() const { return _titleField; }
    QPlainTextEdit *summaryField() const { return _summary; }
    DesktopButton *mainButton() const { return _main; }
    // The main button: check, store, close with true.
    QCoro::Task<> submit();

    QSize sizeHint() const override;

protected:
    void onInitState() override;

private:
    DesktopTextField *_titleField = nullptr;
    QPlainTextEdit *_summary = nullptr;
    DesktopButton *_main = nullptr;
    bool _submitting = false;
};

} // namespace zorv
