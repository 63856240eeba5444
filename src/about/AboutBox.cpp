#include "about/AboutBox.h"

#include "controls/CrispPicture.h"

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

AboutBox::AboutBox(QWidget* owner)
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
    frame = new QFrame(this);
    frame->setGeometry(0, 0, 297, 145);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);

    // A sunken one-pixel box is a lowered outer line around a raised inner one.
    panel = new QFrame(this);
    panel->setGeometry(8, 8, 281, 73);
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);

    programIcon = new QLabel(panel);
    programIcon->setGeometry(24, 16, 33, 41);
    programIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    programIcon->setScaledContents(false);
    // Made for the screen's scale: a label smooths a picture it has to scale itself.
    programIcon->setPixmap(
        crispPixmap(QImage(QStringLiteral(":/pictures/Loudspeaker.xpm")), devicePixelRatioF()));

    productName = makeLabel(panel, QStringLiteral("Sonavo - WAV player"), { 64, 16, 131, 13 });
    QFont bold = formFont;
    bold.setBold(true);
    productName->setFont(bold);

    authorship = makeLabel(panel, QStringLiteral("By the Sonavo developers"), { 64, 32, 152, 13 });
    version = makeLabel(panel, QString(), { 88, 40, 3, 13 });

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(111, 96, 75, 33);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // Lies over the panel's lower part; the user may select the text but never tabs to it.
    contactLine = new QLineEdit(QStringLiteral("man sonavo"), this);
    contactLine->setGeometry(72, 56, 105, 17);
    contactLine->setReadOnly(true);
    contactLine->setFrame(false);
    contactLine->setFocusPolicy(Qt::ClickFocus);
    QPalette flat = contactLine->palette();
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        flat.setColor(group, QPalette::Base, palette().color(group, QPalette::Window));
    contactLine->setPalette(flat);
    contactLine->setCursorPosition(0);
    contactLine->setAccessibleName(QStringLiteral("Contact"));

    setTabOrder(okButton, contactLine);
    okButton->setFocus();
}

const QStringList& AboutBox::hintCaptions()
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

QString AboutBox::pickHint(QRandomGenerator& generator)
{
    const QStringList& captions = hintCaptions();
    return captions.at(int(generator.bounded(quint32(captions.size()))));
}

void showAboutBox(QWidget* owner)
{
    // The box is a child of its owner: should the owner go away during the modal loop,
    // the box goes with it and the pointer below turns null.
    QPointer<AboutBox> box = new AboutBox(owner);
    box->okButton->setToolTip(AboutBox::pickHint(*QRandomGenerator::global()));

    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        box->move(screen->availableGeometry().center() - box->rect().center());

    if (shownHook())
        shownHook()(*box);
    box->exec();
    delete box.data();
}

void setAboutBoxShownHook(AboutBoxShownHook hook) { shownHook() = std::move(hook); }
