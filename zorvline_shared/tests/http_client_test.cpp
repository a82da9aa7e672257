// Requests to names under "invalid" end as "host not found" without a lookup; others go out as before.
#include "zorvline_shared/http_handles.h"
#include "testsupport/test_support.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zorv;

// "invalid" counts only as the last label, in any letter case and with or without the root dot at
// the end. "invalid.example" has it first and "zorvlineinvalid" has no dot before it, so both are
// ordinary names, as is an empty host.
TEST(HttpClient, NamesUnderInvalidAreReserved) {
    struct Case {
        const char *host;
        bool reserved;
    };
    for (const Case &c : {Case{"update.zorvline.invalid", true}, Case{"API.Zorvline.INVALID", true},
                          Case{"assets.zorvline.invalid.", true}, Case{"invalid", true}, Case{"invalid.", true},
                          Case{"invalid.example", false}, Case{"zorvlineinvalid", false}, Case{"127.0.0.1", false},
                          Case{"localhost", false}, Case{"", false}})
        EXPECT_EQ(isReservedInvalidHost(QString::fromUtf8(c.host)), c.reserved) << c.host;
}

TEST(HttpClient, ARequestToAnInvalidNameEndsOnceAsHostNotFound) {
    HttpClientHandle http = newHttpClient();
    for (const char *url : {"https://update.zorvline.invalid/api/versions/latest", "http://Assets.Zorvline.Invalid./x.png"}) {
        HttpReplyHandle reply(http->get(QNetworkRequest(QUrl(QString::fromUtf8(url)))));
        // The handlers are connected after get() has returned, so an end signalled inside get()
        // would go uncounted and the wait below would time out.
        int finished = 0;
        int errors = 0;
        QObject::connect(reply.get(), &QNetworkReply::finished, [&] { ++finished; });
        QObject::connect(reply.get(), &QNetworkReply::errorOccurred, [&] { ++errors; });
        EXPECT_FALSE(reply->isFinished()) << "ends on the event loop, as any reply does";
        ASSERT_TRUE(test::waitUntil([&] { return finished > 0; })) << url;
        // The loop keeps running after the first finished signal, so that a second one still in
        // the queue would be counted too.
        test::pump(std::chrono::milliseconds(50));
        EXPECT_EQ(finished, 1) << url;
        EXPECT_EQ(errors, 1) << url;
        EXPECT_TRUE(reply->isFinished());
        EXPECT_EQ(reply->error(), QNetworkReply::HostNotFoundError) << url;
        EXPECT_TRUE(reply->readAll().isEmpty());
        EXPECT_EQ(reply->url(), QUrl(QString::fromUtf8(url)));
    }
}

TEST(HttpClient, AnAbortedRequestToAnInvalidNameEndsAsCancelled) {
    HttpClientHandle http = newHttpClient();
    HttpReplyHandle reply(http->get(QNetworkRequest(QUrl(QStringLiteral("https://update.zorvline.invalid/")))));
    int finished = 0;
    QObject::connect(reply.get(), &QNetworkReply::finished, [&] { ++finished; });
    // No event loop runs between abort() and the checks, so abort() itself has to signal the end
    // and set the error before it returns. The pump afterwards gives the end that get() queued its
    // chance to arrive, and the count must stay at 1.
    reply->abort();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(finished, 1) << "the queued end does not come again";
}

TEST(HttpClient, OtherHostsAreAskedAsBefore) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray asked;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&asked, socket] {
            asked += socket->readAll();
            // A request may arrive in several pieces, so they are collected and the answer waits
            // for the blank line that ends the headers.
            if (asked.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        });
    });
    HttpClientHandle http = newHttpClient();
    // listen() was given no port and the system picks a free one, so the address can only be built
    // once the server listens.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/versions/latest").arg(server.serverPort()));
    HttpReplyHandle reply(http->get(QNetworkRequest(url)));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), QByteArray("ok"));
    EXPECT_TRUE(asked.startsWith("GET /versions/latest HTTP/1.1"));
}
