// The playback stream's promise, kept by the fake the unit tests use and by the PulseAudio
// stream on a server of its own: every buffer written comes back exactly once, played (in the
// order written) or dropped (flushed, the stream made again, the server gone).
#include "audio/pulse/PulsePlaybackStream.h"
#include "core/QtScheduler.h"
#include "support/FakeAudio.h"
#include "support/PulseServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<quint64>;

/// What a stream reported, from whichever thread it reported on.
class Reports {
public:
    // Gives the stream one callback for played ids and one for dropped ids, and leaves the third
    // member empty.
    PlaybackStream::Callbacks callbacks()
    {
        // Both lambdas capture this, so the stream must not call them once this Reports is gone;
        // TearDown clears the stream's callbacks because reports, declared after driver, is
        // destroyed first.
        return {[this](quint64 id) { add(id, true); }, [this](quint64 id) { add(id, false); }, {}};
    }
    Ids played() const
    {
        std::lock_guard lock(m_mutex);
        return m_played;
    }
    Ids dropped() const
    {
        std::lock_guard lock(m_mutex);
        return m_dropped;
    }
    // Played and dropped together, so reportsReach(n) waits for n outcomes of either kind.
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_played.size() + m_dropped.size();
    }
    /// Ids reported more than once.
    Ids repeated() const
    {
        std::lock_guard lock(m_mutex);
        return m_repeated;
    }

private:
    // Called from whichever thread the stream reports on, hence the lock; a repeated id is still
    // appended to its list, so it also shows up as an extra entry there.
    void add(quint64 id, bool played)
    {
        std::lock_guard lock(m_mutex);
        // insert's second is false when the id was already seen.
        if (!m_seen.insert(id).second)
            m_repeated.push_back(id);
        (played ? m_played : m_dropped).push_back(id);
    }

    mutable std::mutex m_mutex;
    Ids m_played;
    Ids m_dropped;
    Ids m_repeated;
    std::set<quint64> m_seen;
};

/// The fake: the test plays the server.
class FakeDriver {
public:
    // The fake needs no server, so setting up cannot fail.
    bool setUp() { return true; }
    PlaybackStream& stream() { return m_stream; }
    /// Lets the server play what it has, until `done` holds.
    bool settle(const std::function<bool()>& done)
    {
        // The fake plays synchronously, so done is checked once, with no waiting.
        m_stream.playAll();
        return done();
    }
    bool loseServer()
    {
        m_stream.breakStream();
        return true;
    }
    bool serverBack()
    {
        m_stream.restore();
        return true;
    }

private:
    FakePlaybackStream m_stream;
};

/// The PulseAudio stream on a server of the test's own.
class PulseDriver {
public:
    bool setUp()
    {
        // A server that will not start makes SetUp's assertion fail.
        if (!m_server.start())
            return false;
        QString error;
        // Connects to this test's own server by its address, not the user's; the error text is not
        // checked.
        m_pulse = PulseContext::connect(QStringLiteral("quillmark-tests"), m_scheduler, error,
                                        m_server.address());
        if (!m_pulse)
            return false;
        m_stream = std::make_unique<PulsePlaybackStream>(m_pulse);
        return true;
    }
    PlaybackStream& stream() { return *m_stream; }
    // The real server plays in real time; 20 s is the ceiling for the reports to arrive.
    bool settle(const std::function<bool()>& done) { return waitFor(done, 20s); }
    bool loseServer()
    {
        // Returns only once the context has noticed the loss, so the test's next steps run against
        // a lost server.
        m_server.kill();
        return waitFor([this] { return !connected(); });
    }
    bool serverBack()
    {
        // A restarted server counts as back only when the context is ready on it again.
        return m_server.start() && waitFor([this] { return connected(); });
    }

private:
    bool connected()
    {
        // The context is locked while its state is read.
        PulseContext::Lock lock(*m_pulse);
        return m_pulse->isReady();
    }

    PulseServer m_server;
    QtScheduler m_scheduler;
    std::shared_ptr<PulseContext> m_pulse;
    std::unique_ptr<PulsePlaybackStream> m_stream;
};

template <typename Driver> class PlaybackStreamContract : public ::testing::Test {
public:
    // Callbacks are set before configure, and configure uses 24000 Hz because sound() counts
    // samples at that rate.
    void SetUp() override
    {
        ASSERT_TRUE(driver.setUp());
        driver.stream().setCallbacks(reports.callbacks());
        ASSERT_TRUE(driver.stream().configure(24000, QString()));
    }
    void TearDown() override
    {
        // Every test ends by checking that no id was reported twice.
        EXPECT_EQ(reports.repeated(), Ids{}) << "reported more than once";
        driver.stream().setCallbacks({});
    }
    /// `seconds` of quiet sound at 24 kHz.
    static std::vector<float> sound(double seconds)
    {
        // For example, 0.05 s gives 1200 samples and 2 s gives 48000.
        return std::vector<float>(std::size_t(seconds * 24000), 0.1f);
    }
    bool reportsReach(std::size_t count)
    {
        return driver.settle([&] { return reports.count() >= count; });
    }

    Driver driver;
    Reports reports;
};

using PlaybackDrivers = ::testing::Types<FakeDriver, PulseDriver>;
// Each typed test runs once with FakeDriver and once with PulseDriver.
TYPED_TEST_SUITE(PlaybackStreamContract, PlaybackDrivers);

TYPED_TEST(PlaybackStreamContract, EveryBufferIsPlayedOnceInTheOrderWritten)
{
    PlaybackStream& stream = this->driver.stream();
    for (quint64 id = 1; id <= 5; ++id)
        stream.write(this->sound(0.05), id);
    stream.play();
    ASSERT_TRUE(this->reportsReach(5));
    EXPECT_EQ(this->reports.played(), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(this->reports.dropped(), Ids{});
}

TYPED_TEST(PlaybackStreamContract, FlushingOrMakingTheStreamAgainDropsWhatIsQueued)
{
    PlaybackStream& stream = this->driver.stream();
    stream.write(this->sound(2), 1);
    stream.write(this->sound(2), 2);
    stream.play();
    // The check right after, with no waiting, requires flush to report the drops before it
    // returns.
    stream.flush();
    EXPECT_EQ(this->reports.dropped(), (Ids{1, 2})) << "reported within the flush";

    stream.write(this->sound(2), 3);
    stream.play();
    // Configuring again at 16000 Hz drops buffer 3, still queued, before configure returns.
    ASSERT_TRUE(stream.configure(16000, QString()));
    EXPECT_EQ(this->reports.dropped(), (Ids{1, 2, 3}));

    // 800 samples at the new 16000 Hz rate is 0.05 s.
    stream.write(std::vector<float>(800, 0.1f), 4);
    stream.play();
    ASSERT_TRUE(this->reportsReach(4));
    EXPECT_EQ(this->reports.played(), Ids{4}) << "and the stream plays on";
}

TYPED_TEST(PlaybackStreamContract, ALostServerDropsWhatItHadAndWhatComesUntilItIsBack)
{
    PlaybackStream& stream = this->driver.stream();
    stream.write(this->sound(2), 1);
    stream.write(this->sound(2), 2);
    stream.play();
    // Both 2-second buffers are still unplayed when the server goes, so both must come back
    // dropped.
    ASSERT_TRUE(this->driver.loseServer());
    ASSERT_TRUE(this->reportsReach(2));
    EXPECT_EQ(this->reports.dropped(), (Ids{1, 2}));

    // Written while the server is gone and without play, buffer 3 is still reported, as dropped.
    stream.write(this->sound(0.1), 3);
    ASSERT_TRUE(this->reportsReach(3));
    EXPECT_EQ(this->reports.dropped(), (Ids{1, 2, 3}));

    ASSERT_TRUE(this->driver.serverBack());
    // Only after the server is back does a buffer play, which needs the stream to be made again.
    stream.write(this->sound(0.1), 4);
    stream.play();
    ASSERT_TRUE(this->reportsReach(4));
    EXPECT_EQ(this->reports.played(), Ids{4}) << "the stream was made again";
}

} // namespace
} // namespace quillmark::testing
