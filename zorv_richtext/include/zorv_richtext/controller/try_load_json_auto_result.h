#pragma once
// The outcome of loading stored JSON in either of its formats.
#include <QString>

#include <exception>
#include <optional>

namespace zorv::richtext {

// The block editor's older JSON, or the document JSON.
enum class JsonLoadFormat { legacy, current };

QString name(JsonLoadFormat value);
// "JsonLoadFormat." and the name.
QString toString(JsonLoadFormat value);

class TryLoadJsonAutoResult {
public:
    static TryLoadJsonAutoResult ok(JsonLoadFormat format) { return TryLoadJsonAutoResult(format, nullptr); }
    static TryLoadJsonAutoResult failed(std::exception_ptr error) {
        return TryLoadJsonAutoResult(std::nullopt, std::move(error));
    }

    bool succeeded() const { return _format.has_value(); }
    const std::optional<JsonLoadFormat> &format() const { return _format; }
    // The parse or decode error; null after success.
    const std::exception_ptr &error() const { return _error; }
    // The error's message ("" after success).
    QString errorMessage() const;

private:
    TryLoadJsonAutoResult(std::optional<JsonLoadFormat> format, std::exception_ptr error)
        : _format(format), _error(std::move(error)) {}

    std::optional<JsonLoadFormat> _format;
    std::exception_ptr _error;
};

} // namespace zorv::richtext
