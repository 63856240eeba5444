/*
 * Decides how the selected sound is played and keeps sliders, info panel and shared state in step
 * with it. playSelected either loads a WAV file into the output's buffer or hands the row to the
 * MIDI player, and records the choice in playMode, which later directs stopping, looping and
 * seeking. Slider handlers read their control, store the value in the state and let the output
 * apply it. The position slider works both ways: updatePosition moves it with the sound, except
 * between positionDragged and positionReleased, when it belongs to the user.
 */
#include "wave/PlaybackController.h"

#include "controls/LoadingGauge.h"
#include "controls/KnobSlider.h"
#include "midi/MidiPlayback.h"
#include "soundlist/SoundScan.h"
#include "wave/InfoPanel.h"
#include "wave/SoundOutput.h"
#include "wave/WaveReader.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {

// Limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
int clampToInt(int64_t v)
{
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// maximum + minimum - value: the inverted value of a vertical slider.
int32_t invertedValue(const KnobSlider* slider)
{
    // Added in 64 bits, so that two large bounds cannot overflow. On a range of -5000 to 0, a
    // value of -1000 gives -4000 and the minimum gives 0.
    return clampToInt(int64_t(slider->maximum()) + slider->minimum() - slider->value());
}

// A WAV file plays through the output engine unless "/M" sends every file through the
// command-string layer; a MIDI file always goes there.
PlayMode playModeFor(SoundKind kind, bool mediaLayerOnly)
{
    switch (kind) {
    case SoundKind::Wave:
        return mediaLayerOnly ? PlayMode::MediaLayer : PlayMode::Wave;
    case SoundKind::Midi:
        return PlayMode::MediaLayer;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that check enum switches can point out a kind added later.
    return PlayMode::Wave;
}

} // namespace

PlaybackController::PlaybackController(SharedState& state, SoundOutput& output, MidiPlayback& midi,
    WaveControls controls, std::function<void(const QString&)> errorDialog)
    : m_state(state)
    , m_output(output)
    , m_midi(midi)
    , m_c(controls)
    , m_errorDialog(std::move(errorDialog))
{
}

// Either handler may be empty: both are tested before use, and in CD mode the matching action is
// then skipped.
void PlaybackController::setCdHandlers(
    std::function<void()> updatePosition, std::function<void()> seek)
{
    m_cdUpdatePosition = std::move(updatePosition);
    m_cdSeek = std::move(seek);
}

void PlaybackController::playSelected()
{
    const int row = m_c.soundList->currentRow();
    if (row < 0) {
        // With nothing to play, a drag must still be ended, or updatePosition would go on leaving
        // the slider alone.
        m_state.positionDragging = false;
        return;
    }
    const QListWidgetItem* item = m_c.soundList->item(row);
    const SoundEntry* entry = entryOfRow(m_c.soundList, row);
    if (!item || item->text().isEmpty() || !entry)
        return;

    // Stored before any sound starts, because the other methods go by it to choose the player they
    // address.
    m_state.playMode = playModeFor(entry->kind, m_state.mediaLayerOnly);
    if (m_state.playMode == PlayMode::MediaLayer) {
        m_output.stopSound();
        const MidiOpenResult opened = m_midi.playSelectedMidi();
        switch (opened.outcome) {
        case MciOutcome::Done:
            break;
        case MciOutcome::CannotOpenFile:
            m_errorDialog(kCannotOpenText);
            break;
        case MciOutcome::InvalidFile:
            m_errorDialog(kCorruptText);
            break;
        // The one outcome whose reason is shown; the carriage return is the line break that the
        // dialog callback expects.
        case MciOutcome::Failed:
            m_errorDialog(
                QStringLiteral("Couldn't open the file.\r") + QString::fromStdString(opened.why));
            break;
        }
        return;
    }

    // Playing the loaded row again skips the load and restarts what the buffer holds.
    if (row != m_state.loadedIndex) {
        m_output.stopSound();
        m_midi.stopMidi();
        m_midi.setSlidersEnabled(true);
        const LoadResult result = loadWaveFile(entry->fullPath, m_state, m_output, loadProgress());
        if (result == LoadResult::CannotOpen) {
            m_errorDialog(kCannotOpenText);
            m_state.soundFileSize = 0;
        } else if (result == LoadResult::Corrupt || result == LoadResult::ReadFailed) {
            m_errorDialog(kCorruptText);
            m_state.soundFileSize = 0;
        }
        // Whatever was held before must not play in place of a file that failed.
        if (result != LoadResult::Ok)
            m_output.dropSoundBuffer();
        updateInfoPanel();
        // Follows the load, since it takes the file's own rate from the header; a rate set for the
        // previous file is not carried over.
        resetFrequency();
        m_state.loadedIndex = row;
    }
    // Volume, pan and rate are applied before playback starts, so the first samples are already
    // heard with the current settings.
    m_output.applyVolume();
    m_output.applyPan();
    m_output.applyRate();
    m_output.playFromStart();
    m_state.positionDragging = false;
}

// The callbacks capture the two widgets and not the controller, so they stay valid as long as the
// widgets do.
LoadProgress PlaybackController::loadProgress() const
{
    QGroupBox* box = m_c.loadingBox;
    LoadingGauge* gauge = m_c.loadingGauge;
    return { .show =
                 [box, gauge](int32_t last) {
                     box->show();
                     box->repaint(); // no events run during the load
                     gauge->setMaximum(last);
                     gauge->setValue(0);
                 },
        .advance = [gauge](int32_t position) { gauge->setValue(position); },
        .hide =
            [box] {
                // A load may end without having called show, and then there is nothing to hide.
                if (!box->isHidden())
                    box->hide();
            } };
}

// CD mode takes the second branch too, since only MediaLayer is told apart.
void PlaybackController::stop()
{
    if (m_state.playMode == PlayMode::MediaLayer)
        m_midi.stopMidi();
    else
        m_output.stopSound();
}

// The flag is stored in each mode, but the output is touched in Wave mode alone. There, ticking
// the box also sets a stopped sound playing.
void PlaybackController::setLooping()
{
    m_state.loopFlag = m_c.loopBox->isChecked() ? kLoopFlagOn : 0;
    // A WAV buffer kept under a MIDI file must not start sounding with it. Unticking only
    // lets a playing sound run to its end: a stopped one stays stopped.
    if (m_state.playMode == PlayMode::Wave && (m_state.loopFlag != 0 || m_output.isPlaying()))
        m_output.playFromHere();
}

void PlaybackController::panChanged()
{
    updateDefaultsButton();
    m_state.panValue = m_c.panSlider->value();
    m_output.applyPan();
}

void PlaybackController::volumeChanged()
{
    updateDefaultsButton();
    m_state.volumeMillibels = invertedValue(m_c.volumeSlider);
    m_output.applyVolume();
}

void PlaybackController::rateChanged()
{
    updateDefaultsButton();
    m_state.rateHz = invertedValue(m_c.rateSlider);
    m_output.applyRate();
    // Both sides are widened to 64 bits so that signed and unsigned rates compare by value. At the
    // file's own rate the caption is the plain word, otherwise a number such as 22050Hz.
    if (int64_t(m_state.rateHz) == int64_t(m_state.waveHeader.nSamplesPerSec))
        m_c.rateBox->setTitle(QStringLiteral("Frequency"));
    else
        m_c.rateBox->setTitle(QString::number(m_state.rateHz) + QStringLiteral("Hz"));
}

// The rate's default moves with the loaded file, so it is worked out from the header: on a slider
// from 100 to 100000, a file of 11025 Hz has its default at 100100 - 11025 = 89075.
void PlaybackController::updateDefaultsButton()
{
    const KnobSlider* t2 = m_c.rateSlider;
    const bool atDefaults = m_c.panSlider->value() == 0
        && int64_t(t2->value())
            == int64_t(t2->maximum()) + t2->minimum() - int64_t(m_state.waveHeader.nSamplesPerSec)
        && m_c.volumeSlider->value() == kVolumeDefault;
    m_c.defaultsButton->setEnabled(!atDefaults);
}

void PlaybackController::setFrequencySlider(int64_t rate)
{
    KnobSlider* t2 = m_c.rateSlider;
    t2->setValue(clampToInt(int64_t(t2->maximum()) + t2->minimum() - rate));
    // Called directly so that state, caption and button are refreshed even if the slider already
    // stood there. It reads the slider back, so the rate used is the one the slider accepted.
    rateChanged();
}

void PlaybackController::resetFrequency() { setFrequencySlider(m_state.waveHeader.nSamplesPerSec); }

void PlaybackController::resetVolumeAndRate()
{
    m_c.volumeSlider->setValue(kVolumeDefault);
    volumeChanged();
    m_c.panSlider->setValue(0);
    panChanged();
    resetFrequency();
}

// The extra 1 lets the knob reach its maximum shortly before the end: for 0 to 1000 the scale is
// 1001, and 1001 * 9999 / 10000 rounds down to 1000. Callers check for a result of 0 or less
// before they use it.
int64_t PlaybackController::posScale() const
{
    return int64_t(m_c.positionSlider->minimum()) + m_c.positionSlider->maximum() + 1;
}

bool PlaybackController::positionCanChange() const
{
    switch (m_state.playMode) {
    case PlayMode::Wave:
        return m_output.isPlaying();
    case PlayMode::MediaLayer:
        return m_midi.isPlaying();
    case PlayMode::Cd:
        break;
    }
    return true;
}

void PlaybackController::updatePosition()
{
    if (m_state.positionDragging)
        return;
    const int64_t S = posScale();
    switch (m_state.playMode) {
    case PlayMode::Wave: {
        // Guards the division below. For a length of 1024000 and a position of 512000, the scaled
        // values are 4000 and 2000, which puts a 0 to 1000 slider at 1001 * 2000 / 4000 = 500.
        if (m_state.soundLength <= 0 || S <= 0)
            return;
        const int64_t length = m_state.soundLength;
        const int64_t position = m_output.getSoundPosition();
        // Both scaled down by 256 as the knob's resolution needs no more; a sound shorter
        // than 256 bytes is measured unscaled rather than divided by zero.
        if ((length >> 8) == 0)
            m_c.positionSlider->setValue(clampToInt(S * position / length));
        else
            m_c.positionSlider->setValue(clampToInt(S * (position >> 8) / (length >> 8)));
        break;
    }
    case PlayMode::MediaLayer: {
        const int64_t p = m_midi.midiPosition();
        if (m_state.soundLength <= 0 || S <= 0)
            return;
        m_c.positionSlider->setValue(clampToInt(S * p / m_state.soundLength));
        break;
    }
    case PlayMode::Cd:
        if (m_cdUpdatePosition)
            m_cdUpdatePosition();
        break;
    }
}

// A WAV sound follows the knob during the drag, while MIDI and CD wait for positionReleased.
void PlaybackController::positionDragged()
{
    m_state.positionDragging = true;
    const int64_t S = posScale();
    if (m_state.playMode != PlayMode::Wave || S <= 0)
        return;
    // The reverse of updatePosition: slider value 500 with a length of 1024000 gives 4000 * 500 /
    // 1001 = 1998, times 256 is byte 511488. Offsets are multiples of 256, so they fall on whole
    // frames of 1, 2 or 4 bytes. Negative results become 0 before the unsigned cast.
    const int64_t scaled = (int64_t(m_state.soundLength) >> 8) * m_c.positionSlider->value() / S;
    m_output.setSoundPosition(uint32_t(std::max<int64_t>(scaled, 0) << 8));
}

void PlaybackController::positionReleased()
{
    const int64_t S = posScale();
    if (m_state.playMode == PlayMode::MediaLayer && S > 0)
        m_midi.playMidiFrom(
            clampToInt(int64_t(m_c.positionSlider->value()) * m_state.soundLength / S));
    else if (m_state.playMode == PlayMode::Cd && m_cdSeek)
        m_cdSeek();
    // Cleared after the seek has used the knob's value, so that updatePosition cannot move the
    // knob away first.
    m_state.positionDragging = false;
}

void PlaybackController::updateInfoPanel()
{
    // Without a list or a current row the entry is null, and the panel texts are still worked out
    // and set.
    const int row = m_c.soundList ? m_c.soundList->currentRow() : -1;
    const SoundEntry* entry = row >= 0 ? entryOfRow(m_c.soundList, row) : nullptr;
    std::optional<WaveFormatRecord> device;
    // Stays empty when files go through the media layer only, as the output's format does not
    // describe that sound.
    if (!m_state.mediaLayerOnly)
        device = m_output.getDeviceFormat();
    const InfoPanelTexts t = infoPanelText(m_state, entry, device);
    QFont font = m_c.infoText->font();
    font.setBold(t.infoTextBold);
    m_c.infoText->setFont(font);
    // A file name is never markup.
    m_c.infoTitle->setTextFormat(Qt::PlainText);
    m_c.infoText->setTextFormat(Qt::PlainText);
    m_c.infoText->setText(shownCaption(t.infoText));
    m_c.infoTitle->setText(shownCaption(t.infoTitle));
    // The title label takes the size of its new text; the label for the info text keeps its own.
    m_c.infoTitle->adjustSize();
}
