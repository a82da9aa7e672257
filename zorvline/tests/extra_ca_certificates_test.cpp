// The extra certificates of ZORVLINE_EXTRA_CA_CERTS: trusted besides the system's, a missing
// or empty file trusting nothing more.
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "core/utils/extra_ca_certificates.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

TEST(ExtraCaCertificates, TheNamedFilesCertificatesAreTrustedBesidesTheSystems) {
    // The default TLS configuration and the environment variable belong to the whole process, so
    // both are read before anything changes and put back at the end; otherwise later tests would
    // run with the generated certificate trusted.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const QByteArray savedVariable = qgetenv("ZORVLINE_EXTRA_CA_CERTS");
    QTemporaryDir dir;
    const test::ThrowAwayTlsIdentity identity = test::ThrowAwayTlsIdentity::generate();
    const QString pem = dir.filePath(QStringLiteral("extra.pem"));
    {
        QFile f(pem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(identity.certificatePem);
    }
    // Not an empty file despite the variable's name: it exists and can be read but holds no PEM
    // block, which sets it apart from the missing path.
    const QString empty = dir.filePath(QStringLiteral("empty.pem"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a certificate");
    }
    struct Case {
        const char *what;
        QString path;
        int added;
    };
    for (const Case &c : {Case{"unset", QString(), 0}, Case{"missing", dir.filePath(QStringLiteral("missing.pem")), 0},
                          Case{"no certificate", empty, 0}, Case{"one certificate", pem, 1}}) {
        // Each case starts from the saved configuration, so a certificate added by one case cannot
        // count in another.
        QSslConfiguration::setDefaultConfiguration(saved);
        if (c.path.isEmpty())
            qunsetenv("ZORVLINE_EXTRA_CA_CERTS");
        else
            qputenv("ZORVLINE_EXTRA_CA_CERTS", QFile::encodeName(c.path));
        test::LogCapture log;
        EXPECT_EQ(trustExtraCaCertificates(), c.added) << c.what;
        const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
        EXPECT_EQ(trusted.contains(identity.certificate()), c.added == 1) << c.what;
        if (c.added == 1) {
            // The system's authorities stay trusted.
            for (const QSslCertificate &system : QSslConfiguration::systemCaCertificates())
                EXPECT_TRUE(trusted.contains(system)) << c.what;
        }
        // A set variable must leave a [TLS] line even when it adds 0 certificates; only the unset
        // case stays silent.
        EXPECT_EQ(log.contains(QStringLiteral("[TLS]")), !c.path.isEmpty()) << c.what << log.text().toStdString();
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    // A null array means the variable was not set at all, while a set but empty one is put back as
    // empty.
    if (savedVariable.isNull())
        qunsetenv("ZORVLINE_EXTRA_CA_CERTS");
    else
        qputenv("ZORVLINE_EXTRA_CA_CERTS", savedVariable);
}
