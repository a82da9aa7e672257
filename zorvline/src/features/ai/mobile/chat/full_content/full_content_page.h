#pragma once
// One chat message in full on the phone ("/mobile/ai/chat/full-content"): the Markdown
// rendered read-only under a bar naming whose message it is and when it was written, with a
// menu to copy it as rich text, plain text or Markdown and to save an AI reply as a note.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;

namespace zorv {

class MarkdownViewerController;

class FullContentController : public ui::MvcContextController {
    Q_OBJECT
public:
    static constexpr int kViewerDelayMs = 50;

    FullContentController(QString content, bool isUser, QDateTime createdAt, QObject *parent = nullptr);
    ~FullContentController() override;
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    const QString &content() const { return _content; }
    bool isUser() const { return _isUser; }
    const QDateTime &createdAt() const { return _createdAt; }
    MarkdownViewerController *viewerController() const { return _viewer.get(); }
    const std::shared_ptr<MarkdownViewerController> &sharedViewer() const { return _viewer; }

    // "刚刚", "5分钟前", "1小时前", or "3/5 9:07", measured from `now`.
    static QString formatTime(const QDateTime &createdAt, const QDateTime &now);
    QString formatTime() const;
    QCoro::Task<> copyContent(QWidget *context);
    QCoro::Task<> saveToNote();

private:
    void makeViewer();
    QString _content;
    bool _isUser;
    QDateTime _createdAt;
    std::shared_ptr<MarkdownViewerController> _viewer;
};

class FullContentPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit FullContentPage(FullContentController *controller, QWidget *parent = nullptr);
    FullContentController *contentController() const;
    // The menu's entries, in order ("" for the divider).
    QStringList menuValues() const;
    static QString menuLabel(const QString &value);
    QCoro::Task<> onMenuSelect(QString value);
    void copyAsText();
    void copyAsMarkdown();
    QCoro::Task<> openMenu();
    QString titleText() const;
    QString timeText() const;
    QWidget *viewer() const { return _viewerView; }

protected:
    void build() override;

private:
    QPointer<QWidget> _body;
    QPointer<QWidget> _viewerView;
    QLabel *_title = nullptr;
    QLabel *_time = nullptr;
};

// The builder of "/mobile/ai/chat/full-content".
void installMobileFullContentRoute();

} // namespace zorv
