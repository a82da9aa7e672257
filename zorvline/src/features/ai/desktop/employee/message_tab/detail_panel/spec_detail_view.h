#pragma once
// A detail tab of one spec: the header (status icon, title, status badge, "阅读全文" and the
// more menu), the priority and tag chips with the creation time, and the Markdown body, or
// "Spec 不存在".
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorv {

class MarkdownViewerController;
class SpecDetailController;

class SpecDetailView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpecDetailView(SpecDetailController *controller, QWidget *parent = nullptr);
    SpecDetailController *detailController() const;
    QWidget *readButton() const { return _read; }
    QWidget *moreButton() const { return _more; }
    // The entries of the more menu, in order.
    QStringList moreLabels() const;
    // The chips' texts, in order.
    QStringList chipTexts() const;
    QCoro::Task<> openMoreMenu();
    QCoro::Task<> showFullContent();

protected:
    void build() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QWidget *_body = nullptr;
    QString _signature;
    std::shared_ptr<MarkdownViewerController> _viewer;
    QWidget *_read = nullptr;
    QWidget *_more = nullptr;
};

} // namespace zorv
