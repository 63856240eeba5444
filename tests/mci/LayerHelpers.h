#pragma once
// Driving the media layer in tests: the engine is rendered by hand, block by block,
// and the UI's share (delivering notices) runs between blocks, as it would between callbacks.

#include "platform/audio/Engine.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciTesting.h"
#include "platform/midi/SynthHost.h"
#include "support/Signal.h"
#include "support/TempDir.h"
#include "support/TestSoundFont.h"

#include <QCoreApplication>
#include <QObject>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace layer {

constexpr int kBlock = 512; // one device period at 44100 Hz, as SDL picks it

inline int rate() { return audio::Engine::instance().format().rate; }

// Collects completion notices.
class NoticeCatcher : public QObject {
public:
    std::vector<int> codes;
    std::function<void(int)> onNotice;
    bool event(QEvent* e) override
    {
        if (e->type() != mci::NotifyEvent::type())
            return QObject::event(e);
        const int code = int(static_cast<mci::NotifyEvent*>(e)->code);
        codes.push_back(code);
        if (onNotice)
            onNotice(code);
        return true;
    }
};

inline void deliver()
{
    mci::testing::pollNow();
    QCoreApplication::sendPostedEvents();
}

// Renders `frames` frames (stereo interleaved) in device periods, delivering notices after each.
// The file readers catch up before each period, as they do when the device runs in real time.
inline void render(std::vector<float>& out, std::size_t frames)
{
    std::vector<float> block(2 * kBlock);
    for (std::size_t done = 0; done < frames; done += kBlock) {
        mci::testing::waitForReaders();
        audio::Engine::instance().render(block, rate());
        out.insert(out.end(), block.begin(), block.end());
        deliver();
    }
}

inline std::size_t framesOf(int ms) { return std::size_t(int64_t(ms) * rate() / 1000); }

using testsupport::peak;

using testsupport::onset;

// The onset of rendered MIDI: the first frame that reaches a tenth of the render's peak, whose
// level depends on the song's gain and the SoundFont.
inline std::size_t midiOnset(const std::vector<float>& s, std::size_t fromFrame)
{
    return onset(s, fromFrame, 0.1 * peak(s, 0, s.size() / 2));
}

inline mci::Result send(const std::string& command, QObject* callback = nullptr)
{
    return mci::sendString(command, callback);
}

using testsupport::testSoundFont;

// Whether the test SoundFont is the one loaded (it may be missing on this machine).
inline bool haveTestSoundFont()
{
    return midi::SynthHost::instance().synth()
        && midi::SynthHost::instance().loadedPath() == testSoundFont();
}

// How a process that drives the layer by hand starts: its own configuration folder (in place
// before the application reads anything), then the application (QCoreApplication or
// QApplication), then rendering by hand with the test SoundFont.
template <typename App> struct Process {
    Process(int& argc, char** argv)
        : app(argc, argv)
    {
        mci::testing::setManualRendering(true);
        mci::setSoundFontPath(testSoundFont());
    }
    testsupport::TempDir dir;
    App app;
};

} // namespace layer
