// The SoundFont's load stopped at any moment, the file's read, the resident presets or their
// level measure: by its host going, and by the process's exit while the process's own host
// loads (the window closed during start-up). Each ends cleanly; ASan checks what the loader
// leaves behind.

#include "platform/midi/SynthHost.h"
#include "support/TestSoundFont.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// How long a whole load of `path` takes here, so that the moments tried cover all of it; zero
// when it does not load.
microseconds wholeLoad(const std::string& path)
{
    const Clock::time_point start = Clock::now();
    midi::SynthHost host;
    host.setSoundFontPath(path);
    if (!host.synth() || host.loadedPath() != path)
        return {};
    return std::chrono::duration_cast<microseconds>(Clock::now() - start);
}

// Moments from the start of a load to a little after its end.
class Moments {
public:
    explicit Moments(microseconds whole)
        : m_seed(std::random_device {}())
        , m_random(m_seed)
        , m_moment(0, whole.count() * 5 / 4)
    {
    }
    microseconds next() { return microseconds(m_moment(m_random)); }
    unsigned seed() const { return m_seed; }

private:
    unsigned m_seed;
    std::mt19937 m_random;
    std::uniform_int_distribution<microseconds::rep> m_moment;
};

} // namespace

TEST(SynthHost, GoingAtAnyMomentOfItsLoadEndsCleanly)
{
    const std::string path = testsupport::testSoundFont();
    const microseconds whole = wholeLoad(path);
    if (whole == microseconds::zero())
        GTEST_SKIP() << path << " does not load here";
    Moments moments(whole);
    SCOPED_TRACE("seed " + std::to_string(moments.seed()));
    for (int i = 0; i < 40; ++i) {
        midi::SynthHost host;
        host.setSoundFontPath(path);
        host.startLoading();
        std::this_thread::sleep_for(moments.next());
    }
}

TEST(SynthHost, ProcessExitAtAnyMomentOfTheLoadEndsCleanly)
{
    const std::string path = testsupport::testSoundFont();
    const microseconds whole = wholeLoad(path);
    if (whole == microseconds::zero())
        GTEST_SKIP() << path << " does not load here";
    Moments moments(whole);
    SCOPED_TRACE("seed " + std::to_string(moments.seed()));
    for (int i = 0; i < 12; ++i) {
        const microseconds at = moments.next();
        EXPECT_EXIT(
            {
                midi::SynthHost::instance().setSoundFontPath(path);
                midi::SynthHost::instance().startLoading();
                std::this_thread::sleep_for(at);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << "the exit came " << at.count() << " us into the load";
    }
}
