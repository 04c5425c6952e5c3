// sign_in_stand_in: an authorization server on 127.0.0.1 that approves every sign-in, for
// measurements that need a signed-in program (bench/program_cost). Prints
// "AUTH_URI TOKEN_URI" once it listens, then serves until it is ended. Its ID tokens are the
// unsigned ones the identity platform's emulator accepts.
#include "support/FakeOAuthServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quillmark::testing::FakeOAuthServer server;
    std::printf("%s %s\n", server.authUri().toString().toUtf8().constData(),
                server.tokenUri().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
