#include "midi/LayerChannel.h"

#include "platform/mci/Mci.h"

namespace {

MidiNotice noticeOf(mci::Notice notice)
{
    switch (notice) {
    case mci::Notice::Successful:
        return MidiNotice::Successful;
    case mci::Notice::Superseded:
        return MidiNotice::Superseded;
    case mci::Notice::Aborted:
        return MidiNotice::Aborted;
    case mci::Notice::Failure:
        return MidiNotice::Failure;
    }
    return MidiNotice::Failure;
}

} // namespace

LayerChannel::LayerChannel(std::function<void(MidiNotice)> onNotice)
    : m_onNotice(std::move(onNotice))
{
}

std::string LayerChannel::sendMciString(const std::string& command)
{
    return mci::sendString(command, this).reply;
}

void LayerChannel::setSoundFontPath(std::string path) { mci::setSoundFontPath(std::move(path)); }

void LayerChannel::preloadSoundFont() { mci::preloadSoundFont(); }

bool LayerChannel::event(QEvent* event)
{
    if (event->type() == mci::NotifyEvent::type()) {
        if (m_onNotice)
            m_onNotice(noticeOf(static_cast<mci::NotifyEvent*>(event)->code));
        return true;
    }
    return QObject::event(event);
}
