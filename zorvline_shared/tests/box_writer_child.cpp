// Writes to a box in a tight loop until killed. Used by the crash test.
// Usage: box_writer_child <folder> <payload-bytes> [<filler-bytes>]
// A filler makes the box large enough to take its changes into a log.
#include "zorvline_shared/box_store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    zorv::BoxStore store;
    store.init(QString::fromLocal8Bit(argv[1]));
    auto box = store.openBoxSync(QStringLiteral("config"));
    const std::string payload(size_t(std::atoi(argv[2])), 'x');
    if (argc > 3 && std::atoi(argv[3]) > 0) {
        box->put(QStringLiteral("filler"), std::string(size_t(std::atoi(argv[3])), 'f'));
        box->flushSync();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (long i = 1;; ++i) {
        box->put(QStringLiteral("counter"), i);
        box->put(QStringLiteral("payload"), zorv::Json{{"counter", i}, {"data", payload}});
        if (i % 64 == 0)
            box->flushSync();
    }
}
