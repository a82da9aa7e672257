#include "kit/theme/theme_service.h"

#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/json.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>

namespace zorv {

ThemeServiceImpl &ThemeServiceImpl::instance() {
    static ThemeServiceImpl service;
    return service;
}

ThemeServiceImpl &themeService() { return ThemeServiceImpl::instance(); }

ConfigService &ThemeServiceImpl::store() const { return _store ? *_store : configService(); }

std::optional<QString> ThemeServiceImpl::readText(const QString &key, const std::optional<QString> &def) const {
    return store().readConfig<QString>(key, def);
}

void ThemeServiceImpl::writeText(const QString &key, const std::optional<QString> &value) {
    store().writeConfig<QString>(key, value);
}

QString ThemeServiceImpl::doubleToText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"n"))
        text += QStringLiteral(".0");
    return text;
}

std::optional<ArgbColor> ThemeServiceImpl::colorFromText(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ArgbColor::fromArgb32(std::uint32_t(quint64(v) & 0xFFFFFFFFu));
}

QString ThemeServiceImpl::colorToText(const ArgbColor &value) { return QString::number(value.toArgb32()); }

namespace {
std::optional<double> parseReal(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

std::optional<QString> ThemeServiceImpl::readBrightness() const {
    return readText(ThemeKeys::brightness, QStringLiteral("light"));
}
std::optional<ArgbColor> ThemeServiceImpl::readPrimaryColor() const {
    return colorFromText(readText(ThemeKeys::primaryColor, QStringLiteral("4280391411")));
}
std::optional<ArgbColor> ThemeServiceImpl::readBackgroundColor() const {
    return colorFromText(readText(ThemeKeys::backgroundColor, std::nullopt));
}
std::optional<QString> ThemeServiceImpl::readBackgroundImage() const {
    return readText(ThemeKeys::backgroundImage, std::nullopt);
}
std::optional<ArgbColor> ThemeServiceImpl::readBackgroundImageColor() const {
    return colorFromText(readText(ThemeKeys::backgroundImageColor, std::nullopt));
}
double ThemeServiceImpl::readBackgroundImageOpacity() const {
    return parseReal(readText(ThemeKeys::backgroundImageOpacity, QStringLiteral("1.0"))).value_or(1.0);
}
std::optional<QString> ThemeServiceImpl::readFontFamily() const {
    return readText(ThemeKeys::fontFamily, QStringLiteral("OppoSans"));
}
double ThemeServiceImpl::readFontSize() const {
    const auto text = readText(ThemeKeys::fontSize, QStringLiteral("16.0"));
    if (!text)
        throw std::runtime_error("theme.fontSize has no value: the configuration store is not open");
    return parseReal(text).value_or(16.0);
}
std::optional<QString> ThemeServiceImpl::readDesktopThemeScheme() const {
    return readText(ThemeKeys::desktopScheme, QStringLiteral("classic"));
}

QStringList ThemeServiceImpl::readHistoryBackgroundImages() const {
    const auto text = readText(ThemeKeys::historyImages, QStringLiteral("[]"));
    QStringList out;
    if (!text)
        return out;
    // Throws on text that is not JSON.
    const Json decoded = Json::parse(text->toStdString()); // own data: our settings
    if (decoded.is_null())
        return out;
    if (!decoded.is_array())
        throw std::runtime_error("theme.historyImages is not a JSON list");
    for (const auto &e : decoded)
        out.append(e.is_string() ? e.get<QString>() : QString::fromStdString(e.dump()));
    return out;
}

QCoro::Task<> ThemeServiceImpl::init() {
    brightness = readBrightness();
    primaryColor = readPrimaryColor();
    backgroundImage = readBackgroundImage();
    backgroundImageOpacity = readBackgroundImageOpacity();
    backgroundImageColor = readBackgroundImageColor();
    fontFamily = readFontFamily();
    fontSize = readFontSize();
    desktopThemeScheme = readDesktopThemeScheme();
    notifyListeners();
    co_return;
}

void ThemeServiceImpl::setBrightness(const QString &value) {
    brightness = value;
    writeText(ThemeKeys::brightness, value);
    notifyListeners();
}
void ThemeServiceImpl::setPrimaryColor(const ArgbColor &value) {
    primaryColor = value;
    writeText(ThemeKeys::primaryColor, colorToText(value));
    notifyListeners();
}
void ThemeServiceImpl::setBackgroundColor(const ArgbColor &value) {
    writeText(ThemeKeys::backgroundColor, colorToText(value));
    notifyListeners();
}
void ThemeServiceImpl::setBackgroundImage(const std::optional<QString> &path) {
    backgroundImage = path;
    writeText(ThemeKeys::backgroundImage, path);
    notifyListeners();
}
void ThemeServiceImpl::setBackgroundImageColor(const std::optional<ArgbColor> &value) {
    backgroundImageColor = value;
    writeText(ThemeKeys::backgroundImageColor, value ? std::optional<QString>(colorToText(*value)) : std::nullopt);
    notifyListeners();
}
void ThemeServiceImpl::setBackgroundImageOpacity(double value) {
    backgroundImageOpacity = value;
    writeText(ThemeKeys::backgroundImageOpacity, doubleToText(value));
    notifyListeners();
}
void ThemeServiceImpl::setFontSize(double value) {
    fontSize = value;
    writeText(ThemeKeys::fontSize, doubleToText(value));
    notifyListeners();
}
void ThemeServiceImpl::setDesktopThemeScheme(const QString &id) {
    desktopThemeScheme = id;
    writeText(ThemeKeys::desktopScheme, id);
    notifyListeners();
}
void ThemeServiceImpl::setHistoryBackgroundImages(const QStringList &paths) {
    Json list = Json::array();
    for (const auto &p : paths)
        list.push_back(p);
    writeText(ThemeKeys::historyImages, QString::fromStdString(list.dump()));
    notifyListeners();
}
void ThemeServiceImpl::addHistoryBackgroundImage(const QString &path) {
    QStringList list = readHistoryBackgroundImages();
    list.append(path);
    setHistoryBackgroundImages(list);
}
QString ThemeServiceImpl::backgroundsFolder() { return SpaceUtil::documentsDir() + QStringLiteral("/backgrounds"); }

namespace {
// The history holds copies saved into the backgrounds folder; a stored path
// is still outside input, so only an entry of that folder itself is deleted
// (".." and links in the folders above resolved).
bool isInBackgroundsFolder(const QString &path) {
    const QString folder = QFileInfo(ThemeServiceImpl::backgroundsFolder()).canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo file(path);
    return QFileInfo(file.absolutePath()).canonicalFilePath() == folder && file.fileName() != u"." &&
           file.fileName() != u"..";
}
} // namespace

void ThemeServiceImpl::removeHistoryBackgroundImage(const QString &path) {
    QStringList list = readHistoryBackgroundImages();
    const bool inHistory = list.removeOne(path);
    if (inHistory && isInBackgroundsFolder(path)) {
        const QFileInfo file(path);
        if (file.isFile() || file.isSymLink())
            QFile::remove(file.absoluteFilePath());
    }
    setHistoryBackgroundImages(list);
}

} // namespace zorv
