/*
 * Builds the fixed-size player window and turns what the user does in it into calls on a
 * PlaybackController. The constructor's order matters: the controls come first because their
 * pointers are handed to the players, then FormCreate reads the settings and fills the list, and
 * the signals are connected after that. Clicks, slider moves, timer ticks and keys then reach the
 * controller through guarded, which turns a std::exception into an error box. The window and the
 * players are built around one m_state. FormDestroy stops the timer, shuts the players down and
 * stores the window's position.
 */
#include "ui/Unit1.h"

#include "about/about.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "controls/Slider.h"
#include "platform/mci/Mci.h"
#include "soundlist/ListDraw.h"
#include "wave/PlaybackController.h"
#include "wave/SoundOutput.h"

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
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace {

// Image1: covers the whole client area above the bevels and labels, so a double-click
// that no control takes lands here.
class TImage : public QWidget {
public:
    using QWidget::QWidget;
    // May stay empty: the handler tests it first, and a double-click then has no effect.
    std::function<void()> OnDblClick;

protected:
    // The event is not ignored for any button, so a double-click that lands here does not travel
    // on to the form.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && OnDblClick)
            OnDblClick();
    }
};

// A group box that keeps double-clicks to itself: inside a group box they do not toggle
// the compact form, and Qt would otherwise hand an ignored double-click to the parent.
class TGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The designed layout was measured in an 8-point "MS Sans Serif"; Liberation Sans at the same
// pixel height has close enough widths that the designed captions fit.
QFont pixelFont(int pixels, bool bold = false)
{
    // The size is set in pixels, not points, so text keeps its height at any screen DPI and goes
    // on fitting the pixel coordinates in CreateControls. The families are tried in order, and the
    // style hint guides the choice when none is installed.
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("Sans Serif") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Returns the widget under its own type, so a control can be created, positioned and stored in one
// expression. Coordinates count from the parent's corner: TrackBar3 at 16,72 inside GroupBox3 at
// 152,88 lies at 168,160 in the window.
template <typename W> W* place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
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

// Adds the full stop itself, so callers pass the message without one. The box is modal: the call
// returns once the user has closed it.
void ShowErrorBox(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Sonavo"), message + QLatin1Char('.'));
}

TForm1::TForm1(const FormArguments& arguments)
{
    setWindowTitle(QStringLiteral("Sonavo"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/Icon.xpm")));
    setFont(pixelFont(11));
    // Client size, without the frame. ToggleCompact recognises the full form by its outer width of
    // 335, so the two numbers must change together.
    setFixedSize(329, 397);
    // A fixed single-border window: system menu, minimise and close, never a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    CreateControls();

    m_output = std::make_unique<SoundOutput>(m_state);
    // Once the program ends, nothing waits on the sound server after the window has gone.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { SoundOutput::LeaveDeviceToExit(); });
    MidiControls midiControls { ListBox1, Loop, TrackBar1, TrackBar2, TrackBar3 };
    // The callback goes through m_controller, which is created further down, so it must not be run
    // before the constructor has got that far.
    m_midi = std::make_unique<MidiPlayback>(
        m_state, *this, midiControls, [this] { UpdateInfoPanel(); });
    const WaveControls waveControls { .ListBox1 = ListBox1,
        .TrackBar1 = TrackBar1,
        .TrackBar2 = TrackBar2,
        .TrackBar3 = TrackBar3,
        .PosBar = PosBar,
        .Loop = Loop,
        .GroupBox1 = GroupBox1,
        .Button1 = Button1,
        .LoadingBox = LoadingBox,
        .LoadingGauge = LoadingGauge,
        .Label1 = Label1,
        .Label2 = Label2 };
    m_controller = std::make_unique<PlaybackController>(
        m_state, *m_output, *m_midi, waveControls, [this](const QString& text) {
            QString shown = text;
            // Messages mark a line break with a carriage return, which the box needs as a newline:
            // "Couldn't open the file." and the reason after it then show on two lines.
            shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QMessageBox box(
                QMessageBox::Critical, QStringLiteral("Error"), shown, QMessageBox::Ok, this);
            // Holds up the caller until the box is closed, but runs an event loop of its own, so
            // Timer1 goes on ticking meanwhile.
            box.exec();
        });

    // Creation errors end the creation handler only; the program goes on with the window.
    guarded([&] { FormCreate(arguments); });
    // Comes after FormCreate so that row changes while the list is being filled do not start a
    // sound.
    ConnectHandlers();
    // A filter on the application sees events before their receivers do, which eventFilter needs
    // both for the list's viewport and for keys sent to whichever control has the focus.
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    // Taken out first, since eventFilter reads ListBox1 and must not be called while the form is
    // being taken apart.
    qApp->removeEventFilter(this);
    // An exception that left a destructor would end the program, so a failing shutdown step is
    // reported here instead.
    guarded([this] { FormDestroy(); });
}

// Creation order is stacking order: a later sibling lies above an earlier one. Image1 therefore
// has to follow the bevels and labels and precede the list, boxes and buttons, or it would take
// their clicks. Parents own their children, so nothing created here is deleted by hand.
void TForm1::CreateControls()
{
    QWidget* form = this;
    Bevel1 = place(makeBevel(form, QFrame::Sunken), 0, 0, 329, 397);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel2 = place(makeBevel(form, QFrame::Sunken), 144, 80, 177, 309);
    Bevel3 = place(makeBevel(form, QFrame::Sunken), 144, 8, 177, 65);

    Label1 = place(new QLabel(form), 152, 32, 161, 33);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label2 = place(new QLabel(form), 152, 16, 161, 49);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label2->setFont(pixelFont(11));

    // Larger than the 329 by 397 client area, so no strip along the edges is left uncovered; the
    // excess is clipped.
    auto* image = place(new TImage(form), 0, 0, 337, 424);
    image->OnDblClick = [this] { Image1DblClick(); };
    Image1 = image;

    ListBox1 = place(new QListWidget(form), 8, 8, 129, 381);
    // The view measures one row and uses that size for the others, which keeps long lists quick
    // but requires rows of equal height.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setFont(pixelFont(11));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setFocusPolicy(Qt::StrongFocus);

    GroupBox3 = place(new TGroupBox(QStringLiteral("Volume"), form), 152, 88, 73, 193);
    TrackBar3 = place(new TTrackSlider(GroupBox3), 16, 72, 41, 113);
    TrackBar3->applySettings({ .LineSize = 50,
        .PageSize = 500,
        .Min = -5000,
        .Max = 0,
        .Position = -5000,
        .Frequency = 500,
        .nBigTicks = 1,
        .Orientation = trVertical,
        .TickMarks = tmBoth });
    TrackBar1 = place(new TTrackSlider(GroupBox3), 4, 24, 65, 33);
    // Zero, the middle of the range, is the centre position.
    TrackBar1->applySettings({ .LineSize = 500,
        .PageSize = 2500,
        .Min = -10000,
        .Max = 10000,
        .Position = 0,
        .Frequency = 2500,
        .nBigTicks = 1,
        .Orientation = trHorizontal,
        .TickMarks = tmBottomRight });

    Loop = place(new QCheckBox(QStringLiteral("loop sound"), form), 152, 360, 81, 17);

    GroupBox1 = place(new TGroupBox(QStringLiteral("Frequency"), form), 240, 144, 73, 137);
    TrackBar2 = place(new TTrackSlider(GroupBox1), 16, 16, 41, 113);
    TrackBar2->applySettings({ .LineSize = 100,
        .PageSize = 1000,
        .Min = 100,
        .Max = 100000,
        .Position = 88915,
        .Frequency = 10000,
        .nBigTicks = 1,
        .Orientation = trVertical,
        .TickMarks = tmBoth });

    BitBtn1 = place(new QPushButton(form), 240, 88, 73, 49);
    BitBtn1->setIcon(QIcon(QStringLiteral(":/pictures/StopButton.xpm")));
    BitBtn1->setIconSize(QSize(32, 32));
    BitBtn1->setFont(pixelFont(11, true));

    Button1 = place(new QPushButton(QStringLiteral("Defaults"), form), 232, 352, 49, 25);
    Button1->setToolTip(QStringLiteral("Reset volume & pitch"));
    // Starts disabled. This class does not enable it again; that is left to the controller, which
    // receives the pointer in WaveControls.
    Button1->setEnabled(false);

    BitBtn2 = place(new QPushButton(form), 288, 352, 25, 25);
    BitBtn2->setToolTip(QStringLiteral("About"));
    BitBtn2->setIcon(QIcon(QStringLiteral(":/pictures/QuestionMark.xpm")));
    BitBtn2->setIconSize(QSize(9, 16));

    GroupBox2 = place(new TGroupBox(QStringLiteral("Position"), form), 152, 288, 161, 57);
    PosBar = place(new TTrackSlider(GroupBox2), 8, 16, 145, 33);
    // The range is a relative scale, not a time or a byte count, so it does not depend on the
    // length of the sound.
    PosBar->applySettings({ .LineSize = 5,
        .PageSize = 50,
        .Min = 0,
        .Max = 1000,
        .Position = 0,
        .Frequency = 50,
        .nBigTicks = 3,
        .Orientation = trHorizontal,
        .TickMarks = tmBottomRight });

    // Takes exactly the rectangle of GroupBox2 and is created after it, so while shown it covers
    // the position slider, and hiding it brings the slider back.
    LoadingBox = place(new TGroupBox(QStringLiteral("Loading..."), form), 152, 288, 161, 57);
    LoadingGauge = place(new TRedGauge(LoadingBox), 16, 20, 129, 26);
    LoadingGauge->setColor(QColor(255, 0, 0));
    LoadingGauge->setFont(pixelFont(13, true));
    LoadingBox->hide();

    CDBox = place(new TGroupBox(QStringLiteral("Tracks"), form), 8, 3, 230, 151);
    CDIcon = place(new QLabel(CDBox), 16, 40, 33, 33);
    CDIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/CDIcon.xpm")));
    CDIcon->hide();
    // Begins one pixel left of and above SpeedButton1 and ends at the same right and bottom edges
    // (192 + 28 = 193 + 27), so just a black line shows along the button's left and top.
    Shape1 = place(new QFrame(CDBox), 192, 116, 28, 25);
    Shape1->setAutoFillBackground(true);
    Shape1->setStyleSheet(QStringLiteral("background: black;"));
    SpeedButton1 = place(new QToolButton(CDBox), 193, 117, 27, 24);
    SpeedButton1->setToolTip(QStringLiteral("Random"));
    SpeedButton1->setFont(pixelFont(13, true));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/pictures/Random.xpm")));
    SpeedButton1->setIconSize(QSize(7, 11));
    MediaPlayer1 = place(new QWidget(CDBox), 10, 116, 169, 25);
    CDBox->hide();

    // Keyboard order of the form's tab stops, group boxes' sliders with their boxes.
    QWidget* order[]
        = { ListBox1, TrackBar3, TrackBar1, TrackBar2, BitBtn1, Loop, Button1, BitBtn2, PosBar };
    // Links each control to its successor; nine entries make eight calls, and the bound i + 1
    // keeps the last one from reading past the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Only prepared here. ConnectHandlers starts it once the controller exists, and it then fires
    // about 20 times a second.
    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
}

void TForm1::ConnectHandlers()
{
    // The lambdas keep this raw pointer, so m_controller must hold the same object for as long as
    // the connections can fire.
    PlaybackController* c = m_controller.get();
    // Wraps a controller call as a slot that runs inside guarded, because an exception must not
    // travel back through Qt's signal code. Slots connected without it call methods that use
    // guarded themselves.
    auto on = [this](auto fn) { return [this, fn] { guarded(fn); }; };
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) {
        // A press on another row changes the row first and emits pressed afterwards. The flag
        // tells the pressed handler that this press has already played its row; a change made from
        // the keyboard leaves it false.
        m_rowChangedByPress = QApplication::mouseButtons() != Qt::NoButton;
        ListBox1Click();
    });
    // A click on the row that is already selected plays it again.
    connect(ListBox1, &QListWidget::pressed, this, [this](const QModelIndex& index) {
        // With row 2 current, a press on row 5 sets the flag, plays 5 and is skipped here. A
        // second press on 5 changes no row, finds the flag false and plays it again.
        if (!m_rowChangedByPress && index.row() == ListBox1->currentRow())
            ListBox1Click();
        m_rowChangedByPress = false;
    });
    connect(BitBtn1, &QPushButton::clicked, this, on([c] { c->BitBtn1Click(); }));
    // The clicked signal comes from the user's action and not from setChecked, so ticking the box
    // in code does not call LoopClick.
    connect(Loop, &QCheckBox::clicked, this, on([c] { c->LoopClick(); }));
    connect(TrackBar1, &TTrackSlider::OnChange, this, on([c] { c->TrackBar1Change(); }));
    connect(TrackBar3, &TTrackSlider::OnChange, this, on([c] { c->TrackBar3Change(); }));
    connect(TrackBar2, &TTrackSlider::OnChange, this, on([c] { c->TrackBar2Change(); }));
    connect(Button1, &QPushButton::clicked, this, on([c] { c->Button1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(PosBar, &TTrackSlider::OnChange, this, on([c] { c->PosBarChange(); }));
    connect(PosBar, &TTrackSlider::OnRelease, this, on([c] { c->PosBarRelease(); }));
    connect(Timer1, &QTimer::timeout, this, &TForm1::UpdatePosBar);
    // Started last, when the handlers that its ticks may compete with are in place.
    Timer1->start();
}

void TForm1::FormCreate(const FormArguments& arguments)
{
    FileIcon = SoundListDelegate::MaskedFileIcon(QImage(QStringLiteral(":/pictures/MIDIIcon.xpm")));

    const WindowSettings settings = ReadWindowSettings();
    move(settings.WindowX, settings.WindowY);
    // The form is built at full size, so a single toggle gives the compact one.
    if (settings.Reduced)
        ToggleCompact();

    // Must precede the list set-up: the code below takes CD mode, wallpaper, folder and subfolder
    // scanning from m_state, which is passed in here, and the rest from the returned options.
    const CommandLineOptions options = ParseCommandLine(arguments.args, m_state);
    m_sorted = options.Sort;
    // Changing a window flag hides a window that is already visible. That costs nothing here, as
    // the form is still under construction.
    if (options.StayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The path has to be known before preloadSoundFont is called below.
    mci::setSoundFontPath(settings.SoundFont);

    if (!m_state.CdMode) {
        if (m_state.UseWallpaper) {
            WallBitmap = QImage(QStringLiteral(":/pictures/WallP.xpm"));
            WallSelBitmap = QImage(QStringLiteral(":/pictures/WallPS.xpm"));
        }
        // setItemDelegate does not take ownership; making the list the parent is what gets the
        // delegate deleted.
        m_delegate = new SoundListDelegate(ListBox1);
        m_delegate->setUseWallpaper(m_state.UseWallpaper);
        m_delegate->setWallpapers(WallBitmap, WallSelBitmap);
        m_delegate->setFileIcon(FileIcon);
        ListBox1->setItemDelegate(m_delegate);
        FillSoundList(ListBox1, SoundItems, m_state.BaseDir, m_state.ScanSubdirs, m_sorted,
            m_state.UseWallpaper);
        const auto isMidi = [](const auto& entry) { return entry->Kind == 1; };
        if (m_state.ForceMci || std::any_of(SoundItems.begin(), SoundItems.end(), isMidi))
            mci::preloadSoundFont(); // the SoundFont is read only where MIDI can be played
        // Nothing is selected at start. Setting "no current row" explicitly also stops the
        // view from making the first row current when it first gets the focus, which would
        // start playing it.
        ListBox1->setCurrentIndex(QModelIndex());
    }

    // A sample rate to start from while no file has been loaded.
    m_state.WaveHeader.nSamplesPerSec = 11025;
    m_state.SoundFileSize = 0;
    // The CD player's set-up comes here once CD mode is built; until then "/CD" only
    // keeps the list empty and the sound output closed.
    if (m_state.CdMode)
        ListBox1->hide();
}

// Safe to call twice: the flag is set before the work starts, so a second call does nothing, even
// if the first was cut short by an exception.
void TForm1::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // Stopped first, so that no position update asks a player that has been shut down.
    Timer1->stop();
    m_midi->Shutdown();
    m_output->CloseSoundDevice();
    SoundItems.clear();
    WallBitmap = QImage();
    WallSelBitmap = QImage();

    WindowSettings settings;
    // x() and y() give the corner of the window frame, the same point that move() takes in
    // FormCreate.
    settings.WindowX = x();
    settings.WindowY = y();
    // Full form is 335 wide and compact 151, so anything narrower than 335 is stored as reduced.
    settings.Reduced = outerWidth() < 335;
    WriteWindowSettings(settings);
}

void TForm1::OpenSoundDevice() { m_output->OpenSoundDevice(); }

void TForm1::UpdateInfoPanel() { m_controller->UpdateInfoPanel(); }

// Hands over this form as the second argument and returns the reply text alone. NotifyEvents sent
// to the form are handled in event().
std::string TForm1::SendMciString(const std::string& command)
{
    return mci::sendString(command, this).reply;
}

// The current outer size is the state; there is no separate flag. The numbers are outer sizes,
// from which the frame is subtracted because Qt sets the client size. CD mode changes the height
// between 250 and 187, file mode the width between 335 and 151.
void TForm1::ToggleCompact()
{
    if (m_state.CdMode) {
        if (outerHeight() == 250) {
            setFixedHeight(187 - kFrameHeight);
            GroupBox2->hide();
        } else {
            setFixedHeight(250 - kFrameHeight);
            GroupBox2->show();
        }
        return;
    }
    if (outerWidth() == 335) {
        // Leaves the list column, which ends at x 137. The controls further right are cut off by
        // the edge and need no hiding, but the two bevels begin at 144, close to it, and are
        // hidden.
        setFixedWidth(151 - kFrameWidth);
        Bevel2->hide();
        Bevel3->hide();
    } else {
        Bevel2->show();
        Bevel3->show();
        setFixedWidth(335 - kFrameWidth);
    }
}

void TForm1::Image1DblClick() { ToggleCompact(); }

void TForm1::ListBox1Click()
{
    guarded([this] { m_controller->PlaySelected(); });
}

void TForm1::BitBtn2Click()
{
    guarded([this] { ShowAboutBox(this); });
}

void TForm1::UpdatePosBar()
{
    guarded([this] { m_controller->UpdatePosBar(); });
}

void TForm1::FormKeyPress(int key)
{
    switch (key) {
    case ' ': {
        QWidget* focused = QApplication::focusWidget();
        // Space already presses a focused button. Without this test, Space on BitBtn1 would
        // trigger the button and play the selected row as well.
        if (focused != BitBtn1 && focused != BitBtn2 && focused != Button1)
            guarded([this] { m_controller->PlaySelected(); });
        break;
    }
    // Unlike Space, Enter plays the selected row whichever control has the focus.
    case '\r':
        guarded([this] { m_controller->PlaySelected(); });
        break;
    case 27:
        close();
        break;
    default:
        break;
    }
}

bool TForm1::event(QEvent* event)
{
    // The event type comes from a function call, so it is compared here rather than used as a case
    // label. Returning true keeps the event from QWidget.
    if (event->type() == mci::NotifyEvent::type()) {
        const int code = static_cast<mci::NotifyEvent*>(event)->code;
        guarded([this, code] { m_midi->MciNotify(code); });
        return true;
    }
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        // Only where the platform delivers title-bar double-clicks at all.
        const bool handled = QWidget::event(event);
        // The base class has handled the event by now, and its answer is what gets returned; the
        // toggle is an addition for the left button alone.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ToggleCompact();
        return handled;
    }
    return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Only the left button selects a row (and so plays it); a right or middle click on the
    // list does nothing.
    if (watched == ListBox1->viewport()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return true;

    // Key preview: every key press of this window reaches FormKeyPress before the focused
    // control, which then gets it as usual. Propagation to parents is not a second press.
    QWidget* focused = QApplication::focusWidget();
    // With no focus widget the form itself stands in, so the keys still work. Comparing with one
    // object also skips the deliveries of the same press to the native window and to parent
    // widgets.
    if (event->type() == QEvent::KeyPress && watched == (focused ? focused : this)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The error and about boxes are windows of their own, so Enter or Esc pressed there
        // neither plays a sound nor closes the form.
        if (widget && widget->window() == this) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            switch (keyEvent->key()) {
            case Qt::Key_Space:
                FormKeyPress(' ');
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                FormKeyPress('\r');
                break;
            case Qt::Key_Escape:
                FormKeyPress(27);
                break;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The handler ends at the point of the throw, and what it changed before that stays changed.
// Exceptions not derived from std::exception pass through.
void TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}
