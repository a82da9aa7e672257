#pragma once
// The whiteboard document: the JSON object a drawboard note stores as its content.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/layers/canvas_layer.h"
#include "zorvline_shared/json.h"

#include <QList>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace zorv::draw {

struct DocumentMetadata {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
    std::optional<QString> appId;
    std::optional<QString> appVersion;
    Json custom = Json::object();

    // Only the keys that are present; "custom" only when not empty.
    Json toJson() const;
    static DocumentMetadata fromJson(const Json &object);
};

// The zoom and the world point at the centre of the view.
struct DocumentViewport {
    std::optional<double> scale;
    std::optional<double> centerX;
    std::optional<double> centerY;

    bool isEmpty() const { return !scale && !centerX && !centerY; }
    Json toJson() const;
    static DocumentViewport fromJson(const Json &object);
};

// A shared resource kept so that a document read and written back keeps it.
struct DocumentAsset {
    QString id;
    QString type = QStringLiteral("image");
    QString source = QStringLiteral("base64");
    std::optional<QString> ref;
    std::optional<double> width;
    std::optional<double> height;
    Json custom = Json::object();

    Json toJson() const;
    static DocumentAsset fromJson(const Json &object);
};

struct CanvasDocument {
    QString schemaVersion = QStringLiteral("2.0");
    DocumentMetadata metadata;
    DocumentViewport viewport;
    QList<DocumentAsset> assets;
    QList<CanvasLayer> layers;
    QList<ElementPtr> elements;
    // Top-level keys the format does not know, in the order read; written back last.
    Json extras = Json::object();

    Json toJson() const;
};

enum class DocumentFormatSeverity { fatal };
QString toString(DocumentFormatSeverity severity); // "DocumentFormatSeverity.fatal"

// A problem that did not stop the read.
struct DocumentFormatWarning {
    QString message;
    std::optional<QString> elementId;
    std::optional<QString> elementType;
    std::optional<QString> field;
    std::optional<Json> rawElement;

    // "Warning: <message> type=<type> id=<id> field=<field>", the present parts only.
    QString toString() const;
};

// The read cannot go on: the object is empty, or "layers" or "elements" is no array.
class DocumentFormatException : public std::exception {
public:
    DocumentFormatException(QString message, QString field,
                            DocumentFormatSeverity severity = DocumentFormatSeverity::fatal);
    const QString &message() const { return _message; }
    const QString &field() const { return _field; }
    DocumentFormatSeverity severity() const { return _severity; }
    // "DocumentFormatException(DocumentFormatSeverity.fatal): <message> field=<field>"
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    QString _field;
    DocumentFormatSeverity _severity;
    std::string _what;
};

struct DocumentParseResult {
    CanvasDocument document;
    QList<DocumentFormatWarning> warnings;
};

} // namespace zorv::draw
