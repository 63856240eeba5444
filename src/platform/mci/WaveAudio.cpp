#include "WaveAudio.h"

#include "platform/audio/Engine.h"
#include "platform/files/UniqueFd.h"
#include "platform/mci/Errors.h"

#include <sndfile.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mci {

namespace {

    constexpr int kResamplerQuality = 5;
    constexpr int64_t kMaxFrames = int64_t(1) << 27; // 1 GiB of decoded stereo float

} // namespace

// ---- render side ----

WaveSource::WaveSource(const std::vector<float>& samples, int fileRate, int deviceRate)
    : CommandedSource(fileRate)
    , m_samples(samples)
    , m_frames(int64_t(samples.size() / 2))
    , m_deviceRate(deviceRate)
{
    if (fileRate != deviceRate) {
        int err = 0;
        m_resampler.reset(speex_resampler_init(
            2, spx_uint32_t(fileRate), spx_uint32_t(deviceRate), kResamplerQuality, &err));
        if (m_resampler) {
            speex_resampler_skip_zeros(m_resampler.get());
            m_latency = speex_resampler_get_input_latency(m_resampler.get());
        }
    }
}

WaveSource::~WaveSource() = default;

void WaveSource::apply(const Command& c) noexcept
{
    if (c.kind == Command::Play) {
        m_from = m_fed = std::clamp<int64_t>(c.from, 0, m_frames);
        m_to = std::clamp<int64_t>(c.to, m_from, m_frames);
        m_flushed = 0;
        m_playing = true;
        if (m_resampler) {
            speex_resampler_reset_mem(m_resampler.get());
            speex_resampler_skip_zeros(m_resampler.get());
        }
    } else {
        m_playing = false;
        if (c.from >= 0)
            m_from = m_fed = m_to = std::clamp<int64_t>(c.from, 0, m_frames);
        else
            m_from = m_fed = m_to = lastPosition();
        m_flushed = 0;
    }
    reportPosition();
    publishApplied(c.serial);
}

void WaveSource::reportPosition() noexcept
{
    int64_t position = m_fed;
    if (m_resampler)
        position = std::clamp<int64_t>(m_fed + m_flushed - m_latency, m_from, m_to);
    publishPosition(position);
}

void WaveSource::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    drainCommands([this](const Command& c) { apply(c); });
    if (!m_playing || deviceRate != m_deviceRate)
        return;

    bool ended = false;
    if (!m_resampler) {
        const auto n = std::size_t(std::min<int64_t>(int64_t(frames), m_to - m_fed));
        const float* in = m_samples.data() + 2 * m_fed;
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[i] += in[i];
        m_fed += int64_t(n);
        ended = m_fed >= m_to;
    } else {
        std::size_t done = 0;
        while (done < frames) {
            const bool real = m_fed < m_to;
            const float* in = real ? m_samples.data() + 2 * m_fed : m_zeros;
            const int64_t available = real ? m_to - m_fed : m_latency - m_flushed;
            if (available <= 0) {
                ended = true;
                break;
            }
            auto inLen = spx_uint32_t(std::min<int64_t>(available, int64_t(kChunk)));
            auto outLen = spx_uint32_t(std::min(frames - done, kChunk));
            speex_resampler_process_interleaved_float(
                m_resampler.get(), in, &inLen, m_scratch, &outLen);
            float* dst = out + 2 * done;
            for (std::size_t i = 0; i < 2 * std::size_t(outLen); ++i)
                dst[i] += m_scratch[i];
            done += outLen;
            (real ? m_fed : m_flushed) += inLen;
            if (inLen == 0 && outLen == 0)
                break;
        }
        if (m_fed >= m_to && m_flushed >= m_latency)
            ended = true;
    }
    if (ended) {
        m_playing = false;
        m_fed = m_to;
        m_flushed = m_latency;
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
    SF_INFO info {};
    // libsndfile closes the descriptor from here on, also when it fails.
    SNDFILE* file = sf_open_fd(fd.release(), SFM_READ, &info, 1);
    if (!file) {
        error = Error::InvalidFile;
        return nullptr;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    if (!wav || info.channels < 1 || info.samplerate < 1 || info.frames < 0
        || info.frames > kMaxFrames || int64_t(info.frames) * 1000 / info.samplerate > 0x7FFFFFFF) {
        sf_close(file);
        error = Error::InvalidFile;
        return nullptr;
    }

    // Decode whole; more than two channels fold into stereo with the extra ones at -6 dB.
    const int channels = info.channels;
    std::vector<float> stereo;
    stereo.reserve(std::size_t(info.frames) * 2);
    std::vector<float> block(std::size_t(4096) * std::size_t(channels));
    const float extraGain = 0.5f;
    const float norm = channels > 2 ? 1.0f / (1.0f + extraGain * float(channels - 2)) : 1.0f;
    for (;;) {
        const sf_count_t n = sf_readf_float(file, block.data(), 4096);
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n; ++i) {
            const float* f = block.data() + std::size_t(i) * std::size_t(channels);
            float left = f[0], right = channels > 1 ? f[1] : f[0];
            if (channels > 2) {
                float extra = 0;
                for (int ch = 2; ch < channels; ++ch)
                    extra += f[ch];
                left = (left + extraGain * extra) * norm;
                right = (right + extraGain * extra) * norm;
            }
            stereo.push_back(left);
            stereo.push_back(right);
        }
    }
    sf_close(file);
    error = Error::Ok;
    return std::unique_ptr<WaveAudioDevice>(
        new WaveAudioDevice(std::move(stereo), info.samplerate));
}

WaveAudioDevice::WaveAudioDevice(std::vector<float> samples, int rate)
    : m_samples(std::move(samples))
    , m_rate(rate)
    , m_lengthMs(int32_t(int64_t(m_samples.size() / 2) * 1000 / rate))
{
}

WaveAudioDevice::~WaveAudioDevice()
{
    if (m_source)
        audio::Engine::instance().detach(m_source.get());
}

ReportingSource* WaveAudioDevice::makeSource(int deviceRate)
{
    m_source = std::make_unique<WaveSource>(m_samples, m_rate, deviceRate);
    return m_source.get();
}

bool WaveAudioDevice::postPlay(uint32_t serial, int32_t fromMs, int32_t toMs)
{
    WaveCommand c;
    c.kind = WaveCommand::Play;
    c.serial = serial;
    c.from = frameOf(fromMs);
    c.to = toMs >= m_lengthMs ? int64_t(m_samples.size() / 2) : frameOf(toMs);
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
