/*
 * Turns the gateway's command line into a GatewayOptions value and supplies its help text. parse
 * walks the arguments once, filling fields over their defaults, then checks the combinations:
 * exactly one of a token and --dev, --live never with --scenario, --model only with --live, and no
 * empty token. A scenario file is loaded during parsing, so its errors come back through the same
 * error string.
 */
#include "GatewayOptions.h"

#include <QFile>

namespace quillmark::gateway {

// The defaults listed here repeat the field initialisers of GatewayOptions, so a changed default
// needs changing in both.
QString GatewayOptions::usage()
{
    return QStringLiteral(
        "usage: quillmark-gateway (--token TOKEN | --token-file FILE | --dev) [options]\n"
        "\n"
        "  --token TOKEN        accept this bearer token only; any other is closed with 4001\n"
        "  --token-file FILE    the same, with the token read from FILE\n"
        "  --dev                accept any non-empty bearer token, and serve the local sign-in\n"
        "                       pages (the development account dev@quillmark.local)\n"
        "  --host ADDRESS       listen address (default 127.0.0.1)\n"
        "  --port PORT          listen port (default 8080; 0 picks a free one)\n"
        "  --path PATH          WebSocket path (default /v1/stream)\n"
        "  --record FILE        write every received message to FILE as JSON lines\n"
        "  --scenario FILE      what to send after each client message, and faults to inject\n"
        "  --signin-port PORT   with --dev: the sign-in pages' port on 127.0.0.1 (default 8081;\n"
        "                       0 picks a free one)\n"
        "  --client-id ID       with --dev: the OAuth client the sign-in pages accept (default\n"
        "                       quillmark-dev.apps.googleusercontent.com)\n"
        "  --live               hear and speak: recognise each turn's audio, answer typed and\n"
        "                       spoken commands (type WORDS, press KEYS, highlight the top\n"
        "                       left/top right/bottom left/bottom right/middle, remind me WORDS)\n"
        "                       and say the answers; not with --scenario\n"
        "  --model DIR          the speech model folder of --live\n"
        "                       (default /usr/share/pocketsphinx/model/en-us)\n"
        "\n"
        "Prints \"listening on URL\" once it accepts connections and, with --dev, then\n"
        "\"sign-in on URL\": the authorization address is URL/o/oauth2/v2/auth and the token\n"
        "address URL/token. With --live it then prints one line after each reply:\n"
        "  turn C.N heard=\"TEXT\" recognise_ms=R first_speech_ms=F speech_ms=S\n"
        "C is the connection, N its turn; R runs from end_audio to the final transcript, F from\n"
        "the final transcript (or the text message) to the first speech sent, S is the time the\n"
        "whole reply took to synthesise; \"none\" where a figure does not apply.\n");
}

std::optional<GatewayOptions> GatewayOptions::parse(const QStringList& arguments, QString& error)
{
    GatewayOptions options;
    // These flags let the checks after the loop tell an option that was given from a default.
    bool haveToken = false;
    bool haveScenario = false;
    bool haveModel = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // again as an option name.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            return arguments[++i];
        };
        // --dev and --live are the only options that take no value.
        if (name == u"--dev") {
            options.dev = true;
            continue;
        }
        if (name == u"--live") {
            options.live = true;
            continue;
        }
        // The value is taken before the name is matched, so an unrecognised option also consumes
        // the argument after it.
        const std::optional<QString> v = value();
        if (!v)
            return std::nullopt;
        // A later --token or --token-file replaces an earlier one.
        if (name == u"--token") {
            options.token = v->toUtf8();
            haveToken = true;
        } else if (name == u"--token-file") {
            QFile file(*v);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read %1: %2").arg(*v, file.errorString());
                return std::nullopt;
            }
            // Trimmed, so a trailing newline in the file is not part of the token; a file of only
            // whitespace yields an empty token, refused below.
            options.token = file.readAll().trimmed();
            haveToken = true;
        } else if (name == u"--host") {
            // Only a literal address is accepted; a host name such as localhost is refused.
            if (!options.host.setAddress(*v)) {
                error = QStringLiteral("%1 is not an IP address").arg(*v);
                return std::nullopt;
            }
        } else if (name == u"--port" || name == u"--signin-port") {
            bool ok = false;
            const uint port = v->toUInt(&ok);
            // toUInt fails on non-digits; 70000 parses but fails the range check.
            if (!ok || port > 65535) {
                error = QStringLiteral("%1 is not a port").arg(*v);
                return std::nullopt;
            }
            (name == u"--port" ? options.port : options.signInPort) = quint16(port);
        } else if (name == u"--client-id") {
            if (v->isEmpty()) {
                error = QStringLiteral("the client id is empty");
                return std::nullopt;
            }
            options.clientId = *v;
        } else if (name == u"--path") {
            options.path = *v;
        } else if (name == u"--record") {
            options.recordPath = *v;
        } else if (name == u"--scenario") {
            std::optional<Scenario> scenario = Scenario::load(*v, error);
            if (!scenario)
                return std::nullopt;
            options.scenario = std::move(*scenario);
            haveScenario = true;
        } else if (name == u"--model") {
            options.modelFolder = *v;
            haveModel = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
    }
    // Equal means both or neither: a token together with --dev, or no way at all to accept a
    // client.
    if (haveToken == options.dev) {
        error = QStringLiteral("give exactly one of --token, --token-file and --dev");
        return std::nullopt;
    }
    if (options.live && haveScenario) {
        error = QStringLiteral("--scenario and --live cannot be combined");
        return std::nullopt;
    }
    if (haveModel && !options.live) {
        error = QStringLiteral("--model needs --live");
        return std::nullopt;
    }
    // Reached only with a token and without --dev, since the two together were refused above.
    if (haveToken && options.token.isEmpty()) {
        error = QStringLiteral("the token is empty");
        return std::nullopt;
    }
    return options;
}

} // namespace quillmark::gateway
