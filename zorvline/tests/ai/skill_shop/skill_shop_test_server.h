#pragma once
// The test shop server: the fake maker server on 127.0.0.1 over TLS with a throw-away
// certificate that the suite trusts, set as the shop's base address, with an in-memory
// catalogue of skills and their packages.
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/version/app_version_service.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace zorv::shoptest {

using test::FakeMakerServer;
using test::FakeReply;
using test::FakeRequest;
using test::ThrowAwayTlsIdentity;

// Trusts one throw-away certificate for the whole suite.
class ShopTls {
public:
    static const ThrowAwayTlsIdentity &identity() {
        static const ThrowAwayTlsIdentity id = [] {
            ThrowAwayTlsIdentity made = ThrowAwayTlsIdentity::generate();
            QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
            trusting.addCaCertificate(made.certificate());
            QSslConfiguration::setDefaultConfiguration(trusting);
            return made;
        }();
        return id;
    }
};

// A shop of skills; "api/skills" pages them, "api/skills/search" filters by name or
// description, "files/<id>.zip" serves each package.
class TestShopServer {
public:
    TestShopServer() : server(false, &ShopTls::identity()) {
        server.route("GET", QStringLiteral("api/skills"), [this](const FakeRequest &r) { return page(r, false); });
        server.route("GET", QStringLiteral("api/skills/search"), [this](const FakeRequest &r) { return page(r, true); });
    }
    QString baseUrl() const { return server.baseUrl() + QStringLiteral("api"); }
    QString fileUrl(const QString &path) const { return server.baseUrl() + path; }

    // Adds a skill whose first attachment is the package (served at files/<id>.zip).
    Json &addSkill(std::int64_t id, const QString &name, const QString &description, const QByteArray &package) {
        Json skill = {{"id", id}, {"name", name}, {"description", description}, {"status", "published"},
                      {"author", "测试作者"}, {"created_at", "2024-05-01T10:00:00+08:00"}};
        const QString path = QStringLiteral("files/%1.zip").arg(id);
        skill["attachments"] = Json::array({Json{{"id", id * 10}, {"file_name", (name + QStringLiteral(".zip")).toStdString()},
                                                 {"file_size", package.size()}, {"download_url", fileUrl(path).toStdString()},
                                                 {"download_count", id * 100}}});
        server.route("GET", path, [package](const FakeRequest &) { return FakeReply::raw(package, 200, "application/zip"); });
        skills.push_back(skill);
        return skills.back();
    }

    FakeMakerServer server;
    std::vector<Json> skills;

private:
    FakeReply page(const FakeRequest &r, bool search) {
        const int number = r.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt();
        const int size = r.queryValue(QStringLiteral("page_size")).value_or(QStringLiteral("20")).toInt();
        const QString keyword = r.queryValue(QStringLiteral("keyword")).value_or(QString()).toLower();
        std::vector<Json> hits;
        for (const Json &s : skills) {
            const QString text = (s["name"].get<QString>() + u' ' + QString::fromStdString(s.value("description", std::string()))).toLower();
            if (!search || keyword.isEmpty() || text.contains(keyword))
                hits.push_back(s);
        }
        Json list = Json::array();
        for (int i = (number - 1) * size; i < number * size && i < int(hits.size()); ++i)
            list.push_back(hits[std::size_t(i)]);
        return FakeReply::json(Json{{"code", 0}, {"message", "ok"},
                                    {"data", {{"list", list}, {"total", hits.size()}, {"page", number}, {"page_size", size}}}});
    }
};

// The temporary folder of the process (TMPDIR) pointed at a folder of the test's own while
// it lives, so that what an install leaves there is told apart from other tests' files.
class PrivateTempFolder {
public:
    PrivateTempFolder() : _saved(qgetenv("TMPDIR")), _had(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(_dir.path()));
    }
    ~PrivateTempFolder() {
        if (_had)
            qputenv("TMPDIR", _saved);
        else
            qunsetenv("TMPDIR");
    }
    // The install folders ("zorvline-skill-*") in it.
    QStringList installFolders() const {
        return QDir(_dir.path()).entryList({QStringLiteral("zorvline-skill-*")}, QDir::Dirs | QDir::Hidden);
    }

private:
    QTemporaryDir _dir;
    QByteArray _saved;
    bool _had;
};

// A configuration store of its own pointing the shop at a server.
class ShopConfig {
public:
    explicit ShopConfig(const QString &baseUrl) {
        configService().resetForTests();
        zorv::test::run(configService().init(_dir.path()));
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, baseUrl);
    }
    ~ShopConfig() { configService().resetForTests(); }

private:
    QTemporaryDir _dir;
};

} // namespace zorv::shoptest
