#include "about/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>

namespace {

AboutBoxShownHook& shownHook()
{
    static AboutBoxShownHook hook;
    return hook;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(297, 145);

    QFont formFont = font();
    formFont.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("Sans Serif") });
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPixelSize(11);
    setFont(formFont);

    // Created first, so everything else lies above it.
    Bevel1 = new QFrame(this);
    Bevel1->setGeometry(0, 0, 297, 145);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setLineWidth(1);

    // A sunken one-pixel box is a lowered outer line around a raised inner one.
    AboutPanel = new QFrame(this);
    AboutPanel->setGeometry(8, 8, 281, 73);
    AboutPanel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    AboutPanel->setLineWidth(1);
    AboutPanel->setMidLineWidth(0);

    ProgramIcon = new QLabel(AboutPanel);
    ProgramIcon->setGeometry(24, 16, 33, 41);
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setScaledContents(false);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/Loudspeaker.xpm")));

    ProductName = makeLabel(AboutPanel, QStringLiteral("Sonavo - WAV player"), { 64, 16, 131, 13 });
    QFont bold = formFont;
    bold.setBold(true);
    ProductName->setFont(bold);

    Authorship
        = makeLabel(AboutPanel, QStringLiteral("By the Sonavo developers"), { 64, 32, 152, 13 });
    Version = makeLabel(AboutPanel, QString(), { 88, 40, 3, 13 });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 96, 75, 33);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Lies over the panel's lower part; the user may select the text but never tabs to it.
    Edit1 = new QLineEdit(QStringLiteral("hi@sonavo.invalid"), this);
    Edit1->setGeometry(72, 56, 105, 17);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setFocusPolicy(Qt::ClickFocus);
    QPalette flat = Edit1->palette();
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        flat.setColor(group, QPalette::Base, palette().color(group, QPalette::Window));
    Edit1->setPalette(flat);
    Edit1->setCursorPosition(0);

    setTabOrder(OKButton, Edit1);
    OKButton->setFocus();
}

const QStringList& TAboutBox::HintCaptions()
{
    static const QStringList captions = {
        QStringLiteral("Back to the music"),
        QStringLiteral("Thanks for listening"),
        QStringLiteral("Enjoy the sound"),
        QStringLiteral("Keep it playing"),
        QStringLiteral("Turn it up"),
        QStringLiteral("All ears again"),
        QStringLiteral("Close and carry on"),
        QStringLiteral("See you soon"),
        QStringLiteral("That's all, folks"),
    };
    return captions;
}

QString TAboutBox::PickHint(QRandomGenerator& generator)
{
    const QStringList& captions = HintCaptions();
    return captions.at(int(generator.bounded(quint32(captions.size()))));
}

void ShowAboutBox(QWidget* owner)
{
    // The box is a child of its owner: should the owner go away during the modal loop,
    // the box goes with it and the pointer below turns null.
    QPointer<TAboutBox> box = new TAboutBox(owner);
    box->OKButton->setToolTip(TAboutBox::PickHint(*QRandomGenerator::global()));

    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        box->move(screen->availableGeometry().center() - box->rect().center());

    if (shownHook())
        shownHook()(*box);
    box->exec();
    delete box.data();
}

void SetAboutBoxShownHook(AboutBoxShownHook hook) { shownHook() = std::move(hook); }
