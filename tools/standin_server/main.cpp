// tovrin-standin-server --port N --data DIR [--page-size N]
// Serves the account, sync, GitHub bridge and team routes of the maker's server on 127.0.0.1, keeping
// accounts in SQLite in DIR (synced records and teams stay in memory). Sign-up and reset codes and
// invitation links are printed here instead of being e-mailed. Starting a GitHub installation prints the
// return link to hand to the program ("tovrin tovrin://github/connected"). Repositories and commits of the
// bridge live in DIR/github.json; add them while it runs with, for example:
//   curl -X POST http://127.0.0.1:PORT/standin/github/repositories -d '{"owner":"octo","name":"app"}'
//   curl -X POST http://127.0.0.1:PORT/standin/github/repositories/octo/app/commits -d '{"message":"fixes KEY-1"}'
// To see how the program copes with refused pushes, refuse every push of the next device to push
// (answered with the status and message given; pulls still go through) until it is stopped:
//   curl -X POST http://127.0.0.1:PORT/standin/sync/refuse-pushes -d '{"status":409,"message":"Not now"}'
//   curl -X DELETE http://127.0.0.1:PORT/standin/sync/refuse-pushes
// ("kind": "timeBlock" in the body refuses only pushes holding such a record.)
// To see how it copes with a damaged page, answer the next pull (of that account's devices, with
// ?email=) with the body as it is, once; DELETE withdraws a page not served yet:
//   curl -X POST 'http://127.0.0.1:PORT/standin/sync/next-pull?email=you@example.com' -d '{"records":[5,null],"hasMore":false,"cursor":null}'
//   curl -X DELETE http://127.0.0.1:PORT/standin/sync/next-pull
// --page-size N answers each pull with at most N records, so a device meets pulls that need many pages
// (and pulls cut at the program's page limit) without thousands of records.
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_bridge.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_sync.h"
#include "support/standin/standin_teams.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovrin-standin-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for Tovrin's account server, on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder for the server's SQLite file."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption pageSizeOption(QStringLiteral("page-size"),
                                            QStringLiteral("Records in one pull page (at least 1; the server's own size when not given)."),
                                            QStringLiteral("N"));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.addOption(pageSizeOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tovrin-standin-server: --port needs a number from 0 to 65535\n");
        return 2;
    }
    if (!parser.isSet(dataOption) || parser.value(dataOption).isEmpty()) {
        std::fprintf(stderr, "tovrin-standin-server: --data DIR is required\n");
        return 2;
    }
    bool pageSizeOk = true;
    const int pageSize = parser.isSet(pageSizeOption) ? parser.value(pageSizeOption).toInt(&pageSizeOk) : 0;
    if (parser.isSet(pageSizeOption) && (!pageSizeOk || pageSize < 1)) {
        std::fprintf(stderr, "tovrin-standin-server: --page-size needs a number of at least 1\n");
        return 2;
    }

    try {
        tovrin::test::StandInServer server(tovrin::test::StandInOptions{quint16(port), parser.value(dataOption)});
        if (pageSize > 0)
            server.sync().setPageSize(pageSize);
        server.accounts().setCodeSink([](const QString &email, const QString &purpose, const QString &code) {
            std::printf("%s code for %s: %s\n", qPrintable(purpose), qPrintable(email), qPrintable(code));
            std::fflush(stdout);
        });
        server.bridge().setReturnLinkSink([](const QString &link) {
            std::printf("GitHub installation started; when it is done, give the program this link: %s\n", qPrintable(link));
            std::fflush(stdout);
        });
        server.teams().setLinkSink([](const QString &email, const QString &link) {
            std::printf("invitation link for %s: %s\n", qPrintable(email), qPrintable(link));
            std::fflush(stdout);
        });
        server.sync().setNoticeSink([](const QString &notice) {
            std::printf("%s\n", qPrintable(notice));
            std::fflush(stdout);
        });
        std::printf("listening on http://127.0.0.1:%u\n", unsigned(server.port()));
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tovrin-standin-server: %s\n", e.what());
        return 1;
    }
}
