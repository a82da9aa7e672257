// Stored notes of every kind through a CRDT document and back, and through the rich-text
// editor's reader of older notes.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"

#include "crdt/utils/y_doc.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/legacy_zov_json_codec.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace zorv;
using namespace zorv::editor;

namespace {

// The file name is kept beside the raw text so a failing check can say which note it came from.
struct StoredNote {
    QString name;
    std::string json;
};

// Notes come back sorted by file name. A missing or empty directory gives an empty list, which the
// round-trip test's minimum count turns into a failure.
std::vector<StoredNote> storedNotes() {
    std::vector<StoredNote> notes;
    const QDir dir(QStringLiteral(ZORV_TEST_DATA_DIR "/block_notes"));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // A non-fatal failure is used because gtest's fatal assertions only compile in functions
        // returning void.
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "cannot read " << name.toStdString();
        notes.push_back({name, file.readAll().toStdString()});
    }
    return notes;
}

// Each call builds its own document, so nothing carries over between notes or passes.
std::string throughDocument(const std::string &stored) {
    auto doc = jsonToYDoc(stored);
    return yDocToJsonUtf8(*doc);
}

} // namespace

TEST(StoredNoteCorpus, CoversEveryKind) {
    std::set<QString> types;
    // Types are pooled over the whole corpus, so a kind needs to appear in just one note.
    for (const auto &note : storedNotes())
        for (const auto &element : parseElementsJson(note.json))
            types.insert(element->type);
    for (const char *type : {"text", "title", "quote", "image", "code", "table", "line", "video"})
        EXPECT_TRUE(types.count(QString::fromLatin1(type))) << type;
}

TEST(StoredNoteCorpus, DocumentRoundTripKeepsBlocksAndOrder) {
    const auto notes = storedNotes();
    ASSERT_GE(notes.size(), 6u);
    for (const auto &note : notes) {
        SCOPED_TRACE(note.name.toStdString());
        const ElementList before = parseElementsJson(note.json);
        const std::string stored = throughDocument(note.json);
        const ElementList after = parseElementsJson(stored);
        // Fatal, since the loop below indexes both lists by the first one's size.
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(after[i]->type, before[i]->type);
            EXPECT_EQ(after[i]->kind(), before[i]->kind());
            EXPECT_EQ(after[i]->getText(), before[i]->getText());
            // Known kinds are held to type, kind and text; base elements must match in their whole
            // JSON.
            if (before[i]->kind() == ElementKind::base) {
                EXPECT_EQ(after[i]->toJson(), before[i]->toJson()) << "an unknown kind is written back unchanged";
            }
        }
        // Compared with the first pass's output, not the file, so the first pass may change
        // formatting but the second may not.
        EXPECT_EQ(throughDocument(stored), stored) << "a second pass changes nothing";
    }
}

TEST(StoredNoteCorpus, RichTextReaderOfOlderNotesReadsTheCorpus) {
    for (const auto &note : storedNotes()) {
        SCOPED_TRACE(note.name.toStdString());
        const ElementList elements = parseElementsJson(note.json);
        // Both the file's text and the document's output must match the same parsed elements.
        for (const std::string &stored : {note.json, throughDocument(note.json)}) {
            const auto document = richtext::LegacyZovJsonCodec::decodeUtf8(stored);
            const auto blocks = document->blocks();
            // Unknown kinds count here too, which keeps the indexes aligned; only their text goes
            // unchecked.
            ASSERT_EQ(blocks.size(), elements.size());
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (elements[i]->kind() != ElementKind::base) {
                    EXPECT_EQ(blocks[i]->plainText(), elements[i]->getText()) << i;
                }
        }
    }
}
