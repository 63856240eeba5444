#include "midi/LayerChannel.h"

#include "platform/mci/Mci.h"

LayerChannel::LayerChannel(std::function<void(int)> onNotice)
    : m_onNotice(std::move(onNotice))
{
}

std::string LayerChannel::sendMciString(const std::string& command)
{
    return mci::sendString(command, this).reply;
}

void LayerChannel::setSoundFontPath(std::string path) { mci::setSoundFontPath(std::move(path)); }

bool LayerChannel::event(QEvent* event)
{
    if (event->type() == mci::NotifyEvent::type()) {
        if (m_onNotice)
            m_onNotice(static_cast<mci::NotifyEvent*>(event)->code);
        return true;
    }
    return QObject::event(event);
}
