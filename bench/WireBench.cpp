// Cost of the gateway messages on the hot paths: every event is decoded on arrival, and a
// hello/end_audio pair goes out with every turn.
#include "wire/ClientMessage.h"
#include "wire/ServerMessage.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmark;

// Builds the QByteArray once outside the loop, so only ServerMessage::decode is timed. Iterations
// times the input length gives the bytes-per-second rate the benchmark reports.
void decode(benchmark::State& state, const char* json)
{
    const QByteArray bytes(json);
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerMessage::decode(bytes));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// Each capture is timed as its own case and named after its second argument, with the JSON text
// passed as `json`.
BENCHMARK_CAPTURE(
    decode, transcript,
    R"({"type":"transcript","text":"open the door and then type hello","final":false})");
BENCHMARK_CAPTURE(
    decode, key,
    R"({"type":"key","actions":[{"key":"a","modifiers":["cmd"]},{"key":"delete","repeat":3}]})");
BENCHMARK_CAPTURE(
    decode, billing,
    R"({"type":"billing","balanceUsd":4.5,"subscriptionActive":true,"subscriptionStatus":"active","currentPeriodEnd":1767225600})");
// Unterminated JSON, so the timing covers how decode handles input that does not parse.
BENCHMARK_CAPTURE(decode, malformed, R"({"type":"transcript","text":"unterminated)");

void encodeHello(benchmark::State& state)
{
    // The message is built once, so the loop times only jsonData(). DoNotOptimize keeps the
    // compiler from dropping each result.
    const ClientMessage hello =
        ClientMessage::hello(QStringLiteral("3f2a6c1e-4b7d-4e2a-9c1f-8d7e6b5a4c3d"), 16000,
                             QStringLiteral("pcm_s16le"), TypeFormat::plaintext);
    for (auto _ : state)
        benchmark::DoNotOptimize(hello.jsonData());
}
BENCHMARK(encodeHello);

} // namespace

BENCHMARK_MAIN();
