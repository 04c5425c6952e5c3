/*
 * Starts the gateway process. `--help` or `-h` is checked before parsing, so help still prints
 * when the other arguments are unusable. Otherwise the rest is parsed into options; in dev mode
 * the sign-in pages start listening first; then the server is started with the options moved into
 * it, its address is printed and the event loop runs. The exit status is 0 for help, 2 for an
 * unusable command line and 1 when a listener cannot start.
 */
#include "DevSignInPages.h"
#include "GatewayOptions.h"
#include "GatewayServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace quillmark::gateway;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmark-gateway"));

    // `mid(1)` drops the program's own name, so the parser sees only the real arguments.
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
    // Declared outside the `if` so the sign-in pages stay alive while `application.exec()` runs.
    std::unique_ptr<DevSignInPages> signIn;
    if (options->dev) {
        signIn = std::make_unique<DevSignInPages>(options->clientId);
        if (!signIn->listen(options->signInPort)) {
            std::fprintf(stderr,
                         "quillmark-gateway: cannot serve the sign-in pages on 127.0.0.1:%u "
                         "(in use?); --signin-port 0 picks a free port\n",
                         unsigned(options->signInPort));
            return 1;
        }
    }
    GatewayServer server(std::move(*options));
    if (!server.start(error)) {
        std::fprintf(stderr, "quillmark-gateway: %s\n", qPrintable(error));
        return 1;
    }
    // The recording is written unbuffered, so ending the process with a signal loses nothing.
    // The first line is what scripts wait for; the sign-in pages' address follows it.
    std::printf("listening on %s\n", qPrintable(server.url().toString()));
    if (signIn)
        std::printf("sign-in on %s\n", qPrintable(signIn->url().toString()));
    // A pipe makes stdout fully buffered, so without the flush a script waiting for the first line
    // could wait forever.
    std::fflush(stdout);
    return application.exec();
}
