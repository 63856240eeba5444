/*
 * A row of icon buttons for working a CD, sharing the whole width of the widget. The constructor
 * makes one button for each entry of kShown, and m_buttons runs parallel to that list, which is
 * how button() finds its way back. A click passes through click() to the cdButtonClicked signal,
 * and the receivers decide what it does.
 */
#include "cd/CdButtonBar.h"

#include "controls/CrispPicture.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {

const char* glyphOf(CdButtonBar::Button which)
{
    switch (which) {
    case CdButtonBar::Button::Play:
        return ":/cdbar/CdPlay.xpm";
    case CdButtonBar::Button::Pause:
        return ":/cdbar/CdPause.xpm";
    case CdButtonBar::Button::Stop:
        return ":/cdbar/CdStop.xpm";
    case CdButtonBar::Button::Next:
        return ":/cdbar/CdNext.xpm";
    case CdButtonBar::Button::Prev:
        return ":/cdbar/CdPrev.xpm";
    case CdButtonBar::Button::Eject:
        // Eject leaves the switch for the return below, so every path returns a path string;
        // without a default label the compiler can warn about a new button that has no case.
        break;
    }
    return ":/cdbar/CdEject.xpm";
}

const char* tipOf(CdButtonBar::Button which)
{
    switch (which) {
    case CdButtonBar::Button::Play:
        return "Play";
    case CdButtonBar::Button::Pause:
        return "Pause";
    case CdButtonBar::Button::Stop:
        return "Stop";
    case CdButtonBar::Button::Next:
        return "Next";
    case CdButtonBar::Button::Prev:
        return "Prev";
    case CdButtonBar::Button::Eject:
        break;
    }
    return "Eject";
}

} // namespace

CdButtonBar::CdButtonBar(QWidget* parent)
    : QWidget(parent)
{
    for (std::size_t i = 0; i < kShown.size(); ++i) {
        const Button which = kShown[i];
        auto* b = new QToolButton(this);
        b->setIcon(crispIcon(QString::fromLatin1(glyphOf(which))));
        b->setIconSize(QSize(13, 11));
        // The buttons show an icon and no text, so this name is what a screen reader has to
        // announce.
        b->setAccessibleName(QString::fromLatin1(tipOf(which)));
        b->setFocusPolicy(Qt::NoFocus);
        // `which` is captured by value, because the loop variable is gone by the time of a click.
        connect(b, &QToolButton::clicked, this, [this, which] { click(which); });
        m_buttons[i] = b;
    }
    resize(169, 25);
    // Qt holds back the resize event of a widget not yet shown, so the buttons are placed here as
    // well.
    layoutButtons();
}

QToolButton* CdButtonBar::button(Button which) const
{
    for (std::size_t i = 0; i < kShown.size(); ++i) {
        if (kShown[i] == which)
            return m_buttons[i];
    }
    return nullptr;
}

void CdButtonBar::click(Button which) { emit cdButtonClicked(which); }

void CdButtonBar::resizeEvent(QResizeEvent*) { layoutButtons(); }

// The buttons share the width, the leftmost ones taking the odd pixels.
void CdButtonBar::layoutButtons()
{
    const int n = int(m_buttons.size());
    int x = 0;
    for (int i = 0; i < n; ++i) {
        // Six buttons in 169 pixels would get 28 each with 1 left over: the first is 29 wide, the
        // others 28.
        const int w = width() / n + (i < width() % n ? 1 : 0);
        m_buttons[std::size_t(i)]->setGeometry(x, 0, w, height());
        x += w;
    }
}
