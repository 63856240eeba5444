#include "wave/WaveReader.h"

#include "platform/files/MappedFile.h"
#include "wave/SoundOutput.h"

namespace {

// Ends the shown progress on every way out of a load, exceptions included.
class HideOnExit {
public:
    explicit HideOnExit(const std::function<void()>& hide)
        : m_hide(hide)
    {
    }
    ~HideOnExit()
    {
        if (m_hide)
            m_hide();
    }
    HideOnExit(const HideOnExit&) = delete;
    HideOnExit& operator=(const HideOnExit&) = delete;

private:
    const std::function<void()>& m_hide;
};

} // namespace

LoadResult loadWaveFile(
    const std::string& path, SharedState& state, SoundOutput& output, const LoadProgress& progress)
{
    platform::files::MappedFile file;
    switch (file.open(path)) {
    case platform::files::MappedFile::Result::CannotOpen:
        return LoadResult::CannotOpen;
    case platform::files::MappedFile::Result::CannotMap:
        state.soundFileSize = 0; // empty, or a size the mapping never told
        return LoadResult::CannotMap;
    case platform::files::MappedFile::Result::Ok:
        break;
    }
    const uint64_t size = file.size();
    state.soundFileSize = int32_t(uint32_t(size));
    // Offsets and sizes of the player are 32-bit signed: a file this large cannot be walked.
    if (size > wave::kMaxFileSize)
        return LoadResult::CannotMap;

    HideOnExit hideOnExit(progress.hide);
    const bool shown = size >= kLoadingBoxThreshold && progress.show;
    if (shown)
        progress.show(int32_t(size - 1));

    const wave::WalkResult walk = wave::walkWaveFile({ file.data(), size_t(size) });
    if (walk.formatSeen)
        state.waveHeader = walk.format;
    if (walk.dataSeen)
        state.soundLength = int32_t(walk.dataSize);
    if (walk.result == LoadResult::Ok) {
        output.fillSoundBuffer(walk.format, file.data() + walk.dataOffset, walk.dataSize,
            walk.dataOffset, shown ? progress.advance : std::function<void(int32_t)>());
    }
    return walk.result;
}
