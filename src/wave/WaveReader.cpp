#include "wave/WaveReader.h"

#include "controls/Slider.h"
#include "platform/files/FileReader.h"
#include "wave/SoundOutput.h"

#include <QGroupBox>

namespace {

// Hides the loading box on every way out of a load, exceptions included.
class LoadingBoxGuard {
public:
    explicit LoadingBoxGuard(QGroupBox* box)
        : m_box(box)
    {
    }
    ~LoadingBoxGuard()
    {
        if (m_box && !m_box->isHidden())
            m_box->hide();
    }
    LoadingBoxGuard(const LoadingBoxGuard&) = delete;
    LoadingBoxGuard& operator=(const LoadingBoxGuard&) = delete;

private:
    QGroupBox* m_box;
};

} // namespace

int32_t LoadWaveFile(const std::string& FileName, SharedState& state, SoundOutput& output,
    QGroupBox* LoadingBox, TRedGauge* LoadingGauge)
{
    // Read with pread rather than mapped: a file that another program cuts while it loads is
    // then a failed read, where a mapping would fault.
    platform::files::FileReader file;
    switch (file.open(FileName)) {
    case platform::files::FileReader::Result::CannotOpen:
        return LoadCannotOpen;
    case platform::files::FileReader::Result::Empty:
        state.SoundFileSize = 0;
        return LoadCannotMap;
    case platform::files::FileReader::Result::Ok:
        break;
    }
    const uint64_t size = file.size();
    state.SoundFileSize = int32_t(uint32_t(size));
    // Offsets and sizes of the player are 32-bit signed: a file this large cannot be walked.
    if (size > wave::kMaxFileSize)
        return LoadCannotMap;

    LoadingBoxGuard guard(LoadingBox);
    if (size >= kLoadingBoxThreshold && LoadingBox) {
        LoadingBox->show();
        LoadingBox->repaint(); // no events run during the load
        if (LoadingGauge) {
            LoadingGauge->setMax(int(size - 1));
            LoadingGauge->setPosition(0);
        }
    }

    const wave::WalkResult walk
        = wave::WalkWaveFile(size, [&file](uint64_t offset, uint8_t* into, std::size_t bytes) {
              return file.readAt(offset, into, bytes);
          });
    if (walk.formatSeen)
        state.WaveHeader = walk.format;
    if (walk.dataSeen)
        state.SoundLength = int32_t(walk.dataSize);
    if (walk.result == LoadOk) {
        std::function<void(int32_t)> progress;
        if (LoadingGauge)
            progress = [LoadingGauge](int32_t position) { LoadingGauge->setPosition(position); };
        const uint64_t dataOffset = walk.dataOffset;
        const auto read = [&file, dataOffset](uint32_t offset, uint8_t* into, uint32_t bytes) {
            return file.readAt(dataOffset + offset, into, bytes);
        };
        if (!output.FillSoundBuffer(walk.format, read, walk.dataSize, walk.dataOffset, progress))
            return LoadCannotMap;
    }
    return walk.result;
}
