#include "wave/WaveReader.h"

#include "OpenForLoad.h"

#include "platform/files/FileReader.h"
#include "wave/SoundOutput.h"

#include <algorithm>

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

LoadResult openForLoad(const std::string& path, platform::files::FileReader& file, WaveLoad& found)
{
    switch (file.open(path)) {
    case platform::files::FileReader::Result::CannotOpen:
        return LoadResult::CannotOpen;
    case platform::files::FileReader::Result::Empty:
        found.fileSize = 0;
        return LoadResult::ReadFailed;
    case platform::files::FileReader::Result::Ok:
        break;
    }
    return LoadResult::Ok;
}

namespace {

// Opens the file; Ok leaves it open with found.fileSize set and a size the walk can take.
LoadResult openFile(const std::string& path, platform::files::FileReader& file, WaveLoad& found)
{
    // Read with pread rather than mapped: a file that another program cuts while it loads is
    // then a failed read, where a mapping would fault.
    const LoadResult opened = openForLoad(path, file, found);
    if (opened != LoadResult::Ok)
        return opened;
    found.fileSize = int32_t(uint32_t(file.size()));
    // Offsets and sizes of the player are 32-bit signed: a file this large cannot be walked.
    if (file.size() > wave::kMaxFileSize)
        return LoadResult::ReadFailed;
    return LoadResult::Ok;
}

// Walks an open file; Ok means a playable data chunk, described by walk.
LoadResult walkFile(
    const platform::files::FileReader& file, WaveLoad& found, wave::WalkResult& walk)
{
    walk = wave::walkWaveFile(
        file.size(), [&file](uint64_t offset, uint8_t* into, std::size_t bytes) {
            return file.readAt(offset, into, bytes);
        });
    if (walk.formatSeen)
        found.format = walk.format;
    if (walk.dataSeen)
        found.soundLength = int32_t(walk.dataSize);
    return walk.result;
}

} // namespace

LoadResult readWaveFile(
    const std::string& path, WaveLoad& found, std::optional<SoundFill>& fill, const LoadStep& step)
{
    fill.reset();
    platform::files::FileReader file;
    wave::WalkResult walk;
    LoadResult result = openFile(path, file, found);
    if (result == LoadResult::Ok)
        result = walkFile(file, found, walk);
    if (result != LoadResult::Ok)
        return result;
    SoundFill into(walk.format, walk.dataSize);
    for (uint32_t copied = 0; copied < walk.dataSize;) {
        const uint32_t block = std::min(SoundOutput::kFillBlock, walk.dataSize - copied);
        if (!file.readAt(uint64_t(walk.dataOffset) + copied, into.bytes() + copied, block))
            return LoadResult::ReadFailed;
        copied += block;
        if (step && !step(int32_t(walk.dataOffset + copied)))
            return LoadResult::ReadFailed;
    }
    into.finish();
    fill = std::move(into);
    return LoadResult::Ok;
}

LoadResult loadWaveFile(
    const std::string& path, SoundOutput& output, WaveLoad& found, const LoadProgress& progress)
{
    platform::files::FileReader file;
    if (const LoadResult opened = openFile(path, file, found); opened != LoadResult::Ok)
        return opened;

    HideOnExit hideOnExit(progress.hide);
    const uint64_t size = file.size();
    const bool shown = size >= kLoadingBoxThreshold && progress.show;
    if (shown)
        progress.show(int32_t(size - 1));
    wave::WalkResult walk;
    const LoadResult result = walkFile(file, found, walk);
    if (result == LoadResult::Ok) {
        const uint64_t dataOffset = walk.dataOffset;
        const auto read = [&file, dataOffset](uint32_t offset, uint8_t* into, uint32_t bytes) {
            return file.readAt(dataOffset + offset, into, bytes);
        };
        if (!output.fillSoundBuffer(walk.format, read, walk.dataSize, walk.dataOffset,
                shown ? progress.advance : std::function<void(int32_t)>()))
            return LoadResult::ReadFailed;
    }
    return result;
}
