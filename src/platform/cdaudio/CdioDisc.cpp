// Disc over libcdio: disc images through its image drivers, drives through paranoia.

#include "platform/cdaudio/Disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/cdrom.h>
#include <mutex>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cdaudio {

namespace {

    void silentLog(cdio_log_level_t, const char[]) { }

    void silenceLibcdio()
    {
        static std::once_flag once;
        std::call_once(once, [] { cdio_log_set_handler(silentLog); });
    }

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

    // `sheet` with every relative name after FILE, AUDIOFILE or DATAFILE prefixed by `dir`.
    std::string withAbsoluteFileNames(const std::string& sheet, const std::string& dir)
    {
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = sheet.find("FILE", 0); at != std::string::npos;
             at = sheet.find("FILE", at + 4)) {
            std::size_t quote = at + 4;
            while (quote < sheet.size() && (sheet[quote] == ' ' || sheet[quote] == '\t'))
                ++quote;
            const bool word = at == 0 || !std::isalnum(uint8_t(sheet[at - 1]))
                || sheet.compare(at >= 5 ? at - 5 : 0, 5, "AUDIO") == 0
                || sheet.compare(at >= 4 ? at - 4 : 0, 4, "DATA") == 0;
            if (!word || quote == at + 4 || quote + 1 >= sheet.size() || sheet[quote] != '"'
                || sheet[quote + 1] == '/')
                continue;
            out.append(sheet, from, quote + 1 - from);
            out += dir + "/";
            from = quote + 1;
        }
        out.append(sheet, from, std::string::npos);
        return out;
    }

    // libcdio opens the files a .toc names relative to the working directory, not to the .toc.
    // Opens a copy of the .toc whose relative names are made absolute, or the .toc itself.
    CdIo_t* openToc(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string sheet = text.str();
        const auto slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string absolute = withAbsoluteFileNames(sheet, dir);
        if (absolute == sheet)
            return cdio_open(path.c_str(), DRIVER_UNKNOWN);
        std::string temporary
            = (std::filesystem::temp_directory_path() / "sonavo-toc-XXXXXX.toc").string();
        const int fd = ::mkstemps(temporary.data(), 4);
        if (fd < 0)
            return nullptr;
        const bool written
            = ::write(fd, absolute.data(), absolute.size()) == ssize_t(absolute.size());
        ::close(fd);
        CdIo_t* cdio = written ? cdio_open(temporary.c_str(), DRIVER_UNKNOWN) : nullptr;
        ::unlink(temporary.c_str());
        return cdio;
    }

    std::optional<Toc> tocOf(CdIo_t* cdio)
    {
        const track_t first = cdio_get_first_track_num(cdio);
        const track_t count = cdio_get_num_tracks(cdio);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
            return std::nullopt;
        Toc toc;
        toc.leadoutLba = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
        if (toc.leadoutLba == CDIO_INVALID_LSN)
            return std::nullopt;
        for (int i = 0; i < count; ++i) {
            const auto track = track_t(first + i);
            TrackInfo t;
            t.startLba = cdio_get_track_lsn(cdio, track);
            if (t.startLba == CDIO_INVALID_LSN || t.startLba < 0)
                return std::nullopt;
            t.audio = cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO;
            toc.tracks.push_back(t);
        }
        for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
            const int32_t end
                = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].startLba : toc.leadoutLba;
            if (end < toc.tracks[i].startLba)
                return std::nullopt;
            toc.tracks[i].sectors = end - toc.tracks[i].startLba;
        }
        return toc;
    }

    // A .cue/.bin, .toc or .nrg file. Raw sector reads give the file's own bytes: little-endian
    // samples for BIN/CUE and Nero images, big-endian for cdrdao's raw files.
    class ImageDisc final : public Disc {
    public:
        ImageDisc(CdIo_t* cdio, bool bigEndian)
            : m_cdio(cdio)
            , m_bigEndian(bigEndian)
        {
        }
        ~ImageDisc() override { cdio_destroy(m_cdio); }

        bool isImage() const override { return true; }
        DiscState state() override { return DiscState::Ready; }
        std::optional<Toc> readToc() override { return tocOf(m_cdio); }

        bool readSector(int32_t lba, int16_t* frames) override
        {
            uint8_t raw[CDIO_CD_FRAMESIZE_RAW];
            if (cdio_read_audio_sectors(m_cdio, raw, lba, 1) != DRIVER_OP_SUCCESS)
                return false;
            for (int i = 0; i < 2 * kFramesPerSector; ++i) {
                const uint8_t lo = raw[2 * i + (m_bigEndian ? 1 : 0)];
                const uint8_t hi = raw[2 * i + (m_bigEndian ? 0 : 1)];
                frames[i] = int16_t(uint16_t(lo | hi << 8));
            }
            return true;
        }

    private:
        CdIo_t* m_cdio;
        const bool m_bigEndian;
    };

    // A real drive. Its handles are made again after every disc change, because libcdio keeps
    // the table of contents it read first.
    class DriveDisc final : public Disc {
    public:
        explicit DriveDisc(std::string device)
            : m_device(std::move(device))
        {
        }
        ~DriveDisc() override
        {
            release();
            if (m_fd >= 0)
                ::close(m_fd);
        }

        bool isImage() const override { return false; }

        DiscState state() override
        {
            if (m_fd < 0)
                m_fd = ::open(m_device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd >= 0) {
                switch (::ioctl(m_fd, CDROM_DRIVE_STATUS, CDSL_CURRENT)) {
                case CDS_DISC_OK:
                    return DiscState::Ready;
                case CDS_TRAY_OPEN:
                    return DiscState::DoorOpen;
                case CDS_NO_DISC:
                case CDS_DRIVE_NOT_READY:
                    return DiscState::NoDisc;
                default:
                    break; // no answer from the ioctl: ask the drive itself
                }
            }
            if (!m_cdio)
                m_cdio = cdio_open(m_device.c_str(), DRIVER_DEVICE);
            if (!m_cdio)
                return DiscState::NotResponding;
            const int tray = mmc_get_tray_status(m_cdio);
            if (tray == 1)
                return DiscState::DoorOpen;
            if (tray < 0)
                return DiscState::NotResponding;
            return cdio_get_discmode(m_cdio) == CDIO_DISC_MODE_NO_INFO ? DiscState::NoDisc
                                                                       : DiscState::Ready;
        }

        std::optional<Toc> readToc() override
        {
            release();
            m_cdio = cdio_open(m_device.c_str(), DRIVER_DEVICE);
            if (!m_cdio)
                return std::nullopt;
            std::optional<Toc> toc = tocOf(m_cdio);
            if (!toc)
                return toc;
            m_drive = cdio_cddap_identify_cdio(m_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
            if (m_drive && cdio_cddap_open(m_drive) == 0) {
                m_paranoia = cdio_paranoia_init(m_drive);
                if (m_paranoia)
                    cdio_paranoia_modeset(m_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            }
            m_nextLba = -1;
            return toc;
        }

        bool readSector(int32_t lba, int16_t* frames) override
        {
            if (!m_paranoia) {
                // No paranoia for this drive: plain reads, which come little-endian.
                uint8_t raw[CDIO_CD_FRAMESIZE_RAW];
                if (!m_cdio || cdio_read_audio_sectors(m_cdio, raw, lba, 1) != DRIVER_OP_SUCCESS)
                    return false;
                for (int i = 0; i < 2 * kFramesPerSector; ++i)
                    frames[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
                return true;
            }
            if (lba != m_nextLba)
                cdio_paranoia_seek(m_paranoia, lba, SEEK_SET);
            m_nextLba = lba + 1;
            const int16_t* read = cdio_paranoia_read_limited(m_paranoia, noProgress, 5);
            if (!read)
                return false;
            std::memcpy(frames, read, CDIO_CD_FRAMESIZE_RAW); // paranoia gives host order
            return true;
        }

        bool eject() override
        {
            releaseParanoia();
            if (!m_cdio)
                m_cdio = cdio_open(m_device.c_str(), DRIVER_DEVICE);
            if (!m_cdio)
                return false;
            // On success libcdio frees the handle and clears it.
            const bool ok = cdio_eject_media(&m_cdio) == DRIVER_OP_SUCCESS;
            release();
            return ok;
        }

        bool closeTray() override
        {
            release();
            driver_id_t driver = DRIVER_DEVICE;
            return cdio_close_tray(m_device.c_str(), &driver) == DRIVER_OP_SUCCESS;
        }

    private:
        static void noProgress(long, paranoia_cb_mode_t) { }

        void releaseParanoia()
        {
            if (m_paranoia)
                cdio_paranoia_free(m_paranoia);
            if (m_drive)
                cdio_cddap_close_no_free_cdio(m_drive);
            m_paranoia = nullptr;
            m_drive = nullptr;
        }
        void release()
        {
            releaseParanoia();
            if (m_cdio)
                cdio_destroy(m_cdio);
            m_cdio = nullptr;
        }

        const std::string m_device;
        int m_fd = -1; // for the tray ioctl
        CdIo_t* m_cdio = nullptr;
        cdrom_drive_t* m_drive = nullptr;
        cdrom_paranoia_t* m_paranoia = nullptr;
        int32_t m_nextLba = -1; // where paranoia reads next without a seek
    };

    // Only a CD drive answers the capability request (libcdio opens /dev/null as a drive).
    bool isCdDrive(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool cd = ::ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
        ::close(fd);
        return cd;
    }

} // namespace

std::unique_ptr<Disc> openDisc(const std::string& device, std::string& error)
{
    silenceLibcdio();
    std::string path = device;
    if (path.empty()) {
        char* found = cdio_get_default_device(nullptr);
        if (!found) {
            error = "No CD drive found";
            return nullptr;
        }
        path = found;
        cdio_free(found);
    }

    const std::string ext = lowerExtension(path);
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (ext == ".cue" || ext == ".toc" || ext == ".nrg") {
        if (!exists || !S_ISREG(st.st_mode)) {
            error = "Cannot read the disc image " + path;
            return nullptr;
        }
        if (ext == ".cue") {
            // libcdio reads a cue sheet's sectors from the .bin of the same name, whatever
            // its FILE line says.
            const std::string bin = path.substr(0, path.size() - 4) + ".bin";
            if (::stat(bin.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                error = "Cannot read the disc image " + path + ": " + bin + " is missing";
                return nullptr;
            }
        }
        CdIo_t* cdio = ext == ".toc" ? openToc(path) : cdio_open(path.c_str(), DRIVER_UNKNOWN);
        if (!cdio || !tocOf(cdio)) {
            if (cdio)
                cdio_destroy(cdio);
            error = "Cannot read the disc image " + path;
            return nullptr;
        }
        return std::make_unique<ImageDisc>(cdio, ext == ".toc");
    }

    if (!exists || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) || !isCdDrive(path)) {
        error = "No CD drive or disc image at " + path;
        return nullptr;
    }
    CdIo_t* probe = cdio_open(path.c_str(), DRIVER_DEVICE);
    if (!probe) {
        error = "Cannot open the CD drive " + path;
        return nullptr;
    }
    cdio_destroy(probe);
    return std::make_unique<DriveDisc>(path);
}

} // namespace cdaudio
