#pragma once
// The file scans' tests: a configured space of their own and rows written into its database.
#include "features/doc/service/doc_service.h"
#include "service_fixture.h"
#include "space_rows.h"

namespace zorv::test {

// The folder of a new repository, stored through the document service.
inline ZorvDocGroup storedDocFolder(const QString &spaceId) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    ZorvDocRepository repo;
    repo.title = QStringLiteral("仓库");
    run(docs.createDocRepository(repo));
    ZorvDocGroup group;
    group.docRepoId = repo.uuid;
    group.title = QStringLiteral("分组");
    run(docs.createDocGroup(group));
    return group;
}

// A rich-text page of the folder saved once per entry of `saves`, each time showing those files.
inline ZorvDocNode storedPage(const QString &spaceId, const ZorvDocGroup &folder, const QString &title,
                              const QList<QStringList> &saves) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    ZorvDocNode node;
    node.docRepoId = folder.docRepoId;
    node.docGroupId = folder.uuid;
    node.title = title;
    node.docNodeType = QStringLiteral("richtext");
    run(docs.createDocNode(node));
    for (const QStringList &files : saves) {
        ZorvDocNodeContent content;
        content.docNodeId = node.uuid;
        content.docRepoId = folder.docRepoId;
        content.docGroupId = folder.uuid;
        content.title = title;
        content.docNodeType = QStringLiteral("richtext");
        content.docNodeContent = richTextShowing(files);
        run(docs.updateDocNodeContent(content));
    }
    return node;
}

} // namespace zorv::test
