#include "wave/PlaybackController.h"

#include "controls/Slider.h"
#include "midi/MidiPlayback.h"
#include "soundlist/SoundList.h"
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

int clampToInt(int64_t v)
{
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Max + Min - Position: the inverted value of a vertical slider.
int32_t invertedValue(const TTrackSlider* slider)
{
    return clampToInt(int64_t(slider->Max()) + slider->Min() - slider->Position());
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

void PlaybackController::setCdHandlers(
    std::function<void()> updatePosition, std::function<void()> seek)
{
    m_cdUpdatePosition = std::move(updatePosition);
    m_cdSeek = std::move(seek);
}

void PlaybackController::PlaySelected()
{
    const int row = m_c.ListBox1->currentRow();
    if (row < 0) {
        m_state.PosBarDragging = false;
        return;
    }
    const QListWidgetItem* item = m_c.ListBox1->item(row);
    const BoxItemDataType* entry = EntryOfRow(m_c.ListBox1, row);
    if (!item || item->text().isEmpty() || !entry)
        return;

    m_state.PlayMode = entry->Kind;
    if (m_state.PlayMode == 0 && m_state.ForceMci)
        m_state.PlayMode = 1;
    if (m_state.PlayMode == 1) {
        m_output.StopSound();
        m_midi.PlaySelectedMidi();
        return;
    }

    if (row != m_state.LoadedIndex) {
        m_output.StopSound();
        m_midi.StopMidi();
        m_midi.SetSlidersEnabled(true);
        const int32_t result = LoadWaveFile(entry->FullPath, m_state, m_output, loadProgress());
        if (result == LoadCannotOpen) {
            m_errorDialog(kCannotOpenText);
            m_state.SoundFileSize = 0;
        } else if (result == LoadCorrupt || result == LoadCannotMap) {
            m_errorDialog(kCorruptText);
            m_state.SoundFileSize = 0;
        }
        // Whatever was held before must not play in place of a file that failed.
        if (result != LoadOk)
            m_output.DropSoundBuffer();
        UpdateInfoPanel();
        ResetFrequency();
        m_state.LoadedIndex = row;
    }
    m_output.ApplyVolume();
    m_output.ApplyPan();
    m_output.ApplyFrequency();
    m_output.PlayFromStart();
    m_state.PosBarDragging = false;
}

LoadProgress PlaybackController::loadProgress() const
{
    QGroupBox* box = m_c.LoadingBox;
    TRedGauge* gauge = m_c.LoadingGauge;
    return { .show =
                 [box, gauge](int32_t last) {
                     box->show();
                     box->repaint(); // no events run during the load
                     gauge->setMax(last);
                     gauge->setPosition(0);
                 },
        .advance = [gauge](int32_t position) { gauge->setPosition(position); },
        .hide =
            [box] {
                if (!box->isHidden())
                    box->hide();
            } };
}

void PlaybackController::BitBtn1Click()
{
    if (m_state.PlayMode == 1)
        m_midi.StopMidi();
    else
        m_output.StopSound();
}

void PlaybackController::LoopClick()
{
    m_state.LoopFlag = m_c.Loop->isChecked() ? kLoopFlagOn : 0;
    // A WAV buffer kept under a MIDI file must not start sounding with it.
    if (m_state.PlayMode == 0)
        m_output.ApplyLoopMode();
}

void PlaybackController::TrackBar1Change()
{
    UpdateDefaultsButton();
    m_state.PanValue = m_c.TrackBar1->Position();
    m_output.ApplyPan();
}

void PlaybackController::TrackBar3Change()
{
    UpdateDefaultsButton();
    m_state.VolumeValue = invertedValue(m_c.TrackBar3);
    m_output.ApplyVolume();
}

void PlaybackController::TrackBar2Change()
{
    UpdateDefaultsButton();
    m_state.FrequencyValue = invertedValue(m_c.TrackBar2);
    m_output.ApplyFrequency();
    if (int64_t(m_state.FrequencyValue) == int64_t(m_state.WaveHeader.nSamplesPerSec))
        m_c.GroupBox1->setTitle(QStringLiteral("Frequency"));
    else
        m_c.GroupBox1->setTitle(QString::number(m_state.FrequencyValue) + QStringLiteral("Hz"));
}

void PlaybackController::UpdateDefaultsButton()
{
    const TTrackSlider* t2 = m_c.TrackBar2;
    const bool atDefaults = m_c.TrackBar1->Position() == 0
        && int64_t(t2->Position())
            == int64_t(t2->Max()) + t2->Min() - int64_t(m_state.WaveHeader.nSamplesPerSec)
        && m_c.TrackBar3->Position() == kVolumeDefault;
    m_c.Button1->setEnabled(!atDefaults);
}

void PlaybackController::SetFrequencySlider(int64_t Rate)
{
    TTrackSlider* t2 = m_c.TrackBar2;
    t2->setPosition(clampToInt(int64_t(t2->Max()) + t2->Min() - Rate));
    TrackBar2Change();
}

void PlaybackController::ResetFrequency() { SetFrequencySlider(m_state.WaveHeader.nSamplesPerSec); }

void PlaybackController::Button1Click()
{
    m_c.TrackBar3->setPosition(kVolumeDefault);
    TrackBar3Change();
    m_c.TrackBar1->setPosition(0);
    TrackBar1Change();
    ResetFrequency();
}

int64_t PlaybackController::posScale() const
{
    return int64_t(m_c.PosBar->Min()) + m_c.PosBar->Max() + 1;
}

void PlaybackController::UpdatePosBar()
{
    if (m_state.PosBarDragging)
        return;
    const int64_t S = posScale();
    switch (m_state.PlayMode) {
    case 0: {
        if (m_state.SoundLength <= 0 || S <= 0)
            return;
        const int64_t length = m_state.SoundLength;
        const int64_t position = m_output.GetSoundPosition();
        // Both scaled down by 256 as the knob's resolution needs no more; a sound shorter
        // than 256 bytes is measured unscaled rather than divided by zero.
        if ((length >> 8) == 0)
            m_c.PosBar->setPosition(clampToInt(S * position / length));
        else
            m_c.PosBar->setPosition(clampToInt(S * (position >> 8) / (length >> 8)));
        break;
    }
    case 1: {
        const int64_t p = m_midi.MidiPosition();
        if (m_state.SoundLength <= 0 || S <= 0)
            return;
        m_c.PosBar->setPosition(clampToInt(S * p / m_state.SoundLength));
        break;
    }
    case 2:
        if (m_cdUpdatePosition)
            m_cdUpdatePosition();
        break;
    default:
        break;
    }
}

void PlaybackController::PosBarChange()
{
    m_state.PosBarDragging = true;
    const int64_t S = posScale();
    if (m_state.PlayMode != 0 || S <= 0)
        return;
    const int64_t scaled = (int64_t(m_state.SoundLength) >> 8) * m_c.PosBar->Position() / S;
    m_output.SetSoundPosition(uint32_t(std::max<int64_t>(scaled, 0) << 8));
}

void PlaybackController::PosBarRelease()
{
    const int64_t S = posScale();
    if (m_state.PlayMode == 1 && S > 0)
        m_midi.PlayMidiFrom(clampToInt(int64_t(m_c.PosBar->Position()) * m_state.SoundLength / S));
    else if (m_state.PlayMode == 2 && m_cdSeek)
        m_cdSeek();
    m_state.PosBarDragging = false;
}

void PlaybackController::UpdateInfoPanel()
{
    const int row = m_c.ListBox1 ? m_c.ListBox1->currentRow() : -1;
    const BoxItemDataType* entry = row >= 0 ? EntryOfRow(m_c.ListBox1, row) : nullptr;
    std::optional<WaveFormatRecord> device;
    if (!m_state.ForceMci)
        device = m_output.GetDeviceFormat();
    const InfoPanelTexts t = InfoPanelText(m_state, entry, device);
    QFont font = m_c.Label2->font();
    font.setBold(t.Label2Bold);
    m_c.Label2->setFont(font);
    // A file name is never markup.
    m_c.Label1->setTextFormat(Qt::PlainText);
    m_c.Label2->setTextFormat(Qt::PlainText);
    m_c.Label2->setText(ShownCaption(t.Label2));
    m_c.Label1->setText(ShownCaption(t.Label1));
    m_c.Label1->adjustSize(); // Label1 sizes itself to its text
}
