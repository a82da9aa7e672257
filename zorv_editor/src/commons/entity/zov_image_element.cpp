/*
 * Holds an image's id, file, pixel sizes and optional display sizes, and writes them as JSON,
 * Markdown and HTML. Both JSON writers put the base keys first and keep the same key order after
 * them. An image can be duplicated in two ways: clone keeps everything, while copy takes the image
 * itself and its indent.
 */
#include "zorv_editor/entity/zov_image_element.h"

#include "commons/entity/element_json_read.h"
#include "commons/entity/element_json_write.h"
#include "zorv_editor/entity/element_export.h"

namespace zorv::editor {

using namespace detail;

ZovImageElement::ZovImageElement(QString id, QString file, qint64 width, qint64 height, std::optional<double> showWidth,
                                 std::optional<double> showHeight, std::optional<QString> childNote,
                                 std::optional<bool> checked)
    : ZovElement(QStringLiteral("image")), id(std::move(id)), file(std::move(file)), width(width), height(height),
      showWidth(showWidth), showHeight(showHeight) {
    // Assigned in the body because childNote belongs to the base class, out of reach of the
    // initializer list; this-> tells it from the parameter of the same name.
    this->childNote = std::move(childNote);
    this->checked = checked;
}

std::unique_ptr<ZovElement> ZovImageElement::clone() const { return std::make_unique<ZovImageElement>(*this); }

// childNote, level, url, alignment and the other base properties are not carried over; they stay
// as the constructor leaves them.
ZovImageElement ZovImageElement::copy() const {
    ZovImageElement image(id, file, width, height, showWidth, showHeight);
    image.indent = indent;
    return image;
}

Json ZovImageElement::toJson() const {
    Json out = Json::object();
    writeBaseKeys(out);
    out["id"] = id.toStdString();
    out["file"] = file.toStdString();
    out["width"] = width;
    out["height"] = height;
    // An unset display size is written as null, whereas an unset base property has no key at all.
    out["showWidth"] = showWidth ? Json(*showWidth) : Json(nullptr);
    out["showHeight"] = showHeight ? Json(*showHeight) : Json(nullptr);
    return out;
}

void ZovImageElement::appendJson(std::string &out) const {
    appendBaseKeys(out);
    appendJsonKey(out, "id");
    appendJsonString(out, id);
    appendJsonKey(out, "file");
    appendJsonString(out, file);
    appendJsonKey(out, "width");
    appendJsonInt(out, width);
    appendJsonKey(out, "height");
    appendJsonInt(out, height);
    appendJsonKey(out, "showWidth");
    if (showWidth)
        appendJsonReal(out, *showWidth);
    else
        out += "null";
    appendJsonKey(out, "showHeight");
    if (showHeight)
        appendJsonReal(out, *showHeight);
    else
        out += "null";
    out += '}';
}

QString ZovImageElement::getMarkDown(const FilePathBuilder &filePathBuilder) const {
    std::optional<QString> path;
    if (filePathBuilder)
        path = filePathBuilder(id);
    // Reached when no builder was given and also when the builder has no path for this id; the id
    // a1.png then gives ![](assets/a1.png).
    if (!path)
        path = QLatin1String("assets/") + id;
    return QLatin1String("![](") + *path + QLatin1Char(')');
}

// Uses width and height, not the display sizes. The file is written twice, as src and as an
// attribute of its own.
QString ZovImageElement::getHtml() const {
    return QLatin1String("<img src=\"") + htmlAttributeEscape(file) + QLatin1String("\" id=\"") + htmlAttributeEscape(id) +
           QLatin1String("\" width=\"") + QString::number(width) + QLatin1String("\" height=\"") +
           QString::number(height) + QLatin1String("\" file=\"") + htmlAttributeEscape(file) + QLatin1String("\"/>");
}

} // namespace zorv::editor
