#pragma once
// Another device's change of a document repository, group or node, or of a collection, merged
// through the real sync receiver right before the next write of such a row: it lands after a
// writer read the row (a screen holds it since it was shown, a dialog since it opened, a function
// an await earlier) and before it writes.
#include "../task_items/outside_writers.h"
#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/link_service.h"
#include "testsupport/test_support.h"

#include <functional>
#include <optional>
#include <utility>

namespace zorv::test::outside {

class DocChangeBeforeNextWrite {
public:
    // The title or description set to `text`, the node put under `text` (its parent), the row
    // pinned (repositories, nodes, collections), or deleted.
    enum class Change { rename, describe, move, pin, remove };
    // `kind`: "docRepository", "docGroup", "docNode" or "linkSet".
    DocChangeBeforeNextWrite(QString spaceId, QString kind, QString uuid, Change change, QString text = QString())
        : _spaceId(std::move(spaceId)), _kind(std::move(kind)), _uuid(std::move(uuid)), _change(change),
          _text(std::move(text)) {
        hook() = [this] {
            hook() = {};
            land();
        };
    }
    ~DocChangeBeforeNextWrite() { hook() = {}; }
    DocChangeBeforeNextWrite(const DocChangeBeforeNextWrite &) = delete;
    DocChangeBeforeNextWrite &operator=(const DocChangeBeforeNextWrite &) = delete;
    bool landed() const { return _landed; }

    static const char *name(Change c) {
        switch (c) {
        case Change::rename:
            return "renamed";
        case Change::describe:
            return "described";
        case Change::move:
            return "moved";
        case Change::pin:
            return "pinned";
        case Change::remove:
            return "deleted";
        }
        return "";
    }

private:
    std::function<void()> &hook() {
        return _kind == u"linkSet" ? ZorvLinkServiceImpl::beforeRowWrite : DocServiceImpl::beforeRowWrite;
    }
    template <class R>
    Json changed(R row) const {
        if (_change == Change::rename)
            row.title = _text;
        else if (_change == Change::describe) {
            if constexpr (requires { row.description; })
                row.description = _text;
        } else if (_change == Change::move) {
            if constexpr (requires { row.puuid; })
                row.puuid = _text;
        } else if (_change == Change::pin) {
            if constexpr (requires { row.top; })
                row.top = true;
        } else {
            row.deleted = true;
            row.deleteTime = row.updateTime->addSeconds(30);
        }
        row.updateTime = row.updateTime->addSeconds(30);
        return row.toJson();
    }
    void land() {
        DocServiceImpl &docs = DocServiceImpl::getInstance(_spaceId);
        Json row;
        if (_kind == u"docRepository") {
            const std::optional<ZorvDocRepository> stored = run(docs.queryDocRepo(_uuid));
            if (!stored)
                return;
            row = changed(*stored);
        } else if (_kind == u"docGroup") {
            const std::optional<ZorvDocGroup> stored = run(docs.queryDocGroup(_uuid));
            if (!stored)
                return;
            row = changed(*stored);
        } else if (_kind == u"docNode") {
            const std::optional<ZorvDocNode> stored = run(docs.queryNode(_uuid));
            if (!stored)
                return;
            row = changed(*stored);
        } else {
            const std::optional<ZorvLinkSet> stored = run(ZorvLinkServiceImpl::getInstance(_spaceId).queryLinkSet(_uuid));
            if (!stored)
                return;
            row = changed(*stored);
        }
        mergeFromAnotherDevice(_spaceId, _kind, {row});
        _landed = true;
    }

    QString _spaceId;
    QString _kind;
    QString _uuid;
    Change _change;
    QString _text;
    bool _landed = false;
};

} // namespace zorv::test::outside
