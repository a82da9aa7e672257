#pragma once
// One repository card of the phone documents tab: icon, title, author, description, tags and
// creation time. A tap opens the repository page, a long press or the "more" button a sheet
// with "打开仓库" and "删除".
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace zorv {

class DocServiceImpl;
class MobileDocController;
class MobileKitText;

// A small tappable chip with one line of text in the primary colour.
class MobileDocTagChip : public QWidget {
    Q_OBJECT
public:
    MobileDocTagChip(QString text, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    // A selected chip is filled with the primary colour.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _text;
    std::function<void()> _onTap;
    bool _selected = false;
};

// Tags of a tags text: split at ",", trimmed, empty parts dropped.
QStringList mobileDocTags(const std::optional<QString> &tagsText);

class MobileDocCardController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MobileDocCardController(ZorvDocRepository repository, QObject *parent = nullptr);

    ZorvDocRepository repository;
    QPointer<MobileDocController> docController;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }

    QStringList tags() const { return mobileDocTags(repository.tags); }
    QString description() const { return repository.description.value_or(QString()); }
    // "未命名文档" for a missing or empty title.
    QString displayTitle() const;
    // The chip text of a tag: "#" before it unless it starts with one.
    static QString chipText(const QString &tag);

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void openDoc(QWidget *context);
    QCoro::Task<> deleteDoc();

private:
    DocServiceImpl *_docService = nullptr;
};

class MobileDocCard : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDocCard(MobileDocCardController *controller, QWidget *parent = nullptr);
    MobileDocCardController *cardController() const;

    // The parts, for tests and captures.
    MobileKitText *titleText() const { return _title; }
    MobileKitText *authorText() const { return _author; }
    MobileKitText *descriptionText() const { return _description; }
    QList<MobileDocTagChip *> tagChips() const { return _chips; }
    QWidget *moreButton() const { return _more; }
    QWidget *cardBox() const { return _card; }
    MobileKitText *timeText() const { return _time; }

    // The sheet of the card ("文档操作").
    QCoro::Task<> showActionSheet();
    QCoro::Task<> showDeleteDialog();

protected:
    void build() override;

private:
    QWidget *_card = nullptr;
    MobileKitText *_title = nullptr;
    MobileKitText *_author = nullptr;
    QWidget *_authorRow = nullptr;
    MobileKitText *_description = nullptr;
    QWidget *_tagBox = nullptr;
    QList<MobileDocTagChip *> _chips;
    MobileKitText *_time = nullptr;
    QWidget *_more = nullptr;
    QString _shownKey;
};

} // namespace zorv
