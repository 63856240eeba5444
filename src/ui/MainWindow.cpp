#include "ui/MainWindow.h"

#include "DesktopIntegration.h"
#include "about/AboutBox.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "cd/CdMode.h"
#include "controls/CrispPicture.h"
#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "controls/KnobSlider.h"
#include "midi/LayerChannel.h"
#include "midi/MidiPlayback.h"
#include "soundlist/SoundListDelegate.h"
#include "ui/MainWindowAccessible.h"
#include "ui/OpaqueGroupBox.h"
#include "ui/WindowPlacement.h"
#include "wave/PlaybackController.h"
#include "wave/SoundOutput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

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

// The designed layout was measured in an 8-point "MS Sans Serif"; Liberation Sans at the same
// pixel height has close enough widths that the designed captions fit.
QFont pixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("Sans Serif") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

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

void showErrorBox(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Sonavo"), message + QLatin1Char('.'));
}

MainWindow::MainWindow(const WindowArguments& arguments)
{
    installMainWindowAccessible();
    setWindowTitle(QStringLiteral("Sonavo"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/Icon.xpm")));
    setFont(pixelFont(11));
    setFixedSize(329, 397);
    // A fixed single-border window: system menu, minimise and close, never a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createControls();

    m_output = std::make_unique<SoundOutput>(m_state);
    // Once the program ends, nothing waits on the sound server after the window has gone.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { SoundOutput::leaveDeviceToExit(); });
    MidiControls midiControls { soundList, loopBox, panSlider, rateSlider, volumeSlider };
    m_channel = std::make_unique<LayerChannel>(
        [this](MidiNotice notice) { guarded([this, notice] { m_midi->mciNotify(notice); }); });
    m_midi = std::make_unique<MidiPlayback>(
        m_state, *m_channel, midiControls, [this] { updateInfoPanel(); });
    const WaveControls waveControls { .soundList = soundList,
        .panSlider = panSlider,
        .rateSlider = rateSlider,
        .volumeSlider = volumeSlider,
        .positionSlider = positionSlider,
        .loopBox = loopBox,
        .rateBox = rateBox,
        .defaultsButton = defaultsButton,
        .loadingBox = loadingBox,
        .loadingGauge = loadingGauge,
        .infoTitle = infoTitle,
        .infoText = infoText };
    m_controller = std::make_unique<PlaybackController>(
        m_state, *m_output, *m_midi, waveControls, [this](const QString& text) {
            QString shown = text;
            shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            soundList->viewport()->repaint(); // the clicked row shows selected under the box
            QMessageBox box(
                QMessageBox::Critical, QStringLiteral("Error"), shown, QMessageBox::Ok, this);
            box.exec();
        });

    m_desktop = new DesktopIntegration(*this);
    // Creation errors end the creation handler only; the program goes on with the window.
    guarded([&] { setUp(arguments); });
    connectHandlers();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    guarded([this] { shutDown(); });
}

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

    positionBox = place(new DoubleClickSinkGroupBox(QStringLiteral("Position"), this), at::kPositionBox);
    positionSlider = makeSlider(positionBox, design::kPositionSlider);
    positionSlider->setAccessibleName(QStringLiteral("Position"));

    loadingBox = place(new DoubleClickSinkGroupBox(QStringLiteral("Loading..."), this), at::kLoadingBox);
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

    // Keyboard order of the window's tab stops, group boxes' sliders with their boxes.
    QWidget* order[] = { soundList, volumeSlider, panSlider, rateSlider, stopButton, loopBox,
        defaultsButton, aboutButton, positionSlider };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The first of them takes the keys once the window is active, whichever way the platform
    // activates it; no row becomes current by that (see setUp).
    soundList->setFocus();

    positionTimer = new QTimer(this);
    positionTimer->setInterval(50);
}

void MainWindow::connectHandlers()
{
    PlaybackController* c = m_controller.get();
    auto on = [this](auto fn) { return [this, fn] { guarded(fn); }; };
    // A row is played once it is selected, by press, drag or key: then it is drawn selected
    // before anything the play shows (a broken file's error box).
    connect(soundList, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = soundList->selectedItems();
        if (selected.isEmpty())
            return;
        // A drag selects the row under the pointer before it makes it current.
        if (soundList->currentItem() != selected.first()) {
            const QSignalBlocker quiet(soundList);
            soundList->selectionModel()->setCurrentIndex(
                soundList->model()->index(soundList->row(selected.first()), 0),
                QItemSelectionModel::NoUpdate);
        }
        playClickedRow();
    });
    // A press that changes no selection, on the row selected already, plays that row again
    // from its start (the second press of a double-click too).
    connect(soundList, &QListWidget::pressed, this, [this](const QModelIndex& index) {
        if (index.row() == m_rowSelectedAtPress)
            playClickedRow();
    });
    connect(stopButton, &QPushButton::clicked, this, on([c] { c->stop(); }));
    connect(loopBox, &QCheckBox::clicked, this, on([c] { c->setLooping(); }));
    connect(panSlider, &KnobSlider::changed, this, on([c] { c->panChanged(); }));
    connect(volumeSlider, &KnobSlider::changed, this, on([c] { c->volumeChanged(); }));
    connect(rateSlider, &KnobSlider::changed, this, on([c] { c->rateChanged(); }));
    connect(defaultsButton, &QPushButton::clicked, this, on([c] { c->resetVolumeAndRate(); }));
    connect(aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(positionSlider, &KnobSlider::changed, this, on([c] { c->positionDragged(); }));
    connect(positionSlider, &KnobSlider::released, this, on([c] { c->positionReleased(); }));
    connect(positionTimer, &QTimer::timeout, this, &MainWindow::updatePosition);
    followPosition();
}

void MainWindow::followPosition()
{
    if (m_destroyed || !m_controller)
        return;
    if (m_controller->positionCanChange()) {
        if (!positionTimer->isActive())
            positionTimer->start();
        return;
    }
    // Nothing moves: the knob and the desktop's media controls show where the last handler
    // left things, as the next tick would have, and the tick sleeps until a handler starts
    // something.
    positionTimer->stop();
    m_controller->updatePosition();
    if (m_desktop)
        m_desktop->tick();
}

void MainWindow::setUp(const WindowArguments& arguments)
{
    midiIcon = SoundListDelegate::maskedFileIcon(QImage(QStringLiteral(":/pictures/MIDIIcon.xpm")));

    const WindowSettings settings = readWindowSettings();
    m_reducedAtStart = settings.reduced;
    if (settings.reduced)
        toggleCompact();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    m_storedPosition = { settings.windowX, settings.windowY };
    if (platformPlacesWindows())
        move(reachablePosition(m_storedPosition, { outerWidth(), outerHeight() },
            kFrameHeight - kFrameWidth / 2, areas));

    const CommandLineOptions options = parseCommandLine(arguments.args, m_state);
    m_sorted = options.sort;
    m_desktop->takeStartFile(m_state);
    if (options.stayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    LayerChannel::setSoundFontPath(settings.soundFont);

    if (!m_state.cdMode) {
        if (m_state.useWallpaper) {
            m_wallBitmap = QImage(QStringLiteral(":/pictures/WallP.xpm"));
            m_wallSelectedBitmap = QImage(QStringLiteral(":/pictures/WallPS.xpm"));
        }
        m_delegate = new SoundListDelegate(soundList);
        m_delegate->setUseWallpaper(m_state.useWallpaper);
        m_delegate->setWallpapers(m_wallBitmap, m_wallSelectedBitmap);
        m_delegate->setFileIcon(midiIcon);
        soundList->setItemDelegate(m_delegate);
        fillSoundList(soundList, m_soundEntries, m_state.baseDir, m_state.scanSubdirs, m_sorted,
            m_state.useWallpaper);
        const auto isMidi = [](const auto& entry) { return entry->kind == SoundKind::Midi; };
        if (m_state.mediaLayerOnly || std::any_of(m_soundEntries.begin(), m_soundEntries.end(), isMidi))
            LayerChannel::preloadSoundFont(); // the SoundFont is read only where MIDI can play
        // Nothing is selected at start. Setting "no current row" explicitly also stops the
        // view from making the first row current when it first gets the focus, which would
        // start playing it.
        soundList->setCurrentIndex(QModelIndex());
    }

    m_state.waveHeader.nSamplesPerSec = 11025;
    m_state.soundFileSize = 0;
    m_random.seed(quint32(QDateTime::currentMSecsSinceEpoch()));
    m_desktop->listed();
    if (m_state.cdMode)
        setUpCdMode();
}

void MainWindow::setUpCdMode()
{
    const CdWindowControls controls { .window = this,
        .fileControls = { soundList, volumeBox, rateBox, stopButton, controlsFrame, infoFrame,
            infoTitle, infoText, loopBox, defaultsButton, aboutButton },
        .positionBox = positionBox,
        .positionSlider = positionSlider,
        .trackBox = trackBox,
        .cdIcon = cdIcon,
        .randomButton = randomButton,
        .buttonBar = cdButtonBar };
    m_cd = std::make_unique<CdMode>(
        m_state, controls, m_random, [this](const std::function<void()>& h) { guarded(h); });
    CdMode* cd = m_cd.get();
    m_controller->setCdHandlers([cd] { cd->updatePosition(); }, [cd] { cd->positionReleased(); });
    // When the drive or image cannot be opened this throws, and the window keeps its normal
    // layout.
    m_cd->setUp(m_state.cdDevice);
}

void MainWindow::shutDown()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    positionTimer->stop();
    m_desktop->shutDown();
    // A player that never opened says so in the error box; the rest of the shutdown still
    // runs, so the settings are saved and the sound output closed.
    if (m_cd)
        guarded([this] { m_cd->stop(); });
    m_midi->shutDown();
    m_output->closeSoundDevice();
    // The rows point at the entries: empty the list before the entries go, since a failed
    // settings write below opens a box whose event loop may still paint the list.
    {
        const QSignalBlocker quiet(soundList); // nothing plays while the list empties
        soundList->clear();
    }
    m_soundEntries.clear();
    m_wallBitmap = QImage();
    m_wallSelectedBitmap = QImage();

    WindowSettings settings;
    // Where the platform cannot tell where the window is, the stored position stays as read.
    const QPoint position = platformPlacesWindows() ? pos() : m_storedPosition;
    settings.windowX = position.x();
    settings.windowY = position.y();
    // The CD window is narrower than the compact one: a CD run keeps what was read.
    settings.reduced = m_state.cdMode ? m_reducedAtStart : outerWidth() < 335;
    writeWindowSettings(settings);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The window frame fills the client area in every size, the compact one included.
    windowFrame->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void MainWindow::openSoundDevice() { m_output->openSoundDevice(); }

void MainWindow::updateInfoPanel() { m_controller->updateInfoPanel(); }

void MainWindow::toggleCompact()
{
    if (m_state.cdMode) {
        if (outerHeight() == 250) {
            setFixedHeight(187 - kFrameHeight);
            positionBox->hide();
        } else {
            setFixedHeight(250 - kFrameHeight);
            positionBox->show();
        }
        return;
    }
    if (outerWidth() == 335) {
        setFixedWidth(151 - kFrameWidth);
        controlsFrame->hide();
        infoFrame->hide();
    } else {
        controlsFrame->show();
        infoFrame->show();
        setFixedWidth(335 - kFrameWidth);
    }
}

void MainWindow::playClickedRow()
{
    guarded([this] { m_controller->playSelected(); });
}

void MainWindow::showAbout()
{
    guarded([this] { showAboutBox(this); });
}

void MainWindow::updatePosition()
{
    guarded([this] { m_controller->updatePosition(); });
    m_desktop->tick();
}

void MainWindow::previewKey(int key)
{
    switch (key) {
    case ' ': {
        QWidget* focused = QApplication::focusWidget();
        if (focused != stopButton && focused != aboutButton && focused != defaultsButton)
            guarded([this] { m_controller->playSelected(); });
        break;
    }
    case '\r':
        guarded([this] { m_controller->playSelected(); });
        break;
    case 27:
        close();
        break;
    default:
        break;
    }
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        // Only where the platform delivers title-bar double-clicks at all.
        const bool handled = QWidget::event(event);
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            toggleCompact();
        return handled;
    }
    return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the left button selects a row (and so plays it); a right or middle click on the
    // list does nothing.
    if (watched == soundList->viewport()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonPress) {
            const QList<QListWidgetItem*> selected = soundList->selectedItems();
            m_rowSelectedAtPress = selected.isEmpty() ? -1 : soundList->row(selected.first());
        }
    }

    // Key preview: every key press of this window reaches previewKey before the focused
    // control, which then gets it as usual. Propagation to parents is not a second press.
    QWidget* focused = QApplication::focusWidget();
    if (event->type() == QEvent::KeyPress && watched == (focused ? focused : this)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            switch (keyEvent->key()) {
            case Qt::Key_Space:
                previewKey(' ');
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                previewKey('\r');
                break;
            case Qt::Key_Escape:
                previewKey(27);
                break;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
    // Every handler can start or stop a sound.
    try {
        followPosition();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}
