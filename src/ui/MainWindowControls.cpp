// The main window's designed controls: where each one sits and how it is set up.

#include "MainWindowLayout.h"
#include "cd/CdButtonBar.h"
#include "controls/CrispPicture.h"
#include "controls/KnobSlider.h"
#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "ui/MainWindow.h"
#include "ui/OpaqueGroupBox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <functional>

// The designed layout was measured in an 8-point "MS Sans Serif"; Liberation Sans at the same
// pixel height has close enough widths that the designed captions fit.
QFont pixelFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("Sans Serif") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

namespace {

// backdrop: covers the whole client area above the bevels and labels, so a double-click
// that no control takes lands here.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onDoubleClick)
            onDoubleClick();
    }
};

// A group box that keeps double-clicks to itself: inside a group box they do not toggle
// the compact size, and Qt would otherwise hand an ignored double-click to the parent.
class DoubleClickSinkGroupBox : public OpaqueGroupBox {
public:
    using OpaqueGroupBox::OpaqueGroupBox;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The sound list keeps one selected row once the user has chosen one: Ctrl+click or Ctrl+Space
// on the selected row would otherwise deselect it while it stays current, and Space would
// then play a row that is not selected.
class SoundListView : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event) const override
    {
        const auto flags = QListWidget::selectionCommand(index, event);
        if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        return flags;
    }
};

// Where each designed control sits, in its parent's coordinates (the sliders' own places are
// in SliderDesigns.h). Controls are created in this order: a later one lies above.
namespace designed {
    constexpr QRect kWindowFrame { 0, 0, 329, 397 };
    constexpr QRect kControlsFrame { 144, 80, 177, 309 };
    constexpr QRect kInfoFrame { 144, 8, 177, 65 };
    constexpr QRect kInfoTitle { 152, 32, 161, 33 };
    constexpr QRect kInfoText { 152, 16, 161, 49 };
    constexpr QRect kBackdrop { 0, 0, 337, 424 };
    constexpr QRect kSoundList { 8, 8, 129, 381 };
    constexpr QRect kVolumeBox { 152, 88, 73, 193 };
    constexpr QRect kLoopBox { 152, 360, 81, 17 };
    constexpr QRect kRateBox { 240, 144, 73, 137 };
    constexpr QRect kStopButton { 240, 88, 73, 49 };
    constexpr QRect kDefaultsButton { 232, 352, 49, 25 };
    constexpr QRect kAboutButton { 288, 352, 25, 25 };
    constexpr QRect kPositionBox { 152, 288, 161, 57 };
    constexpr QRect kLoadingBox { 152, 288, 161, 57 }; // in the position box's place
    constexpr QRect kLoadingGauge { 16, 20, 129, 26 }; // in the loading box
    constexpr QRect kTrackBox { 8, 3, 230, 151 }; // CD mode, in the list's place
    constexpr QRect kCdIcon { 16, 40, 33, 33 }; // in the track box, as are the next three
    constexpr QRect kRandomShadow { 192, 116, 28, 25 };
    constexpr QRect kRandomButton { 193, 117, 27, 24 };
    constexpr QRect kCdButtonBar { 10, 116, 169, 25 };
} // namespace designed

template <typename W> W* place(W* widget, const QRect& bounds)
{
    widget->setGeometry(bounds);
    return widget;
}

QFrame* makeBevel(QWidget* parent, QFrame::Shadow shadow)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Box | shadow);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bevel;
}

} // namespace

void MainWindow::createControls()
{
    namespace at = designed;
    windowFrame = place(makeBevel(this, QFrame::Sunken), at::kWindowFrame);
    windowFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    controlsFrame = place(makeBevel(this, QFrame::Sunken), at::kControlsFrame);
    infoFrame = place(makeBevel(this, QFrame::Sunken), at::kInfoFrame);

    infoTitle = place(new QLabel(this), at::kInfoTitle);
    infoTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    infoText = place(new QLabel(this), at::kInfoText);
    infoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoText->setAttribute(Qt::WA_TransparentForMouseEvents);
    infoText->setFont(pixelFont(11));

    auto* surface = place(new Backdrop(this), at::kBackdrop);
    surface->onDoubleClick = [this] { toggleCompact(); };
    backdrop = surface;

    soundList = place(new SoundListView(this), at::kSoundList);
    // The designed list box's 2-pixel sunken border: inside it, 29 rows of 13 pixels fill the
    // list's height exactly, so "/W" leaves no strip below its last row.
    soundList->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    soundList->setUniformItemSizes(true);
    soundList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    soundList->setFont(pixelFont(11));
    soundList->setSelectionMode(QAbstractItemView::SingleSelection);
    soundList->setFocusPolicy(Qt::StrongFocus);
    soundList->setAccessibleName(QStringLiteral("Sounds"));

    volumeBox = place(new DoubleClickSinkGroupBox(QStringLiteral("Volume"), this), at::kVolumeBox);
    volumeSlider = makeSlider(volumeBox, design::kVolumeSlider);
    volumeSlider->setAccessibleName(QStringLiteral("Volume"));
    panSlider = makeSlider(volumeBox, design::kPanSlider);
    panSlider->setAccessibleName(QStringLiteral("Balance"));

    loopBox = place(new QCheckBox(QStringLiteral("loop sound"), this), at::kLoopBox);

    rateBox = place(new DoubleClickSinkGroupBox(QStringLiteral("Frequency"), this), at::kRateBox);
    rateSlider = makeSlider(rateBox, design::kRateSlider);
    rateSlider->setAccessibleName(QStringLiteral("Rate"));

    stopButton = place(new QPushButton(this), at::kStopButton);
    stopButton->setIcon(crispIcon(QStringLiteral(":/pictures/StopButton.xpm")));
    stopButton->setIconSize(QSize(32, 32));
    stopButton->setFont(pixelFont(11, true));
    stopButton->setAccessibleName(QStringLiteral("Stop"));

    defaultsButton = place(new QPushButton(QStringLiteral("Defaults"), this), at::kDefaultsButton);
    defaultsButton->setToolTip(QStringLiteral("Reset volume & pitch"));
    defaultsButton->setEnabled(false);
    defaultsButton->setAccessibleName(QStringLiteral("Reset volume and rate"));

    aboutButton = place(new QPushButton(this), at::kAboutButton);
    aboutButton->setToolTip(QStringLiteral("About"));
    aboutButton->setAccessibleName(QStringLiteral("About"));
    aboutButton->setIcon(crispIcon(QStringLiteral(":/pictures/QuestionMark.xpm")));
    aboutButton->setIconSize(QSize(9, 16));

    positionBox
        = place(new DoubleClickSinkGroupBox(QStringLiteral("Position"), this), at::kPositionBox);
    positionSlider = makeSlider(positionBox, design::kPositionSlider);
    positionSlider->setAccessibleName(QStringLiteral("Position"));

    loadingBox
        = place(new DoubleClickSinkGroupBox(QStringLiteral("Loading..."), this), at::kLoadingBox);
    loadingGauge = place(new LoadingGauge(loadingBox), at::kLoadingGauge);
    loadingGauge->setColor(QColor(255, 0, 0));
    loadingGauge->setFont(pixelFont(13, true));
    loadingBox->hide();

    trackBox = place(new DoubleClickSinkGroupBox(QStringLiteral("Tracks"), this), at::kTrackBox);
    cdIcon = place(new QLabel(trackBox), at::kCdIcon);
    cdIcon->setPixmap(
        crispPixmap(QImage(QStringLiteral(":/pictures/CdIcon.xpm")), devicePixelRatioF()));
    cdIcon->hide();
    randomShadow = place(new QFrame(trackBox), at::kRandomShadow);
    randomShadow->setAutoFillBackground(true);
    randomShadow->setStyleSheet(QStringLiteral("background: black;"));
    randomButton = place(new QToolButton(trackBox), at::kRandomButton);
    randomButton->setToolTip(QStringLiteral("Random"));
    randomButton->setAccessibleName(QStringLiteral("Random"));
    randomButton->setFont(pixelFont(13, true));
    randomButton->setIcon(crispIcon(QStringLiteral(":/pictures/Random.xpm")));
    randomButton->setIconSize(QSize(7, 11));
    cdButtonBar = place(new CdButtonBar(trackBox), at::kCdButtonBar);
    trackBox->hide();

    const std::pair<QObject*, const char*> named[]
        = { { windowFrame, "windowFrame" }, { controlsFrame, "controlsFrame" },
              { infoFrame, "infoFrame" }, { infoTitle, "infoTitle" }, { infoText, "infoText" },
              { backdrop, "backdrop" }, { soundList, "soundList" }, { volumeBox, "volumeBox" },
              { volumeSlider, "volumeSlider" }, { panSlider, "panSlider" }, { loopBox, "loopBox" },
              { rateBox, "rateBox" }, { rateSlider, "rateSlider" }, { stopButton, "stopButton" },
              { defaultsButton, "defaultsButton" }, { aboutButton, "aboutButton" },
              { positionBox, "positionBox" }, { positionSlider, "positionSlider" },
              { loadingBox, "loadingBox" }, { loadingGauge, "loadingGauge" },
              { trackBox, "trackBox" }, { cdIcon, "cdIcon" }, { randomShadow, "randomShadow" },
              { randomButton, "randomButton" }, { cdButtonBar, "cdButtonBar" } };
    for (const auto& [control, name] : named)
        control->setObjectName(QLatin1String(name));

    // Keyboard order of the window's tab stops, group boxes' sliders with their boxes.
    QWidget* order[] = { soundList, volumeSlider, panSlider, rateSlider, stopButton, loopBox,
        defaultsButton, aboutButton, positionSlider };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The first of them takes the keys once the window is active, whichever way the platform
    // activates it; no row becomes current by that (see setUp).
    soundList->setFocus();
}
