#pragma once
// The channel between the program and the media layer: command strings out, replies and
// completion notices back. Tests put a recorder in its place. UI thread only.

#include <cstdint>
#include <functional>
#include <string>

// How a command ended, as far as the program tells failures apart.
enum class LayerOutcome {
    Done,
    CannotOpenFile, // missing, unreadable, or not a regular file
    InvalidFile, // damaged, or not of the type its device plays
    Failed, // anything else; LayerReply::why says what
};

struct LayerReply {
    LayerOutcome outcome = LayerOutcome::Done;
    std::string text; // the reply
    std::string why; // the layer's own words for a failure
};

// How a play sent with "notify" ended, as the channel reports it.
enum class LayerNotice {
    Successful, // played to its end
    Superseded, // another notified command replaced it
    Aborted, // stopped or closed
    Failure, // the device failed
};

class LayerChannel {
public:
    virtual ~LayerChannel() = default;
    virtual std::string sendString(const std::string& command) = 0;
    // The same command with its outcome; a channel that cannot tell reports every command done.
    virtual LayerReply sendCommand(const std::string& command)
    {
        return { LayerOutcome::Done, sendString(command), {} };
    }
    // Who hears the completion notices of commands sent with "notify" (the player that owns
    // the channel). A channel tells them from the event loop, never from inside sendString.
    void setNoticeHandler(std::function<void(LayerNotice)> handler)
    {
        m_onNotice = std::move(handler);
    }

protected:
    void notify(LayerNotice notice)
    {
        if (m_onNotice)
            m_onNotice(notice);
    }

private:
    std::function<void(LayerNotice)> m_onNotice;
};

// Reads a reply as a number: leading blanks skipped, optional sign, digits up to the first
// non-digit; an empty or non-numeric reply reads 0. Never fails.
int32_t replyAsNumber(const std::string& reply);
