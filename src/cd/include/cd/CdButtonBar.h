#pragma once
// The CD player's button bar: Play, Pause, Stop, Next, Prev and Eject side by side. It only
// tells which button was clicked; what the click does is the player's. The bar never enables
// or disables its buttons by itself.

#include "playback/CdPlayback.h"

#include <QWidget>

#include <array>

class QToolButton;

class CdButtonBar : public QWidget {
    Q_OBJECT
public:
    using Button = CdButton;
    static constexpr std::array<Button, 6> kShown { Button::Play, Button::Pause, Button::Stop,
        Button::Next, Button::Prev, Button::Eject };

    explicit CdButtonBar(QWidget* parent = nullptr);

    // A shown button, for layout and tests.
    QToolButton* button(Button which) const;
    // A click on `which`, as the user makes it.
    void click(Button which);

signals:
    void cdButtonClicked(CdButton button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    std::array<QToolButton*, kShown.size()> m_buttons {}; // in kShown's order
};
