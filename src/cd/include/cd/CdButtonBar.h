#pragma once
// The CD player's button bar: Play, Pause, Stop, Next, Prev and Eject side by side, each
// acting on a CdPlayer. Every click first fires cdButtonClicked, whose receiver may cancel
// the button's own action. The bar never enables or disables its buttons by itself.

#include <QWidget>

#include <array>

class QToolButton;

namespace cdaudio {
class CdPlayer;
}

class CdButtonBar : public QWidget {
    Q_OBJECT
public:
    // Every button a bar of this kind knows, with the values handlers compare; only Play,
    // Pause, Stop, Next, Prev and Eject are shown.
    enum class Button : int {
        Play = 0,
        Pause = 1,
        Stop = 2,
        Next = 3,
        Prev = 4,
        Step = 5,
        Back = 6,
        Record = 7,
        Eject = 8,
    };
    Q_ENUM(Button)

    static constexpr std::array<Button, 6> kShown { Button::Play, Button::Pause, Button::Stop,
        Button::Next, Button::Prev, Button::Eject };

    explicit CdButtonBar(QWidget* parent = nullptr);

    // The player the buttons act on; not owned. Null: the actions do nothing.
    void setPlayer(cdaudio::CdPlayer* player);
    // A shown button, for layout and tests; null for the others.
    QToolButton* button(Button which) const;
    // What a click on `which` does: the notification, then the default action unless the
    // receiver cleared doDefault. An unopened player's error escapes to the caller.
    void click(Button which);

signals:
    // Before the default action of `button`; set doDefault to false to skip it. Connect
    // directly: the flag is read back as soon as the signal returns.
    void cdButtonClicked(CdButtonBar::Button button, bool& doDefault);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void runDefault(Button which);
    void layoutButtons();

    cdaudio::CdPlayer* m_player = nullptr;
    std::array<QToolButton*, kShown.size()> m_buttons {}; // in kShown's order
};
