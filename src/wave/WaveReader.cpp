#include "wave/WaveReader.h"

#include "controls/Slider.h"
#include "platform/files/MappedFile.h"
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
    platform::files::MappedFile file;
    switch (file.open(FileName)) {
    case platform::files::MappedFile::Result::CannotOpen:
        return LoadCannotOpen;
    case platform::files::MappedFile::Result::CannotMap:
        state.SoundFileSize = 0; // empty, or a size the mapping never told
        return LoadCannotMap;
    case platform::files::MappedFile::Result::Ok:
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

    const wave::WalkResult walk = wave::WalkWaveFile({ file.data(), size_t(size) });
    if (walk.formatSeen)
        state.WaveHeader = walk.format;
    if (walk.dataSeen)
        state.SoundLength = int32_t(walk.dataSize);
    if (walk.result == LoadOk) {
        std::function<void(int32_t)> progress;
        if (LoadingGauge)
            progress = [LoadingGauge](int32_t position) { LoadingGauge->setPosition(position); };
        output.FillSoundBuffer(
            walk.format, file.data() + walk.dataOffset, walk.dataSize, walk.dataOffset, progress);
    }
    return walk.result;
}
