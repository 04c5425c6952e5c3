// The capture stream's promise, kept by the fake the unit tests use and by the PulseAudio
// stream on a server of its own: a source is opened by its name only (no name is no
// microphone, never the server's default, which may be a speaker's monitor), a speaker's
// monitor says that it is one, and a server that is gone is a failure worth another try, not an
// answer.
#include "audio/pulse/PulseCaptureStream.h"
#include "core/QtScheduler.h"
#include "support/FakeAudio.h"
#include "support/PulseServer.h"
#include "support/WaitFor.h"

#include <atomic>
#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// The fake: the test plays the server, whose speaker is "spk".
class FakeCaptureDriver {
public:
    bool setUp()
    {
        m_stream.monitors = {QStringLiteral("spk.monitor")};
        return true;
    }
    CaptureStream& stream() { return m_stream; }
    /// Whether audio reaches `delivered` once the stream runs.
    bool audioArrives(const std::atomic<qsizetype>& delivered)
    {
        m_stream.feed(480, 0.1f);
        return delivered > 0;
    }
    bool loseServer()
    {
        m_stream.serverAway = Failure{QStringLiteral("No sound server is running.")};
        return true;
    }

private:
    FakeCaptureStream m_stream;
};

/// The PulseAudio stream on a server of the test's own, whose microphone is "mic" and speaker
/// "spk".
class PulseCaptureDriver {
public:
    bool setUp()
    {
        if (!m_server.start())
            return false;
        QString error;
        m_pulse = PulseContext::connect(QStringLiteral("quillmark-tests"), m_scheduler, error,
                                        m_server.address());
        if (!m_pulse)
            return false;
        m_stream = std::make_unique<PulseCaptureStream>(m_pulse, m_scheduler);
        return true;
    }
    CaptureStream& stream() { return *m_stream; }
    bool audioArrives(const std::atomic<qsizetype>& delivered)
    {
        return waitFor([&] { return delivered > 0; });
    }
    bool loseServer()
    {
        m_server.kill();
        return waitFor([this] {
            PulseContext::Lock lock(*m_pulse);
            return !m_pulse->isReady();
        });
    }

private:
    PulseServer m_server;
    QtScheduler m_scheduler;
    std::shared_ptr<PulseContext> m_pulse;
    std::unique_ptr<PulseCaptureStream> m_stream;
};

template <typename Driver> class CaptureStreamContract : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(driver.setUp()); }
    void TearDown() override { driver.stream().close(); }

    Driver driver;
};

using CaptureDrivers = ::testing::Types<FakeCaptureDriver, PulseCaptureDriver>;
TYPED_TEST_SUITE(CaptureStreamContract, CaptureDrivers);

TYPED_TEST(CaptureStreamContract, OpensTheNamedSourceAndNeverTheDefaultForNoName)
{
    CaptureStream& stream = this->driver.stream();
    const auto nameless = stream.open(QString());
    ASSERT_TRUE(std::holds_alternative<AudioCaptureError>(nameless));
    EXPECT_EQ(std::get<AudioCaptureError>(nameless), AudioCaptureError::noInputAvailable);

    const auto opened = stream.open(QStringLiteral("mic"));
    ASSERT_TRUE(std::holds_alternative<CaptureStream::Format>(opened));
    const auto& format = std::get<CaptureStream::Format>(opened);
    EXPECT_EQ(format.source, QStringLiteral("mic"));
    EXPECT_FALSE(format.monitor);
    EXPECT_GT(format.sampleRate, 0);
    EXPECT_GT(format.channels, 0);

    std::atomic<qsizetype> delivered = 0;
    stream.start([&](const float*, qsizetype frames) { delivered += frames; });
    EXPECT_TRUE(this->driver.audioArrives(delivered));
}

TYPED_TEST(CaptureStreamContract, ASpeakersMonitorSaysThatItIsOne)
{
    const auto opened = this->driver.stream().open(QStringLiteral("spk.monitor"));
    ASSERT_TRUE(std::holds_alternative<CaptureStream::Format>(opened));
    const auto& format = std::get<CaptureStream::Format>(opened);
    EXPECT_EQ(format.source, QStringLiteral("spk.monitor"));
    EXPECT_TRUE(format.monitor) << "capture must be able to refuse it";
}

TYPED_TEST(CaptureStreamContract, AGoneServerIsAFailureNotAnAnswer)
{
    ASSERT_TRUE(this->driver.loseServer());
    const auto opened = this->driver.stream().open(QStringLiteral("mic"));
    EXPECT_TRUE(std::holds_alternative<Failure>(opened))
        << "capture waits for such a server to come back";
}

} // namespace
} // namespace quillmark::testing
