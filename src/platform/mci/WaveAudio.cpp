#include "WaveAudio.h"

#include "platform/audio/Engine.h"
#include "platform/files/UniqueFd.h"
#include "platform/mci/Errors.h"

#include <sndfile.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mci {

namespace {

    constexpr int kMaxChannels = 1024; // libsndfile's own limit
    // Above any rate in use. The resampler's filter grows with the ratio of the rates, so a
    // file claiming some GHz would take the audio callback longer than the sound lasts.
    constexpr int kMaxRate = 768000;

} // namespace

// ---- render side ----

WaveSource::WaveSource(WaveStream& stream, int64_t frames, int fileRate, int deviceRate)
    : CommandedSource(fileRate)
    , m_stream(stream)
    , m_frames(frames)
    , m_deviceRate(deviceRate)
    , m_resampler(fileRate, deviceRate)
{
}

WaveSource::~WaveSource() = default;

void WaveSource::apply(const Command& c) noexcept
{
    if (c.kind == Command::Play) {
        m_from = m_fed = std::clamp<int64_t>(c.from, 0, m_frames);
        m_to = std::clamp<int64_t>(c.to, m_from, m_frames);
        m_epoch = c.epoch;
        m_playing = true;
        m_resampler.restart();
    } else {
        m_playing = false;
        if (c.from >= 0)
            m_from = m_fed = m_to = std::clamp<int64_t>(c.from, 0, m_frames);
        else
            m_from = m_fed = m_to = lastPosition();
        m_resampler.restart();
    }
    reportPosition();
    publishApplied(c.serial);
}

void WaveSource::reportPosition() noexcept
{
    publishPosition(std::clamp<int64_t>(m_fed - m_resampler.pending(), m_from, m_to));
}

std::size_t WaveSource::pull(float* dst, std::size_t frames) noexcept
{
    std::size_t done = 0;
    while (done < frames && m_fed < m_to) {
        std::size_t n = 0;
        bool ended = false;
        const float* in = m_stream.peek(m_epoch, m_fed, n, ended);
        if (ended)
            m_to = m_fed; // the file holds fewer frames than its header said
        n = std::size_t(std::min<int64_t>({ int64_t(n), m_to - m_fed, int64_t(frames - done) }));
        if (!in || n == 0)
            break;
        std::copy(in, in + 2 * n, dst + 2 * done);
        m_fed += int64_t(n);
        done += n;
    }
    return done;
}

void WaveSource::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    drainCommands([this](const Command& c) { apply(c); });
    if (!m_playing || deviceRate != m_deviceRate)
        return;

    // When the reader has not caught up, the rest of the period stays silent and the play
    // waits where it is. Once the file is read to `to`, the resampler's tail plays out.
    const auto fromStream = [this](float* dst, std::size_t n) { return pull(dst, n); };
    const auto readToEnd = [this] { return m_fed >= m_to; };
    const bool ended = m_resampler.mix(out, frames, readToEnd, fromStream).drained;
    if (ended) {
        m_playing = false;
        m_fed = m_to;
        m_resampler.restart();
    }
    reportPosition();
    if (ended)
        publishEnded();
}

// ---- control side ----

std::unique_ptr<WaveAudioDevice> WaveAudioDevice::open(const std::string& path, Error& error)
{
    // Our own descriptor, so that a FIFO cannot block the open.
    platform::files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = Error::CannotOpenFile;
        return nullptr;
    }
    // libsndfile gets a descriptor of its own and closes it from here on, also when it fails;
    // ours stays for reopening.
    const int sfFd = ::dup(fd.get());
    SF_INFO info {};
    SNDFILE* file = sfFd >= 0 ? sf_open_fd(sfFd, SFM_READ, &info, 1) : nullptr;
    if (!file) {
        error = Error::InvalidFile;
        return nullptr;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    // A ".wav" must be one; any other name is a sound of whatever format libsndfile found.
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char& c : ext)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    const bool namedWav = ext == ".wav";
    if ((namedWav && !wav) || info.channels < 1 || info.channels > kMaxChannels
        || info.samplerate < 1 || info.samplerate > kMaxRate || info.frames < 0
        || int64_t(info.frames) * 1000 / info.samplerate > 0x7FFFFFFF) {
        sf_close(file);
        error = Error::InvalidFile;
        return nullptr;
    }
    const bool canSeek = info.seekable && (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_GSM610;
    auto stream = std::make_unique<WaveStream>(file, std::move(fd), info.channels, canSeek);
    error = Error::Ok;
    return std::unique_ptr<WaveAudioDevice>(
        new WaveAudioDevice(std::move(stream), info.frames, info.samplerate));
}

WaveAudioDevice::WaveAudioDevice(std::unique_ptr<WaveStream> stream, int64_t frames, int rate)
    : m_stream(std::move(stream))
    , m_frames(frames)
    , m_rate(rate)
    , m_lengthMs(int32_t(frames * 1000 / rate))
{
}

WaveAudioDevice::~WaveAudioDevice()
{
    if (m_source)
        audio::Engine::instance().detach(m_source.get());
}

ReportingSource* WaveAudioDevice::makeSource(int deviceRate)
{
    m_source = std::make_unique<WaveSource>(*m_stream, m_frames, m_rate, deviceRate);
    return m_source.get();
}

bool WaveAudioDevice::postPlay(uint32_t serial, int32_t fromMs, int32_t toMs)
{
    WaveCommand c;
    c.kind = WaveCommand::Play;
    c.serial = serial;
    c.from = frameOf(fromMs);
    c.to = toMs >= m_lengthMs ? m_frames : frameOf(toMs);
    c.epoch = m_stream->startAt(c.from);
    return m_source->post(c);
}

bool WaveAudioDevice::postStop(uint32_t serial, int32_t atMs)
{
    WaveCommand c;
    c.kind = WaveCommand::Stop;
    c.serial = serial;
    c.from = atMs >= 0 ? frameOf(atMs) : -1;
    return m_source->post(c);
}

} // namespace mci
