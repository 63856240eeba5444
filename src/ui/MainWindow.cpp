#include "ui/MainWindow.h"

#include "MainWindowLayout.h"
#include "about/AboutBox.h"
#include "cd/CdButtonBar.h"
#include "cd/CdWindow.h"
#include "controls/CrispPicture.h"
#include "controls/KnobSlider.h"
#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "desktop/SoundDragDrop.h"
#include "desktop/SoundTarget.h"
#include "desktop/StartFile.h"
#include "folderwatch/FolderFollow.h"
#include "mpris/MediaControls.h"
#include "playback/CdPlayback.h"
#include "playback/Player.h"
#include "settings/Settings.h"
#include "soundlist/SoundKinds.h"
#include "soundlist/SoundListDelegate.h"
#include "ui/MainWindowAccessible.h"
#include "ui/OpaqueGroupBox.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// maximum + minimum - value: what a vertical slider drawn upside down means by its value.
int invertedValue(const KnobSlider* slider, int value)
{
    return int(std::clamp<int64_t>(int64_t(slider->maximum()) + slider->minimum() - value,
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isFolder(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString notListedText(const std::string& path)
{
    return QStringLiteral("Sonavo does not list %1: it plays WAV and MIDI files, and AIFF, FLAC, "
                          "Ogg, Opus, MP3, CAF, W64 and AU files")
        .arg(QFile::decodeName(QByteArray::fromStdString(path)));
}

QPalette designedPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette(QColor(239, 239, 239));
}

} // namespace

void showErrorBox(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Sonavo"), message + QLatin1Char('.'));
}

MainWindow::MainWindow(const StartOptions& options)
    : m_options(options)
{
    installMainWindowAccessible();
    setWindowTitle(QStringLiteral("Sonavo"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/Icon.xpm")));
    setFont(pixelFont(11));
    // The designed colours (a white list, grey panels) under any desktop style: the list's
    // teal and olive names would not read on a dark theme's background.
    setPalette(designedPalette());
    setFixedSize(329, 397);
    // A fixed single-border window: system menu, minimise and close, never a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createControls();

    // "/ALL" is the process's rule for what a name lists; a file given that only it lists turns
    // it on below, and CD mode lists nothing.
    setListAllFormats(m_options.allFormats && !m_options.cdMode);
    // A folder argument that names a sound file lists the file's folder.
    if (!m_options.cdMode)
        m_startFile = std::make_unique<desktop::StartFile>(m_options.baseDir);
    m_player = new Player(
        { .mediaLayerOnly = m_options.mediaLayerOnly, .baseDir = m_options.baseDir }, this);
    m_player->setGuard([this](const std::function<void()>& moment) { guarded(moment); });
    showPlayer();

    // Creation errors end the creation handler only; the program goes on with the window.
    guarded([this] { setUp(); });
    connectControls();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    guarded([this] { shutDown(); });
}

void MainWindow::connectControls()
{
    Player* p = m_player;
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
    connect(stopButton, &QPushButton::clicked, this, on([p] { p->stop(); }));
    connect(loopBox, &QCheckBox::clicked, this,
        [this, p](bool checked) { guarded([p, checked] { p->setLooping(checked); }); });
    connect(panSlider, &KnobSlider::changed, this, [this, p](KnobSlider* slider) {
        const int pan = slider->value();
        guarded([p, pan] { p->setPan(pan); });
    });
    connect(volumeSlider, &KnobSlider::changed, this, [this, p](KnobSlider* slider) {
        const int millibels = invertedValue(slider, slider->value());
        guarded([p, millibels] { p->setVolume(millibels); });
    });
    connect(rateSlider, &KnobSlider::changed, this, [this, p](KnobSlider* slider) {
        const int hz = invertedValue(slider, slider->value());
        guarded([p, hz] { p->setRate(hz); });
    });
    connect(defaultsButton, &QPushButton::clicked, this, on([p] { p->resetVolumeAndRate(); }));
    connect(aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(positionSlider, &KnobSlider::changed, this, [this, p](KnobSlider* slider) {
        const int step = slider->value();
        guarded([p, step] { p->dragPosition(step); });
    });
    connect(positionSlider, &KnobSlider::released, this, [this, p](KnobSlider* slider) {
        const int step = slider->value();
        guarded([p, step] { p->releasePosition(step); });
    });
    guarded([] {});
}

void MainWindow::showPlayer()
{
    Player* p = m_player;
    connect(p, &Player::volumeChanged, this,
        [this](int millibels) { volumeSlider->setValue(invertedValue(volumeSlider, millibels)); });
    connect(p, &Player::panChanged, this, [this](int pan) { panSlider->setValue(pan); });
    connect(p, &Player::rateChanged, this, [this](int hz) {
        rateSlider->setValue(invertedValue(rateSlider, hz));
        rateBox->setTitle(m_player->rateCaption());
    });
    connect(
        p, &Player::loopingChanged, this, [this](bool looping) { loopBox->setChecked(looping); });
    connect(p, &Player::defaultsChanged, this,
        [this](bool atDefaults) { defaultsButton->setEnabled(!atDefaults); });
    connect(p, &Player::controlsEnabledChanged, this, [this](bool enabled) {
        for (KnobSlider* slider : { panSlider, rateSlider, volumeSlider })
            slider->setEnabled(enabled);
    });
    connect(p, &Player::infoPanelChanged, this, &MainWindow::showInfoPanel);
    connect(
        p, &Player::positionChanged, this, [this](int step) { positionSlider->setValue(step); });
    connect(p, &Player::loadStarted, this, [this](int last) {
        loadingBox->show();
        loadingGauge->setMaximum(last);
        loadingGauge->setValue(0);
    });
    connect(
        p, &Player::loadAdvanced, this, [this](int position) { loadingGauge->setValue(position); });
    connect(p, &Player::loadFinished, this, [this] {
        if (!loadingBox->isHidden())
            loadingBox->hide();
    });
    connect(p, &Player::errorRaised, this, &MainWindow::showLoadError);
}

void MainWindow::showLoadError(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    soundList->viewport()->repaint(); // the clicked row shows selected under the box
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), shown, QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::showInfoPanel(const InfoPanelTexts& t)
{
    QFont font = infoText->font();
    font.setBold(t.infoTextBold);
    infoText->setFont(font);
    // A file name is never markup.
    infoTitle->setTextFormat(Qt::PlainText);
    infoText->setTextFormat(Qt::PlainText);
    infoText->setText(shownCaption(t.infoText));
    infoTitle->setText(shownCaption(t.infoTitle));
    infoTitle->adjustSize();
}

void MainWindow::setUp()
{
    midiIcon = SoundListDelegate::maskedFileIcon(QImage(QStringLiteral(":/pictures/MIDIIcon.xpm")));

    const WindowSettings settings = readWindowSettings();
    m_reducedAtStart = settings.reduced;
    if (settings.reduced)
        toggleFileCompact();

    if (m_options.stayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Player::setSoundFontPath(settings.soundFont);

    if (!m_options.cdMode) {
        if (settings.allFormats)
            setListAllFormats(true);
        if (m_options.useWallpaper) {
            m_wallBitmap = QImage(QStringLiteral(":/pictures/WallP.xpm"));
            m_wallSelectedBitmap = QImage(QStringLiteral(":/pictures/WallPS.xpm"));
        }
        m_delegate = new SoundListDelegate(soundList);
        m_delegate->setUseWallpaper(m_options.useWallpaper);
        m_delegate->setWallpapers(m_wallBitmap, m_wallSelectedBitmap);
        m_delegate->setFileIcon(midiIcon);
        soundList->setItemDelegate(m_delegate);
        fillSoundList(soundList, m_soundEntries, m_options.baseDir, m_options.scanSubdirs,
            m_options.sort, m_options.useWallpaper);
        // The window shows an empty list then; the terminal hears why.
        if (!isFolder(m_options.baseDir))
            std::fprintf(
                stderr, "sonavo: no folder at %s: nothing to list\n", m_options.baseDir.c_str());
        const auto isMidi = [](const auto& entry) { return entry->kind == SoundKind::Midi; };
        if (m_options.mediaLayerOnly
            || std::any_of(m_soundEntries.begin(), m_soundEntries.end(), isMidi))
            Player::preloadSoundFont(); // the SoundFont is read only where MIDI can play
        // Nothing is selected at start. Setting "no current row" explicitly also stops the
        // view from making the first row current when it first gets the focus, which would
        // start playing it.
        soundList->setCurrentIndex(QModelIndex());
    }

    startDesktopPieces();
    // Placed at its final size: the CD window's is its own.
    m_storedPosition = { settings.windowX, settings.windowY };
    const QPoint stored = m_storedPosition;
    if (m_options.cdMode) {
        try {
            setUpCdMode();
        } catch (...) {
            placeWindow(stored);
            throw;
        }
    }
    placeWindow(stored);
}

void MainWindow::placeWindow(QPoint stored)
{
    if (!platformPlacesWindows())
        return;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    move(reachablePosition(
        stored, { outerWidth(), outerHeight() }, kFrameHeight - kFrameWidth / 2, areas));
}

void MainWindow::startDesktopPieces()
{
    if (!m_options.cdMode) {
        m_dragDrop = new desktop::SoundDragDrop(this, soundList);
        connect(m_dragDrop, &desktop::SoundDragDrop::dropped, this, &MainWindow::listAndPlay);
        m_folderFollow = new FolderFollow(soundList, m_soundEntries,
            { m_options.baseDir, m_options.scanSubdirs, m_options.sort, m_options.useWallpaper },
            *m_player, this);
        m_folderFollow->start();
        connect(m_folderFollow, &FolderFollow::folderMoved, this,
            [this](const std::string& folder) { m_options.baseDir = folder; });
    }
    if (m_startFile && !m_startFile->file().empty()) {
        const std::string file = m_startFile->file();
        if (desktop::rowOfPath(soundList, file) < 0) {
            // A file of a kind the list does not take, or one it hides: say so, never a
            // silent nothing.
            const QString message = notListedText(file);
            std::fprintf(stderr, "sonavo: %s\n", message.toLocal8Bit().constData());
            QMetaObject::invokeMethod(
                this, [message] { showErrorBox(message); }, Qt::QueuedConnection);
        }
        m_startFile->selectAndPlayLater(soundList, this, [this] { playClickedRow(); });
    }

    m_mediaControls = new mpris::MediaControls(*m_player,
        { .list = m_options.cdMode ? nullptr : soundList,
            .selectAndPlay = [this](int row) { selectAndPlay(row); },
            .openFile = m_options.cdMode
                ? std::function<bool(const std::string&, QString&)>()
                : [this](const std::string& path, QString& error) { return openFile(path, error); },
            .guard = [this](const std::function<void()>& h) { guarded(h); },
            .raise =
                [this] {
                    show();
                    QWidget::raise();
                    activateWindow();
                },
            .quit = [this] { close(); } },
        this);
    m_mediaControls->start();
    if (m_folderFollow)
        connect(m_folderFollow, &FolderFollow::listChanged, m_mediaControls,
            &mpris::MediaControls::refresh);
}

void MainWindow::setUpCdMode()
{
    // When the drive or image cannot be opened this throws, and the window keeps its normal
    // layout.
    // Only a device node or a disc image selects; a folder leaves the default drive.
    CdPlayback& cd
        = m_player->enterCdMode(isFolder(m_options.cdDevice) ? std::string() : m_options.cdDevice);
    const CdWindowControls controls { .window = this,
        .fileControls = { soundList, volumeBox, rateBox, stopButton, controlsFrame, infoFrame,
            infoTitle, infoText, loopBox, defaultsButton, aboutButton },
        .positionBox = positionBox,
        .positionSlider = positionSlider,
        .trackBox = trackBox,
        .cdIcon = cdIcon,
        .randomButton = randomButton,
        .buttonBar = cdButtonBar };
    m_cdWindow = new CdWindow(controls, cd, [this](const std::function<void()>& h) { guarded(h); });
}

bool MainWindow::openFile(const std::string& path, QString& error)
{
    const std::optional<desktop::SoundTarget> target = desktop::soundTargetOf(path);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    if (!target || target->file.empty()) {
        error = QStringLiteral("No sound file at %1").arg(shown);
        return false;
    }
    if (!desktop::isListedSoundName(target->file)) {
        error = notListedText(target->file);
        return false;
    }
    listAndPlay(*target);
    return true;
}

void MainWindow::listAndPlay(const desktop::SoundTarget& target)
{
    m_options.baseDir = target.folder;
    if (!target.file.empty() && desktop::needsAllFormats(target.file))
        setListAllFormats(true);
    // What plays goes on; the loaded row follows its file if the new list has it.
    if (m_folderFollow->listFolder(target.folder) && soundList->currentRow() < 0)
        soundList->scrollToTop();
    if (!target.file.empty())
        selectAndPlay(desktop::rowOfPath(soundList, target.file));
}

void MainWindow::selectAndPlay(int row)
{
    if (row < 0)
        return;
    if (soundList->currentRow() == row)
        playClickedRow(); // selecting the selected row again would not play it
    else
        soundList->setCurrentRow(row); // plays, as a click does
    soundList->scrollToItem(soundList->item(row));
}

void MainWindow::shutDown()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_mediaControls)
        m_mediaControls->leaveBus();
    if (m_folderFollow)
        m_folderFollow->stop();
    // A player that never opened says so in the error box; the rest of the shutdown still
    // runs, so the settings are saved and the sound output closed.
    if (CdPlayback* cd = m_player->cd())
        guarded([cd] { cd->stop(); });
    m_player->shutDown();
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
    settings.reduced = m_options.cdMode ? m_reducedAtStart : outerWidth() < 335;
    writeWindowSettings(settings);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The window frame fills the client area in every size, the compact one included.
    windowFrame->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void MainWindow::openSoundDeviceAhead(const StartOptions& options)
{
    Player::openSoundDeviceAhead(options.mediaLayerOnly);
    // A MIDI file given to play: its SoundFont is read beside the window's construction, which
    // would otherwise come first.
    if (options.cdMode)
        return;
    const std::optional<desktop::SoundTarget> target = desktop::soundTargetOf(options.baseDir);
    if (target && !target->file.empty() && soundKindOf(target->file, true) == SoundKind::Midi) {
        Player::setSoundFontPath(readWindowSettings().soundFont);
        Player::preloadSoundFont();
    }
}

void MainWindow::openSoundDevice() { m_player->openSoundDevice(); }

void MainWindow::updateInfoPanel() { showInfoPanel(m_player->infoPanel()); }

void MainWindow::toggleCompact()
{
    // The CD form's rules only once the window is the CD window: the stored compact setting
    // is applied before, and a drive that failed to open leaves the normal window.
    if (m_cdWindow) {
        if (outerHeight() == 250) {
            setFixedHeight(187 - kFrameHeight);
            positionBox->hide();
        } else {
            setFixedHeight(250 - kFrameHeight);
            positionBox->show();
        }
        return;
    }
    toggleFileCompact();
}

void MainWindow::toggleFileCompact()
{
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
    const int row = soundList->currentRow();
    const SoundEntry* entry = row >= 0 ? entryOfRow(soundList, row) : nullptr;
    guarded([this, row, entry] { m_player->playEntry(row, entry); });
}

void MainWindow::showAbout()
{
    guarded([this] { showAboutBox(this); });
}

void MainWindow::previewKey(int key)
{
    switch (key) {
    case ' ': {
        QWidget* focused = QApplication::focusWidget();
        if (focused != stopButton && focused != aboutButton && focused != defaultsButton)
            playClickedRow();
        break;
    }
    case '\r':
        playClickedRow();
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
            const int key = keyEvent->key();
            // The CD window's buttons take clicks only: Space and Enter play nothing there,
            // whatever has the focus.
            const bool cdKey = m_cdWindow
                && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
            switch (key) {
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
            if (cdKey)
                return true;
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
    if (m_destroyed)
        return;
    try {
        m_player->followPosition();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}
