#include "GatewayOptions.h"
#include "GatewayServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace quillmark::gateway;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmark-gateway"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(qPrintable(GatewayOptions::usage()), stdout);
        return 0;
    }
    QString error;
    std::optional<GatewayOptions> options = GatewayOptions::parse(arguments, error);
    if (!options) {
        std::fprintf(stderr, "quillmark-gateway: %s\n%s", qPrintable(error),
                     qPrintable(GatewayOptions::usage()));
        return 2;
    }
    GatewayServer server(std::move(*options));
    if (!server.start(error)) {
        std::fprintf(stderr, "quillmark-gateway: %s\n", qPrintable(error));
        return 1;
    }
    // The recording is written unbuffered, so ending the process with a signal loses nothing.
    std::printf("listening on %s\n", qPrintable(server.url().toString()));
    std::fflush(stdout);
    return application.exec();
}
