/*
 * Gives a test a database file of its own in a temporary directory, with short ways to run SQL on
 * it and compare the answers as strings. The helpers go through db(), which asks LocalDatabase for
 * the instance of the same path each time, so a test may close the database midway and simply
 * query again.
 */
#pragma once
#include "zorvline_local/local_database.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "testsupport/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh space database per test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { path = dir.filePath("space/zorvline_local.db"); }
    void TearDown() override { zorv::test::run(zorv::LocalDatabase::close()); }
    std::shared_ptr<zorv::SqliteDatabase> db() { return zorv::test::run(zorv::LocalDatabase::getInstance(path)); }
    zorv::SqlRows rows(const QString &sql, zorv::SqlArgs args = {}) { return zorv::test::run(db()->query(sql, args)); }
    // Builds the keyword index of the database, so that the keyword queries from now on go through it.
    void buildKeywordIndex() {
        const std::shared_ptr<zorv::SearchIndex> index = zorv::SearchIndex::of(*db());
        ASSERT_TRUE(index);
        zorv::test::run(index->ensureBuilt());
        ASSERT_EQ(index->state(), zorv::SearchIndex::State::ready);
    }
    // Reads just the first column; NULL comes out as "<null>", distinct from an empty text.
    QStringList column(const QString &sql, zorv::SqlArgs args = {}) {
        QStringList out;
        for (const auto &r : rows(sql, args))
            out << (r.at(0).isNull() ? QStringLiteral("<null>") : r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
        return out;
    }
    QTemporaryDir dir;
    QString path;
};
