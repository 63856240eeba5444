// Disc images through our own readers: the sheets and Nero's chunk list are parsed here, the
// sound read with plain reads of the files they name. No byte of an image reaches libcdio.

#include "ImageDisc.h"

#include "ImageBuilder.h"

#include "platform/files/ReadWholeFile.h"

#include <algorithm>
#include <cstring>

namespace cdaudio {

namespace {

    using platform::files::FileReader;

    constexpr std::size_t kMaxSheetBytes = 1 << 20; // cue sheets and .toc files are a few KB

    // Plays an opened layout as a disc. The layout is complete before construction, so the state
    // is fixed, and the files in it stay owned by this object for later sector reads.
    class ImageDisc final : public Disc {
    public:
        explicit ImageDisc(ImageLayout layout)
            : m_layout(std::move(layout))
        {
        }

        bool isImage() const override { return true; }
        DiscState state() override { return DiscState::Ready; }
        std::optional<Toc> readToc() override { return m_layout.toc; }

        // Room for 2 * kFramesPerSector samples is needed at `frames`. They are zeroed first, so
        // gaps between extents, runs that fail and sectors outside the disc all come back as
        // silence. False means outside the disc or at least one failed run; the rest of the sector
        // is still filled.
        bool readSector(int32_t lba, int16_t* frames) override
        {
            std::memset(frames, 0, sizeof(int16_t) * 2 * kFramesPerSector);
            if (lba < 0 || lba >= m_layout.toc.leadoutLba)
                return false;
            const int64_t first = int64_t(lba) * kFramesPerSector;
            const int64_t last = first + kFramesPerSector;
            const auto& extents = m_layout.extents;
            // The last extent starting at or before the sector, and those after it inside it.
            auto e = std::upper_bound(extents.begin(), extents.end(), first,
                [](int64_t frame, const ImageExtent& x) { return frame < x.firstFrame; });
            // upper_bound gives the first extent starting after `first`, so one step back may
            // cover it. If that one ended earlier, `to` is not above `from` and the inner loop
            // does nothing.
            if (e != extents.begin())
                --e;
            bool ok = true;
            for (; e != extents.end() && e->firstFrame < last; ++e) {
                const int64_t from = std::max(first, e->firstFrame);
                const int64_t to = std::min(last, e->firstFrame + e->frames);
                for (int64_t f = from; f < to;) {
                    // A run that stays inside one sector of the file.
                    const int64_t inExtent = f - e->firstFrame;
                    // File sectors may be wider than their sound, so a run may not cross into the
                    // next one. With 588 frames a sector, an extent at frame 100 and disc sector
                    // 1: inExtent is 488, giving a run of 100, then 588, giving a run of 488. With
                    // 2448-byte sectors these are read at offset + 1952 and offset + 2448.
                    const int64_t run
                        = std::min<int64_t>(to - f, kFramesPerSector - inExtent % kFramesPerSector);
                    const uint64_t at = e->offset
                        + uint64_t(inExtent / kFramesPerSector) * uint64_t(e->sectorBytes)
                        + uint64_t(inExtent % kFramesPerSector) * 4;
                    // readRun stands before `&& ok` so that one failure does not keep later runs
                    // from being read.
                    ok = readRun(*e, at, frames + 2 * (f - first), int(run)) && ok;
                    f += run;
                }
            }
            return ok;
        }

    private:
        // `frames` is at most one sector, which is what `raw` holds. Nothing is written to `out`
        // before the read succeeds, so a failure leaves the caller's zeros in place.
        bool readRun(const ImageExtent& e, uint64_t at, int16_t* out, int frames)
        {
            uint8_t raw[kAudioSectorBytes];
            const std::size_t bytes = std::size_t(frames) * 4;
            if (!m_layout.files[std::size_t(e.file)].readAt(at, raw, bytes))
                return false; // the file shrank since it was opened: silence
            for (std::size_t i = 0; i < bytes / 2; ++i) {
                const uint8_t lo = raw[2 * i + (e.bigEndian ? 1 : 0)];
                const uint8_t hi = raw[2 * i + (e.bigEndian ? 0 : 1)];
                // Built by value, so the host's byte order does not matter: bytes 12 34 (hex) give
                // 0x1234 when big-endian, else 0x3412.
                out[i] = int16_t(uint16_t(lo | hi << 8));
            }
            return true;
        }

        ImageLayout m_layout;
    };

    // A dot before the last slash belongs to a directory, so "/a.b/disc" has no extension. Just A
    // to Z are lowered, whatever the locale.
    std::string lowerExtension(const std::string& path)
    {
        const auto slash = path.rfind('/');
        const auto dot = path.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return {};
        std::string ext = path.substr(dot);
        for (char& c : ext)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return ext;
    }

} // namespace

bool isImagePath(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return ext == ".cue" || ext == ".toc" || ext == ".nrg";
}

std::unique_ptr<Disc> openImage(const std::string& path, std::string& error)
{
    const std::string cannotRead = "Cannot read the disc image " + path;
    const std::string ext = lowerExtension(path);
    ImageBuilder builder(path);
    bool read = false;
    if (ext == ".nrg") {
        FileReader image;
        read = image.open(path) == FileReader::Result::Ok
            && readNeroImage(std::move(image), builder);
    } else {
        std::vector<unsigned char> bytes;
        if (platform::files::readWholeFile(path, bytes, kMaxSheetBytes)
            == platform::files::ReadWholeResult::Ok) {
            const std::string text(bytes.begin(), bytes.end());
            // Whatever is not .nrg or .cue is parsed as a .toc; isImagePath is not asked here.
            read = ext == ".cue" ? readCueSheet(text, builder) : readTocFile(text, builder);
        }
    }
    std::optional<ImageLayout> layout;
    if (read)
        layout = builder.finish();
    // Empty both when parsing failed and when finish() refused what was parsed. `error` is left
    // alone on success.
    if (!layout) {
        error = builder.missing().empty() ? cannotRead
                                          : cannotRead + ": " + builder.missing() + " is missing";
        return nullptr;
    }
    return std::make_unique<ImageDisc>(std::move(*layout));
}

} // namespace cdaudio
