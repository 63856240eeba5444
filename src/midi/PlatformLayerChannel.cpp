/*
 * Sends command strings to the media layer with this object as the receiver, and turns the layer's
 * results and notices into the program's own types. A command's outcome comes back at once in its
 * reply; the end of a notified play arrives separately as a Qt event, which event() passes to the
 * notice handler.
 */
#include "midi/PlatformLayerChannel.h"

#include "platform/mci/Mci.h"

namespace {

LayerNotice noticeOf(mci::Notice notice)
{
    switch (notice) {
    case mci::Notice::Successful:
        return LayerNotice::Successful;
    case mci::Notice::Superseded:
        return LayerNotice::Superseded;
    case mci::Notice::Aborted:
        return LayerNotice::Aborted;
    case mci::Notice::Failure:
        return LayerNotice::Failure;
    }
    return LayerNotice::Failure;
}

} // namespace

std::string PlatformLayerChannel::sendString(const std::string& command)
{
    return mci::sendString(command, this).reply;
}

LayerReply PlatformLayerChannel::sendCommand(const std::string& command)
{
    mci::Result result = mci::sendString(command, this);
    // Starts as Failed, so an error code without a case of its own keeps that outcome.
    LayerReply reply { LayerOutcome::Failed, std::move(result.reply), {} };
    switch (result.code) {
    case mci::Error::Ok:
        reply.outcome = LayerOutcome::Done;
        return reply;
    case mci::Error::CannotOpenFile:
        reply.outcome = LayerOutcome::CannotOpenFile;
        break;
    case mci::Error::InvalidFile:
        reply.outcome = LayerOutcome::InvalidFile;
        break;
    default:
        break;
    }
    reply.why = mci::errorText(result.code);
    return reply;
}

void PlatformLayerChannel::setSoundFontPath(std::string path) { mci::setSoundFontPath(std::move(path)); }

void PlatformLayerChannel::preloadSoundFont() { mci::preloadSoundFont(); }

bool PlatformLayerChannel::event(QEvent* event)
{
    // This check is what makes the downcast valid. Every other event has to reach QObject, which
    // serves queued calls and deferred deletion.
    if (event->type() == mci::NotifyEvent::type()) {
        notify(noticeOf(static_cast<mci::NotifyEvent*>(event)->code));
        return true;
    }
    return QObject::event(event);
}
