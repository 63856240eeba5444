/*
 * Runs a CD as an MCI-style player on the UI thread, while a reader thread fills a ring of sectors
 * and the engine's callback plays them. Each jump goes through request(), which numbers it with a
 * new generation; the callback and the reader tag what they report with that number, so news about
 * an older jump is recognised and ignored. Stop, pause and resume flip the shared playing flag
 * alone, which keeps the ring's contents. Disc changes come in through syncDisc(), which copies
 * the shared disc state when its serial differs. The public methods that need a disc call
 * requireOpen() first and then discReady() or mode(), because those bring the copy up to date.
 */
#include "platform/cdaudio/CdPlayer.h"

#include "CdPlayerInternals.h"
#include "TrackMap.h"
#include "platform/audio/Engine.h"

#include <algorithm>
#include <utility>

namespace cdaudio {

namespace {

    constexpr int64_t kFramesPerSecond = kSampleRate;

} // namespace

CdPlayer::CdPlayer(Output output, int manualRate)
    : m_output(output)
    , m_manualRate(manualRate)
{
}

CdPlayer::~CdPlayer() { close(); }

void CdPlayer::open(const std::string& device)
{
    // The new device is looked up before the old disc is closed, so a failed lookup throws and
    // leaves the player as it was.
    std::string error;
    std::unique_ptr<Disc> disc = openDisc(device, error);
    if (!disc)
        throw CdError(error);
    open(std::move(disc));
}

void CdPlayer::open(std::unique_ptr<Disc> disc)
{
    // From here the old disc is gone. The new state stays in a local until it is complete, so the
    // throw below for an unreadable image leaves the player closed.
    close();
    auto state = std::make_unique<CdPlayerInternals>();
    // Opening waits for the drive once; from here on only the reader thread does.
    DiscState discState = disc->state();
    std::optional<Toc> toc;
    if (discState == DiscState::Ready) {
        toc = disc->readToc();
        if (!toc || toc->tracks.empty()) {
            if (disc->isImage())
                throw CdError("Cannot read the table of contents of the disc image");
            // A real drive that reports a disc but yields no usable table still opens. mode() then
            // answers NotReady, and the shared table stays empty as its state demands.
            discState = DiscState::NotResponding;
        }
    }
    state->shared.disc.state = discState;
    if (discState == DiscState::Ready)
        state->shared.disc.toc = std::move(*toc);
    // The UI's copy starts at serial 0, so the syncDisc() at the end of open() sees a difference
    // and makes the first copy and the first request. No lock is needed yet, as the reader does
    // not exist.
    state->shared.disc.serial = 1;
    state->disc = std::move(disc);

    audio::Engine& engine = audio::Engine::instance();
    if (m_output == Output::Device)
        engine.open(); // without a device the disc is still there, only silent
    // The source must be built for the rate the engine will pass to mix(), since it stays silent
    // when the two differ. That is why the engine's rate is read after engine.open().
    const bool ownRate = m_output == Output::Manual && m_manualRate > 0;
    state->source
        = std::make_unique<CdSource>(state->shared, ownRate ? m_manualRate : engine.format().rate);
    engine.attach(state->source.get());
    // The reader comes last because it works on the disc and the shared state. It holds references
    // into *state, which stay valid when the owning pointer moves to m_state.
    state->reader = std::make_unique<DiscReader>(*state->disc, state->shared);
    m_state = std::move(state);
    syncDisc();
}

bool CdPlayer::isOpen() const { return m_state != nullptr; }

// The order matters: the reader goes first because it uses the disc and the shared state, then the
// engine lets go of the source, and then the memory is freed. A second call finds no state and
// does nothing.
void CdPlayer::close()
{
    if (!m_state)
        return;
    m_state->reader.reset();
    audio::Engine::instance().detach(m_state->source.get());
    m_state.reset();
}

void CdPlayer::requireOpen() const
{
    if (!m_state)
        throw CdError("No MCI device open");
}

// Const because queries call it; it changes the mutable copy. Serial, state and table are copied
// under one lock so that they belong together. The lock ends before request(), which takes the
// same non-recursive mutex.
void CdPlayer::syncDisc() const
{
    CdPlayerInternals& s = *m_state;
    {
        std::lock_guard lock(s.shared.mutex);
        if (s.shared.disc.serial == s.discSerial)
            return;
        s.discSerial = s.shared.disc.serial;
        s.discState = s.shared.disc.state;
        s.toc = s.shared.disc.toc;
    }
    // Another disc, or none: stopped at the start of the first track.
    request(s.toc.tracks.empty() ? 0 : TrackMap(s.toc).trackStart(1), false);
    s.mode = Mode::Stopped;
    // A start position is a frame computed from the old disc's table and means nothing on the new
    // one.
    s.startPos.reset();
}

bool CdPlayer::discReady() const
{
    // Syncing first lets callers use m_state->toc straight after a true result, knowing it has at
    // least one track.
    syncDisc();
    return !m_state->imageDoorOpen && m_state->discState == DiscState::Ready
        && !m_state->toc.tracks.empty();
}

void CdPlayer::request(int64_t fromFrame, bool playing) const
{
    CdPlayerInternals& s = *m_state;
    // The new number makes the sectors already in the ring stale and stops currentFrame() and
    // mode() from believing reports about the previous request. The first request gets 1, since 0
    // is what the shared atomics start with.
    ++s.generation;
    s.requestedFrame = fromFrame;
    {
        std::lock_guard lock(s.shared.mutex);
        s.shared.command.generation = s.generation;
        s.shared.command.fromFrame = fromFrame;
        // The end is exclusive and turns from frames into sectors of 588 frames: audio that ends
        // at frame 1323000 makes the reader stop before sector 2250.
        s.shared.command.toLba = int32_t(TrackMap(s.toc).audioEnd() / kFramesPerSector);
    }
    s.shared.request.store(pack(s.generation, fromFrame), std::memory_order_release);
    s.shared.playing.store(playing, std::memory_order_release);
    s.shared.wake.notify_one();
    if (playing)
        audio::Engine::instance().wake(); // after the play is set, so the first period holds it
}

int64_t CdPlayer::currentFrame() const
{
    const CdPlayerInternals& s = *m_state;
    const uint64_t played = s.shared.played.load(std::memory_order_acquire);
    // Until the callback has taken up the latest request, its report describes the one before. The
    // requested frame is returned instead, so a seek reads back at once, even when no device runs.
    if (generationOf(played) != s.generation)
        return s.requestedFrame;
    return cdaudio::frameOf(played);
}

// An open door wins over the drive's state, and both win over the play mode. The end of a request
// is noticed here, when someone asks; comparing generations keeps the end of an older request from
// stopping a newer one.
Mode CdPlayer::mode() const
{
    requireOpen();
    syncDisc();
    const CdPlayerInternals& s = *m_state;
    if (s.imageDoorOpen)
        return Mode::Open;
    switch (s.discState) {
    case DiscState::Ready:
        break;
    case DiscState::DoorOpen:
        return Mode::Open;
    default:
        return Mode::NotReady;
    }
    if (s.mode == Mode::Playing && s.shared.ended.load(std::memory_order_acquire) == s.generation)
        s.mode = Mode::Stopped;
    return s.mode;
}

int CdPlayer::tracks() const
{
    requireOpen();
    return discReady() ? int(m_state->toc.tracks.size()) : 0;
}

TimeFormat CdPlayer::timeFormat() const
{
    requireOpen();
    return m_state->timeFormat;
}

void CdPlayer::setTimeFormat(TimeFormat format)
{
    requireOpen();
    m_state->timeFormat = format;
}

uint32_t CdPlayer::position() const
{
    requireOpen();
    return discReady() ? TrackMap(m_state->toc).valueOf(currentFrame(), m_state->timeFormat) : 0;
}

// Without a ready disc just the mode is filled in. With a track start at frame 1323000 and the
// position at 1345050, the track starts at 30000 ms, the disc position is 30500 ms and the
// position in the track 500 ms.
CdPlace CdPlayer::place() const
{
    CdPlace p;
    p.mode = mode();
    if (!discReady())
        return p;
    const TrackMap map(m_state->toc);
    const int64_t frame = currentFrame();
    p.track = map.trackAt(frame);
    p.tracks = map.tracks();
    const int64_t start = map.trackStart(p.track);
    p.trackStartMs = start * 1000 / kFramesPerSecond;
    p.trackLengthMs = map.lengthOf(p.track, TimeFormat::Milliseconds);
    p.positionInTrackMs = std::max<int64_t>(0, frame - start) * 1000 / kFramesPerSecond;
    p.positionOnDiscMs = frame * 1000 / kFramesPerSecond;
    p.tmsf = map.valueOf(frame, TimeFormat::Tmsf);
    return p;
}

void CdPlayer::setPosition(uint32_t position)
{
    requireOpen();
    if (!discReady())
        return;
    const int64_t frame = TrackMap(m_state->toc).frameOf(position, m_state->timeFormat);
    // A position that names no place on the disc is ignored, and what plays goes on. A valid one
    // stops playback at the new place.
    if (frame < 0)
        return;
    request(frame, false);
    m_state->mode = Mode::Stopped;
}

uint32_t CdPlayer::trackPosition(int track) const
{
    requireOpen();
    if (!discReady() || track < 1 || track > int(m_state->toc.tracks.size()))
        return 0;
    // In TMSF a track's start is its own number with zero time, so track 3 gives 3:00:00:00. Other
    // formats are answered in milliseconds from the disc's start.
    if (m_state->timeFormat == TimeFormat::Tmsf)
        return makeTmsf(track, 0, 0, 0);
    const TrackMap map(m_state->toc);
    return map.valueOf(map.trackStart(track), TimeFormat::Milliseconds);
}

uint32_t CdPlayer::trackLength(int track) const
{
    requireOpen();
    if (!discReady() || track < 1 || track > int(m_state->toc.tracks.size()))
        return 0;
    return TrackMap(m_state->toc).lengthOf(track, m_state->timeFormat);
}

void CdPlayer::setStartPos(uint32_t position)
{
    requireOpen();
    // The value is kept as a frame, so a later change of time format does not move it. Without a
    // disc it becomes -1, which makes a play() fail instead of starting from the current position.
    m_state->startPos
        = discReady() ? TrackMap(m_state->toc).frameOf(position, m_state->timeFormat) : -1;
}

bool CdPlayer::play()
{
    requireOpen();
    CdPlayerInternals& s = *m_state;
    // The start position serves one play: it is taken out before the checks, so a failed play uses
    // it up too.
    const std::optional<int64_t> start = std::exchange(s.startPos, std::nullopt);
    if (!discReady())
        return false;
    const Mode before = mode();
    const TrackMap map(s.toc);
    const int64_t end = map.audioEnd();
    // A play of what already plays changes nothing: a new request would drop the ring and
    // cost a period of silence.
    if (!start && before == Mode::Playing)
        return true;
    int64_t from = 0;
    bool sameRequest = false;
    if (start) {
        from = *start;
    } else {
        from = currentFrame();
        // A request that has played to its end leaves the position there, so playing again starts
        // over at the first track.
        if (from >= end)
            from = map.trackStart(1);
        else
            sameRequest = true;
    }
    if (from < 0 || from >= end)
        return false;
    // Data tracks are skipped forward to the next audio; a negative result means none follows.
    const int64_t audio = map.firstAudioFrame(from);
    if (audio < 0)
        return false;
    // The published request already names this frame, so setting the flag is enough. If a data
    // track had to be skipped, the frame differs and a new request is needed.
    if (sameRequest && audio == from) {
        // Stopped or paused here: what the ring holds plays on from where it stands.
        s.shared.playing.store(true, std::memory_order_release);
        audio::Engine::instance().wake();
    } else {
        request(audio, true);
    }
    s.mode = Mode::Playing;
    return true;
}

void CdPlayer::stop()
{
    requireOpen();
    // The position stays where the engine stopped: the next play goes on from there.
    m_state->shared.playing.store(false, std::memory_order_release);
    m_state->mode = Mode::Stopped;
}

void CdPlayer::pause()
{
    requireOpen();
    // mode() also notices a request that has just ended, so a finished disc stays stopped and
    // cannot become paused.
    if (mode() != Mode::Playing)
        return;
    m_state->shared.playing.store(false, std::memory_order_release);
    m_state->mode = Mode::Paused;
}

void CdPlayer::resume()
{
    requireOpen();
    if (mode() != Mode::Paused)
        return;
    m_state->shared.playing.store(true, std::memory_order_release);
    audio::Engine::instance().wake();
    m_state->mode = Mode::Playing;
}

void CdPlayer::next()
{
    requireOpen();
    if (!discReady())
        return;
    const TrackMap map(m_state->toc);
    // The track number is capped at the last one, so next() there goes back to that track's start.
    goToTrackStart(std::min(map.trackAt(currentFrame()) + 1, map.tracks()));
}

void CdPlayer::previous()
{
    requireOpen();
    if (!discReady())
        return;
    const TrackMap map(m_state->toc);
    const int64_t frame = currentFrame();
    int track = map.trackAt(frame);
    // Within the first second it steps back a track, later it restarts the current one: 44099
    // frames in goes back, 44100 does not. Track 1 has nothing before it and restarts.
    if (frame - map.trackStart(track) < kFramesPerSecond && track > 1)
        --track;
    goToTrackStart(track);
}

// Callers must have checked discReady(). A playing disc plays on from the first audio at or after
// the track's start, or stops at that start when no audio follows. A paused disc becomes stopped.
void CdPlayer::goToTrackStart(int track)
{
    const bool playing = mode() == Mode::Playing;
    const TrackMap map(m_state->toc);
    const int64_t start = map.trackStart(track);
    const int64_t audio = playing ? map.firstAudioFrame(start) : -1;
    request(audio >= 0 ? audio : start, audio >= 0);
    m_state->mode = audio >= 0 ? Mode::Playing : Mode::Stopped;
}

void CdPlayer::eject()
{
    requireOpen();
    CdPlayerInternals& s = *m_state;
    syncDisc();
    s.shared.playing.store(false, std::memory_order_release);
    s.mode = Mode::Stopped;
    if (s.disc->isImage()) {
        // An image has no tray, so the flag plays its part: one eject opens it, the next closes it
        // and rewinds to the first track.
        s.imageDoorOpen = !s.imageDoorOpen;
        if (!s.imageDoorOpen && !s.toc.tracks.empty())
            request(TrackMap(s.toc).trackStart(1), false);
        return;
    }
    // The drive takes its time: the reader does it, and the mode shows the door open at once.
    const bool close = s.discState == DiscState::DoorOpen;
    {
        std::lock_guard lock(s.shared.mutex);
        (close ? s.shared.command.closeTray : s.shared.command.eject) = true;
        // Publishing the empty table with a new serial makes the next syncDisc() drop the old
        // disc. When closing, nothing is published here, so the door shows as open until the
        // shared state changes.
        if (!close) {
            s.shared.disc.state = DiscState::DoorOpen;
            s.shared.disc.toc = Toc {};
            ++s.shared.disc.serial;
        }
    }
    s.shared.wake.notify_one();
}

uint64_t CdPlayer::underruns() const
{
    return m_state ? m_state->shared.underruns.load(std::memory_order_relaxed) : 0;
}

int CdPlayer::bufferedSectors() const { return m_state ? int(m_state->shared.ring.size()) : 0; }

// True when the reader can do no more for the current request: all is read, or it rests on a ring
// that still holds two sectors, or it is blocked. Blocked counts while nothing was popped since:
// with blockedAt 40, a popped() of 41 gives false.
bool CdPlayer::readAhead() const
{
    if (!m_state)
        return false;
    const CdShared& shared = m_state->shared;
    const uint32_t generation = m_state->generation;
    const uint64_t wait = shared.readerWait.load(std::memory_order_acquire);
    if (shared.readDone.load(std::memory_order_acquire) == generation)
        return true;
    // The reader's note is about another request, so it says nothing about this one.
    if (generationOf(wait) != generation)
        return false;
    if (lowWordOf(wait) == CdShared::Resting)
        return shared.ring.size() >= 2;
    // Blocked: until the engine's next period drops the old sectors, and no longer.
    return lowWordOf(wait) == CdShared::Blocked
        && shared.ring.popped() == shared.blockedAt.load(std::memory_order_relaxed);
}

} // namespace cdaudio
