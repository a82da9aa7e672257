#pragma once
// A current space with its real database for the note list's screens: notes and
// tags are stored through the services, views live in a real window.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/links_tags/service/tag_service.h"

#include <QTest>

namespace zorv::notelisttest {

using namespace std::chrono_literals;

class NoteListTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
        notes = &NoteServiceImpl::getInstance(spaceId);
    }
    ZorvNote createNote(const QString &title, std::optional<Moment> created = std::nullopt, const QString &tags = {},
                        const QString &type = {}, const std::optional<QString> &content = std::nullopt) {
        ZorvNote n;
        n.title = title;
        n.createTime = created;
        if (!tags.isEmpty())
            n.tags = tags;
        if (!type.isEmpty())
            n.noteType = type;
        n.noteContent = content;
        return *test::run(notes->createNote(n));
    }
    QStringList storedTagNames() {
        QStringList out;
        for (const ZorvTag &t : test::run(TagService::get(spaceId).queryAllTags()))
            out << t.name;
        return out;
    }
    // Generous: a busy machine is slow, and a wait ends as soon as its condition holds.
    static void waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            test::pump(10ms);
    }
    // Lets queued builds, listeners and fire-and-forget work run.
    static void settle(std::chrono::milliseconds d = 60ms) { test::pump(d); }
    NoteServiceImpl *notes = nullptr;
};

} // namespace zorv::notelisttest
