#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

TEST(Transaction, NestedTransactJoinsAndLosesItsOrigin) {
    YDoc doc;
    auto array = doc.getArray();
    int cleanups = 0;
    Origin seen;
    doc.onAfterTransaction(&cleanups, [&](Transaction &t) {
        ++cleanups;
        seen = t.origin;
    });
    doc.transact(
        [&](Transaction &) {
            array->insert(0, {1});
            doc.transact([&](Transaction &) { array->insert(1, {2}); }, Origin("inner"));
        },
        Origin("outer"));
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(seen, Origin("outer"));
    EXPECT_EQ(array->toJsonList(), (zorv::Json{1, 2}));
}

TEST(Transaction, ObserverTransactionsQueueAsOneFurtherTransaction) {
    YDoc doc;
    auto array = doc.getArray();
    auto other = doc.get<YArray>(QStringLiteral("other"));
    int beforeAll = 0;
    std::vector<std::size_t> afterAllSizes;
    std::vector<QString> observed;
    doc.onBeforeAllTransactions(&doc, [&] { ++beforeAll; });
    doc.onAfterAllTransactions(&doc, [&](const auto &list) { afterAllSizes.push_back(list.size()); });
    array->eventHandler = [&](AbstractType &, const YEventArgs &) {
        observed.push_back(QStringLiteral("blocks"));
        other->insert(0, {1});
        other->insert(0, {2});
    };
    other->eventHandler = [&](AbstractType &, const YEventArgs &) { observed.push_back(QStringLiteral("other")); };
    array->insert(0, {QStringLiteral("x")});
    EXPECT_EQ(observed, (std::vector<QString>{QStringLiteral("blocks"), QStringLiteral("other")}));
    EXPECT_EQ(other->toJsonList(), (zorv::Json{2, 1}));
    EXPECT_EQ(beforeAll, 1);
    EXPECT_EQ(afterAllSizes, (std::vector<std::size_t>{2, 2}));
    EXPECT_TRUE(doc.transactionCleanups.empty());
}

TEST(Transaction, EmptyTransactionCallsDocumentHooksButNoObserversOrUpdate) {
    YDoc doc;
    auto array = doc.getArray();
    std::vector<std::string> calls;
    doc.onBeforeObserverCalls(&doc, [&](Transaction &) { calls.push_back("beforeObservers"); });
    doc.onAfterTransaction(&doc, [&](Transaction &) { calls.push_back("after"); });
    doc.onAfterAllTransactions(&doc, [&](const auto &) { calls.push_back("afterAll"); });
    doc.onSubdocs([&](const auto &, const auto &, const auto &) { calls.push_back("subdocs"); });
    doc.onUpdateV2(&doc, [&](const QByteArray &, const Origin &, Transaction &) { calls.push_back("update"); });
    array->eventHandler = [&](AbstractType &, const YEventArgs &) { calls.push_back("observer"); };
    doc.transact([](Transaction &) {});
    EXPECT_EQ(calls, (std::vector<std::string>{"beforeObservers", "after", "afterAll", "subdocs"}));
}

TEST(Transaction, ExceptionFromFunctionStillCleansUp) {
    YDoc doc;
    auto array = doc.getArray();
    int observed = 0;
    array->eventHandler = [&](AbstractType &, const YEventArgs &) { ++observed; };
    EXPECT_THROW(doc.transact([&](Transaction &) {
        array->insert(0, {1});
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(doc.currentTransaction, nullptr);
    EXPECT_TRUE(doc.transactionCleanups.empty());
    array->insert(1, {2});
    EXPECT_EQ(array->toJsonList(), (zorv::Json{1, 2}));
}

TEST(Transaction, ObserverExceptionSkipsLaterCallbacksButFinishesCleanup) {
    YDoc doc;
    auto array = doc.getArray();
    bool afterCalled = false;
    doc.onAfterTransaction(&doc, [&](Transaction &) { afterCalled = true; });
    array->eventHandler = [&](AbstractType &, const YEventArgs &) { throw std::runtime_error("observer"); };
    EXPECT_THROW(array->insert(0, {1, 2}), std::runtime_error);
    EXPECT_FALSE(afterCalled);
    EXPECT_TRUE(doc.transactionCleanups.empty());
    array->eventHandler = nullptr;
    array->insert(2, {3});
    EXPECT_EQ(array->toJsonList(), (zorv::Json{1, 2, 3}));
    EXPECT_EQ(doc.store.structsOf(doc.clientId)->size(), 1u);
}

TEST(Transaction, ThrowingDocumentHookNeverWedgesTheDocument) {
    using Fail = std::function<void()>;
    struct Case {
        const char *hook;
        std::function<void(YDoc &, const Fail &)> install;
    };
    const std::vector<Case> cases = {
        {"before-all-transactions", [](YDoc &doc, const Fail &fail) { doc.onBeforeAllTransactions(&doc, fail); }},
        {"before-transaction", [](YDoc &doc, const Fail &fail) { doc.onBeforeTransaction(&doc, [fail](Transaction &) { fail(); }); }},
        {"before-observer-calls",
         [](YDoc &doc, const Fail &fail) { doc.onBeforeObserverCalls(&doc, [fail](Transaction &) { fail(); }); }},
        {"after-transaction", [](YDoc &doc, const Fail &fail) { doc.onAfterTransaction(&doc, [fail](Transaction &) { fail(); }); }},
        {"after-all-transactions",
         [](YDoc &doc, const Fail &fail) { doc.onAfterAllTransactions(&doc, [fail](const auto &) { fail(); }); }},
        {"update",
         [](YDoc &doc, const Fail &fail) {
             doc.onUpdateV2(&doc, [fail](const QByteArray &, const Origin &, Transaction &) { fail(); });
         }},
        {"subdocs", [](YDoc &doc, const Fail &fail) { doc.onSubdocs([fail](const auto &, const auto &, const auto &) { fail(); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hook);
        YDoc doc;
        auto blocks = doc.getArray();
        auto scratch = doc.get<YArray>(QStringLiteral("scratch"));
        auto um = UndoManager::create(blocks);
        std::int64_t clock = 1'000'000;
        um->now = [&] { return clock; };
        int observed = 0;
        blocks->eventHandler = [&](AbstractType &, const YEventArgs &) { ++observed; };
        bool armed = true;
        c.install(doc, [&] {
            if (armed) {
                armed = false;
                throw std::runtime_error("hook");
            }
        });

        EXPECT_THROW(blocks->insert(0, {QStringLiteral("a")}), std::runtime_error);
        EXPECT_EQ(doc.currentTransaction, nullptr);
        EXPECT_TRUE(doc.transactionCleanups.empty());

        // Later edits are cleaned up again: observers, undo capture and collection run.
        const int observedBefore = observed;
        const auto before = blocks->toJsonList();
        um->stopCapturing();
        clock += 1000;
        blocks->insert(0, {QStringLiteral("b")});
        EXPECT_EQ(observed, observedBefore + 1);
        EXPECT_TRUE(doc.transactionCleanups.empty());
        um->undo();
        EXPECT_EQ(blocks->toJsonList(), before);
        scratch->insert(0, {1});
        scratch->deleteRange(0, 1);
        ASSERT_NE(scratch->start, nullptr);
        EXPECT_EQ(scratch->start->contentKind(), ContentKind::Deleted);
    }
}

TEST(Transaction, HookErrorsAreReportedAfterEveryQueuedCleanup) {
    YDoc doc;
    auto blocks = doc.getArray();
    auto other = doc.get<YArray>(QStringLiteral("other"));
    int afterAll = 0;
    bool otherObserved = false;
    doc.onAfterAllTransactions(&doc, [&](const auto &) {
        if (++afterAll == 1)
            throw std::runtime_error("first");
    });
    // The observer queues a second transaction; its cleanup still runs, and the
    // first transaction's error is the one reported.
    blocks->eventHandler = [&](AbstractType &, const YEventArgs &) { other->insert(0, {1}); };
    other->eventHandler = [&](AbstractType &, const YEventArgs &) {
        otherObserved = true;
        throw std::logic_error("second");
    };
    try {
        blocks->insert(0, {1});
        FAIL() << "no error reported";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_TRUE(otherObserved);
    EXPECT_EQ(afterAll, 2);
    EXPECT_TRUE(doc.transactionCleanups.empty());
    EXPECT_EQ(other->toJsonList(), (zorv::Json{1}));
}

TEST(YDoc, GetRetypesAPlainRootKeepingItsItems) {
    YDoc doc;
    auto array = doc.getArray(QStringLiteral("list"));
    array->insert(0, {1, 2, 3});
    // Simulate a root first seen as a plain type.
    auto plain = std::make_shared<AbstractType>();
    plain->start = array->start;
    plain->length = array->length;
    plain->integrate(&doc, nullptr);
    doc.share.set(QStringLiteral("list"), plain);
    auto typed = doc.get<YArray>(QStringLiteral("list"));
    EXPECT_NE(typed.get(), plain.get());
    EXPECT_EQ(typed->length, 3);
    EXPECT_EQ(typed->toJsonList(), (zorv::Json{1, 2, 3}));
    EXPECT_EQ(typed->start->parent, typed.get());
    EXPECT_EQ(doc.get<AbstractType>(QStringLiteral("list")).get(), typed.get());
}

TEST(YDoc, ClientIdsStayBelowTheExclusiveBound) {
    for (int i = 0; i < 1000; ++i) {
        auto id = YDoc::generateNewClientId();
        EXPECT_GE(id, 0);
        EXPECT_LT(id, 2147483647);
    }
    YDoc doc;
    EXPECT_EQ(doc.docOptions.guid.size(), 36);
    EXPECT_TRUE(doc.docOptions.gc);
}

TEST(YDoc, SubdocumentsAreTrackedAndWritten) {
    YDoc doc;
    auto array = doc.getArray();
    auto sub = std::make_shared<YDoc>();
    std::vector<std::shared_ptr<YDoc>> added, removed;
    doc.onSubdocs([&](const auto &, const auto &a, const auto &r) {
        added.insert(added.end(), a.begin(), a.end());
        removed.insert(removed.end(), r.begin(), r.end());
    });
    QByteArray update;
    doc.onUpdateV2(&doc, [&](const QByteArray &u, const Origin &, Transaction &) { update = u; });
    array->insert(0, {YValue(sub)});
    EXPECT_EQ(added, std::vector<std::shared_ptr<YDoc>>{sub});
    EXPECT_TRUE(doc.subdocs.count(sub));
    EXPECT_TRUE(update.contains(sub->docOptions.guid.toUtf8()));
    array->deleteRange(0, 1);
    // Removal destroys the subdocument, which reports itself removed once more.
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.front(), sub);
    EXPECT_FALSE(doc.subdocs.count(sub));
    sub.reset(); // the last holder may go now
}
