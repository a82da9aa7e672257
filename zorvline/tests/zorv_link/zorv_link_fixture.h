/*
 * Adds sets through the link service of the current space and reads them back through its paged
 * query, so tests compare what the service returns.
 */
#pragma once
// A current space with collections, notes, documents and tasks for the linked
// collection screens.
#include "../global_search/global_search_fixture.h"

#include "features/links_tags/service/link_service.h"

namespace zorv::linktest {

using namespace std::chrono_literals;
using searchtest::SearchSpaceTest;

class LinkSpaceTest : public SearchSpaceTest {
protected:
    ZorvLinkServiceImpl &links() { return ZorvLinkServiceImpl::getInstance(spaceId); }
    ZorvLinkSet addSet(const QString &title, std::optional<Moment> created = std::nullopt, bool top = false,
                       const QString &description = {}) {
        ZorvLinkSet s;
        s.title = title;
        s.createTime = created;
        s.top = top;
        // An empty description leaves the field at its default instead of assigning an empty
        // string.
        if (!description.isEmpty())
            s.description = description;
        return *test::run(links().createLinkSet(s));
    }
    QList<ZorvLinkSet> storedSets() {
        QList<ZorvLinkSet> all;
        std::optional<LinkSetListCursor> cursor;
        // Only an empty page ends the loop, so sets that all fit one page still take two queries.
        for (;;) {
            const QList<ZorvLinkSet> page = test::run(links().queryLinkSetList(QString(), cursor));
            if (page.isEmpty())
                break;
            all << page;
            // Without moving past the page's last set, the next query would repeat the same page.
            cursor = LinkSetListCursor::after(page.last());
        }
        return all;
    }
};

} // namespace zorv::linktest
