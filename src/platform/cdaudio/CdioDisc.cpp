// Disc over libcdio, for real drives only (through paranoia); images never reach it.

#include "ImageDisc.h"
#include "platform/cdaudio/Disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cdaudio {

namespace {

    void silentLog(cdio_log_level_t, const char[]) { }

    // The log handler belongs to the whole process, so it is set once, however many discs are
    // opened and from whichever thread.
    void silenceLibcdio()
    {
        static std::once_flag once;
        std::call_once(once, [] { cdio_log_set_handler(silentLog); });
    }

    // Gives a table of contents or nothing: one bad entry rejects the whole table, so callers need
    // not check single tracks.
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
            // A disc's numbering may start above 1, so index i in the table stands for track first
            // + i on the disc.
            const auto track = track_t(first + i);
            TrackInfo t;
            t.startLba = cdio_get_track_lsn(cdio, track);
            if (t.startLba == CDIO_INVALID_LSN || t.startLba < 0)
                return std::nullopt;
            t.audio = cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO;
            toc.tracks.push_back(t);
        }
        // A track lasts until the next one starts, and the last until the lead-out. Starts at 0
        // and 15000 with the lead-out at 40000 give 15000 and 25000 sectors. Starts that run
        // backwards would give a negative length and are refused.
        for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
            const int32_t end
                = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].startLba : toc.leadoutLba;
            if (end < toc.tracks[i].startLba)
                return std::nullopt;
            toc.tracks[i].sectors = end - toc.tracks[i].startLba;
        }
        return toc;
    }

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

        // Asks the kernel first, which needs no libcdio handle, and turns to libcdio when the
        // device cannot be opened or the ioctl gives no clear answer.
        DiscState state() override
        {
            // O_NONBLOCK lets the open succeed with no disc in the drive or the tray out. The
            // descriptor is kept for later calls; a failed open is tried again next time.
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
            // The tray status is 1 for open, 0 for closed and negative for an error.
            const int tray = mmc_get_tray_status(m_cdio);
            if (tray == 1)
                return DiscState::DoorOpen;
            if (tray < 0)
                return DiscState::NotResponding;
            // The tray is closed here, so a disc mode without information is taken to mean an
            // empty drive.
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
            // Paranoia is optional: if any of these steps fails, m_paranoia stays null, the table
            // is still returned and readSector() uses plain reads.
            m_drive = cdio_cddap_identify_cdio(m_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
            if (m_drive && cdio_cddap_open(m_drive) == 0) {
                m_paranoia = cdio_paranoia_init(m_drive);
                // The exclusive or takes the never-skip bit out of the full set, so paranoia may
                // give up on an unreadable spot instead of retrying without end.
                if (m_paranoia)
                    cdio_paranoia_modeset(m_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            }
            // No track starts at a negative sector, so -1 matches none of them and the first read
            // seeks.
            m_nextLba = -1;
            return toc;
        }

        // The caller provides room for one sector of interleaved stereo, 2 * kFramesPerSector
        // samples. Without a handle, as after eject(), it returns false until readToc() has made
        // new ones.
        bool readSector(int32_t lba, int16_t* frames) override
        {
            if (!m_paranoia) {
                // No paranoia for this drive: plain reads, which come little-endian.
                uint8_t raw[CDIO_CD_FRAMESIZE_RAW];
                if (!m_cdio || cdio_read_audio_sectors(m_cdio, raw, lba, 1) != DRIVER_OP_SUCCESS)
                    return false;
                // Building the value from bytes works on a host of either byte order: 0x34 0x12
                // becomes 0x1234, and 0xFF 0xFF becomes -1.
                for (int i = 0; i < 2 * kFramesPerSector; ++i)
                    frames[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
                return true;
            }
            // Sectors asked for in sequence need no seek, as paranoia moves on by itself.
            if (lba != m_nextLba)
                cdio_paranoia_seek(m_paranoia, lba, SEEK_SET);
            m_nextLba = lba + 1;
            // At most 5 retries, so a scratched sector cannot hold up the reading thread for long.
            // The result lies in paranoia's own buffer, so it is copied out and not freed.
            const int16_t* read = cdio_paranoia_read_limited(m_paranoia, noProgress, 5);
            if (!read)
                return false;
            std::memcpy(frames, read, CDIO_CD_FRAMESIZE_RAW); // paranoia gives host order
            return true;
        }

        bool eject() override
        {
            // Paranoia works through m_cdio, which a successful eject frees, so it has to be taken
            // down first.
            releaseParanoia();
            if (!m_cdio)
                m_cdio = cdio_open(m_device.c_str(), DRIVER_DEVICE);
            if (!m_cdio)
                return false;
            // On success libcdio frees the handle and clears it.
            const bool ok = cdio_eject_media(&m_cdio) == DRIVER_OP_SUCCESS;
            // After a failed eject the handle still exists and is destroyed here; after a success
            // it is null and nothing is left to do.
            release();
            return ok;
        }

        bool closeTray() override
        {
            // The tray is closed by device name and not through a handle, so the old handles are
            // dropped first.
            release();
            driver_id_t driver = DRIVER_DEVICE;
            return cdio_close_tray(m_device.c_str(), &driver) == DRIVER_OP_SUCCESS;
        }

    private:
        static void noProgress(long, paranoia_cb_mode_t) { }

        // The paranoia state reads through the drive and is freed before it. The drive is closed
        // without its CdIo_t, which release() destroys; closing it here as well would free it
        // twice.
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
            // Clearing the pointers lets release() run again without harm, as it does in the
            // destructor after an eject.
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

// Returns null with `error` set when there is nothing to open. An empty device name means the
// default drive.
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
        // libcdio allocated the string, so it is copied before cdio_free() releases it.
        path = found;
        cdio_free(found);
    }

    if (isImagePath(path))
        return openImage(path, error);
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // The order of the tests matters: `st` holds values only when stat() succeeded, and the
    // capability request goes to device nodes alone.
    if (!exists || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) || !isCdDrive(path)) {
        error = "No CD drive or disc image at " + path;
        return nullptr;
    }
    // A trial open reports a drive that libcdio cannot use now, not at the first read. DriveDisc
    // opens its own handles later, so this one is closed again.
    CdIo_t* probe = cdio_open(path.c_str(), DRIVER_DEVICE);
    if (!probe) {
        error = "Cannot open the CD drive " + path;
        return nullptr;
    }
    cdio_destroy(probe);
    return std::make_unique<DriveDisc>(path);
}

} // namespace cdaudio
