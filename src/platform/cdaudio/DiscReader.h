#pragma once
// The reader thread: fills the ring with the sectors of the UI's current play request, and on
// a drive watches the tray and re-reads the table of contents after a disc change. It is the
// only thread that talks to the disc once the player is open.

#include "CdShared.h"
#include "platform/cdaudio/Disc.h"

#include <thread>

namespace cdaudio {

class DiscReader {
public:
    // `disc` and `shared` outlive the reader; `shared.disc` already holds the disc's state.
    DiscReader(Disc& disc, CdShared& shared);
    ~DiscReader(); // asks the thread to end and joins it (after a read in progress)

private:
    void run();
    // Publishes the drive's state when it changed or `force` is set, with the table of
    // contents of a disc that is in.
    void pollDrive(bool force);
    // Reads the next sector of the request; false when there is nothing to read now.
    bool readNext();

    Disc& m_disc;
    CdShared& m_shared;
    // Thread only.
    Toc m_toc;
    DiscState m_state;
    uint32_t m_generation = 0;
    int32_t m_next = 0; // next sector to read
    int32_t m_to = 0; // read up to, not including, this sector
    bool m_done = true; // readDone is published for m_generation
    std::size_t m_written = 0; // sectors put in the ring for m_generation
    CdShared::ReaderWait m_waitShown = CdShared::Reading; // in shared.readerWait
    std::thread m_thread; // last: starts once the rest is set
};

} // namespace cdaudio
