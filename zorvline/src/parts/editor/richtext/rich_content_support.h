#pragma once
// Helpers private to the rich content controller's files.
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class OutlineController;
struct NoteTaskOutline;

// The headings of an outline bound to no editor, for task creation.
std::shared_ptr<const NoteTaskOutline> noteTaskOutlineOf(const OutlineController &outline);

QString richContentErrorText(std::exception_ptr error);

// Stored content decoded for a format test; none when it is no JSON.
inline std::optional<Json> tryParseRichContentJson(const QString &text) {
    return tryParseOutsideJson(text.toUtf8());
}
// Block-editor content: JSON that decodes to an array.
bool richContentIsLegacyJsonSource(const QString &text);

// The cache flush under way: any number of waiters, resumed in a later turn of the
// event loop when it ends, each seeing its error.
struct RichContentFlush {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    void finish(std::exception_ptr failure);

    struct Awaiter {
        RichContentFlush *flush;
        bool await_ready() const { return flush->done; }
        void await_suspend(std::coroutine_handle<> handle) { flush->waiters.push_back(handle); }
        void await_resume() const {
            if (flush->error)
                std::rethrow_exception(flush->error);
        }
    };
};

} // namespace zorv
