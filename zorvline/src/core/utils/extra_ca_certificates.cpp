#include "core/utils/extra_ca_certificates.h"

#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace zorv {

int trustExtraCaCertificates() {
    const QString path = qEnvironmentVariable("ZORVLINE_EXTRA_CA_CERTS");
    if (path.isEmpty())
        return 0;
    QFile file(path);
    // A certificate bundle is small; a larger file is no bundle.
    constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) {
        LogUtil::warn(QStringLiteral("[TLS] ZORVLINE_EXTRA_CA_CERTS 无法读取: ") + path);
        return 0;
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty()) {
        LogUtil::warn(QStringLiteral("[TLS] ZORVLINE_EXTRA_CA_CERTS 中没有证书: ") + path);
        return 0;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting certificates ends the loading of the system's on demand: add them as well.
    configuration.addCaCertificates(QSslConfiguration::systemCaCertificates());
    configuration.addCaCertificates(extra);
    QSslConfiguration::setDefaultConfiguration(configuration);
    LogUtil::info(QStringLiteral("[TLS] 另外信任 %1 个证书: ").arg(extra.size()) + path);
    return int(extra.size());
}

} // namespace zorv
