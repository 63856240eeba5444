// The About box: its designed layout, its random hint, and one fresh instance per opening.

#include "about/AboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

// Checks the About box from outside: where its controls sit, what they say, how it paints, and
// what happens to it from opening to close. Most tests build an AboutBox directly and read its
// public control pointers; the last goes through showAboutBox and watches each box by way of the
// shown hook. That hook outlives a single test, so it has to be cleared after each one. QtTest
// calls init() before and cleanup() after every test function, and runs layout() once for each row
// of layout_data().
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    // The hook set by a test captures that test's locals by reference. Clearing it here, which
    // happens after a failed test too, keeps a later opening from calling into a stack frame that
    // is gone.
    void cleanup() { setAboutBoxShownHook({}); }
    void layout_data();
    void layout();
    void texts();
    void bevelsAndPicture();
    void hintsAreNineAndUniform();
    void eachOpeningIsAFreshBoxDestroyedOnClose();
};

void TestAbout::init()
{
    // Lookups through XDG_CONFIG_HOME land in the temporary folder, not in the configuration of
    // whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/sonavo-tst-about");
}

// Each geometry is relative to the control's own parent. programIcon at 24, 16 inside the panel at
// 8, 8 therefore appears at 32, 24 in the box.
void TestAbout::layout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("inPanel");
    QTest::newRow("frame") << "frame" << QRect(0, 0, 297, 145) << false;
    QTest::newRow("panel") << "panel" << QRect(8, 8, 281, 73) << false;
    QTest::newRow("programIcon") << "programIcon" << QRect(24, 16, 33, 41) << true;
    QTest::newRow("productName") << "productName" << QRect(64, 16, 131, 13) << true;
    QTest::newRow("Authorship") << "Authorship" << QRect(64, 32, 152, 13) << true;
    QTest::newRow("Version") << "Version" << QRect(88, 40, 3, 13) << true;
    QTest::newRow("OKButton") << "OKButton" << QRect(111, 96, 75, 33) << false;
    // A child of the box and not of the panel, although its rows 56 to 72 fall within the panel's
    // 8 to 80. This is why texts() also checks the stacking order.
    QTest::newRow("contactLine") << "contactLine" << QRect(72, 56, 105, 17) << false;
}

void TestAbout::layout()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    QFETCH(bool, inPanel);

    AboutBox box;
    const QHash<QString, QWidget*> controls = {
        { "frame", box.frame },
        { "panel", box.panel },
        { "programIcon", box.programIcon },
        { "productName", box.productName },
        { "Authorship", box.authorship },
        { "Version", box.version },
        { "OKButton", box.okButton },
        { "contactLine", box.contactLine },
    };
    // value() gives null for a name missing from the table, so a mistyped row fails at the next
    // line instead of crashing.
    QWidget* widget = controls.value(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->parentWidget(), inPanel ? static_cast<QWidget*>(box.panel) : &box);
}

void TestAbout::texts()
{
    AboutBox box;
    QCOMPARE(box.windowTitle(), QString("About"));
    QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(box.size(), QSize(297, 145));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.font().pixelSize(), 11);

    QCOMPARE(box.productName->text(), QString("Sonavo - WAV player"));
    QVERIFY(box.productName->font().bold());
    QCOMPARE(box.productName->font().pixelSize(), 11);
    QVERIFY(!box.authorship->text().isEmpty());
    QVERIFY(box.version->text().isEmpty());

    QCOMPARE(box.okButton->text(), QString("OK"));
    QVERIFY(box.okButton->isDefault());

    QVERIFY(box.contactLine->isReadOnly());
    QVERIFY(!box.contactLine->hasFrame());
    QVERIFY(!box.contactLine->text().isEmpty());
    // Only the Tab bit is tested: the line may still take the focus by a click, so that its text
    // can be selected.
    QVERIFY(!(box.contactLine->focusPolicy() & Qt::TabFocus));
    QCOMPARE(
        box.contactLine->palette().color(QPalette::Base), box.palette().color(QPalette::Window));
    // contactLine lies above the panel, not under it.
    QVERIFY(box.children().indexOf(box.contactLine) > box.children().indexOf(box.panel));

    // The texts fit their designed widths (a line edit keeps 2 pixels free on each side).
    for (QLabel* label : { box.productName, box.authorship })
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
            qPrintable(label->text()));
    QVERIFY(box.contactLine->fontMetrics().horizontalAdvance(box.contactLine->text())
        <= box.contactLine->width() - 4);
}

void TestAbout::bevelsAndPicture()
{
    AboutBox box;
    // RGB32 pixels read back with full alpha, as QColor::rgb() gives them, so the two can be
    // compared directly.
    QImage image(box.size(), QImage::Format_RGB32);
    box.render(&image);
    const QRgb dark = box.palette().color(QPalette::Dark).rgb();
    const QRgb light = box.palette().color(QPalette::Light).rgb();
    const QRgb face = box.palette().color(QPalette::Window).rgb();
    auto at = [&](int x, int y) { return image.pixel(x, y); };

    // frame: lowered box around the client area.
    QCOMPARE(at(0, 0), dark);
    QCOMPARE(at(150, 0), dark);
    QCOMPARE(at(0, 100), dark);
    // The last pixel of a 297 x 145 box is 296, 144. A lowered edge is dark at the top and left,
    // light at the bottom and right.
    QCOMPARE(at(296, 144), light);
    QCOMPARE(at(150, 144), light);
    QCOMPARE(at(296, 50), light);

    // panel at 8, 8, 281 x 73: lowered outer line, raised inner line.
    QCOMPARE(at(100, 8), dark);
    QCOMPARE(at(100, 9), light);
    QCOMPARE(at(8, 40), dark);
    QCOMPARE(at(9, 40), light);
    // The panel's last row is 8 + 73 - 1 = 80 and its last column 8 + 281 - 1 = 288; the inner
    // line lies one pixel further in, at 79 and 287.
    QCOMPARE(at(100, 80), light);
    QCOMPARE(at(100, 79), dark);
    QCOMPARE(at(288, 40), light);
    QCOMPARE(at(287, 40), dark);

    // The loudspeaker sits unscaled at the image's top left; the rest of the image is face.
    const QImage speaker(":/pictures/Loudspeaker.xpm");
    QCOMPARE(speaker.size(), QSize(21, 29));
    // The panel's position plus the icon's position within it.
    const QPoint origin(8 + 24, 8 + 16);
    for (const QPoint p : { QPoint(0, 0), QPoint(10, 7), QPoint(10, 19), QPoint(20, 28) })
        QCOMPARE(at(origin.x() + p.x(), origin.y() + p.y()), speaker.pixel(p));
    // Beyond the 21 x 29 picture but still inside the 33 x 41 control: a stretched picture would
    // cover this point.
    QCOMPARE(at(origin.x() + 25, origin.y() + 35), face);
}

void TestAbout::hintsAreNineAndUniform()
{
    const QStringList& captions = AboutBox::hintCaptions();
    QCOMPARE(captions.size(), 9);
    // A set drops duplicates, so a repeated caption would make it smaller than 9.
    QCOMPARE(QSet<QString>(captions.begin(), captions.end()).size(), 9);
    for (const QString& caption : captions)
        QVERIFY(!caption.isEmpty() && caption.size() <= 24);

    // The fixed seed gives the same draws on each run, so the limits below cannot fail by chance
    // now and then.
    QRandomGenerator generator(20261222);
    QHash<QString, int> counts;
    for (int i = 0; i < 9000; ++i)
        ++counts[AboutBox::pickHint(generator)];
    QCOMPARE(counts.size(), 9);
    // 9000 draws over 9 captions give 1000 each on average, with a standard deviation of about 30;
    // the limits lie some five deviations away.
    for (const QString& caption : captions)
        QVERIFY2(counts.value(caption) > 850 && counts.value(caption) < 1150, qPrintable(caption));
}

void TestAbout::eachOpeningIsAFreshBoxDestroyedOnClose()
{
    QWidget owner;
    owner.resize(100, 100);
    owner.show();

    // What is learnt of a box while it lives, kept for the checks made after it is gone. The
    // QPointer turns null when the box is destroyed.
    struct Showing {
        QPointer<AboutBox> box;
        QString hint;
        bool modal = false;
        bool shownAsActiveModal = false;
        // Neither Accepted (1) nor Rejected (0), so a finished signal that never came shows up.
        int result = -1;
    };
    QList<Showing> showings;
    QList<QPointer<AboutBox>> earlier;

    // The first showing is closed by Enter (the default button), the second by the close box.
    setAboutBoxShownHook([&](AboutBox& box) {
        for (const auto& previous : earlier)
            QVERIFY(previous.isNull()); // the box of the last click is gone before this one
        earlier.append(&box);
        // The lambdas keep the index and not a reference to the element, since the next append may
        // move the list's storage.
        const int index = int(showings.size());
        showings.append({ &box, box.okButton->toolTip(), false, false, -1 });
        QObject::connect(&box, &QDialog::finished,
            [&showings, index](int result) { showings[index].result = result; });
        // Runs from the event loop, once the opening has gone on past this hook. With the box as
        // context, the timer is dropped should the box die first.
        QTimer::singleShot(0, &box, [&showings, index, &box] {
            showings[index].modal = box.isVisible() && box.isModal();
            showings[index].shownAsActiveModal = QApplication::activeModalWidget() == &box;
            // A stale hint left here must not reach the next opening.
            box.okButton->setToolTip("stale");
            if (index == 0)
                QTest::keyClick(&box, Qt::Key_Return);
            else
                box.close();
        });
    });

    showAboutBox(&owner);
    showAboutBox(&owner);

    QCOMPARE(showings.size(), 2);
    for (const Showing& showing : showings) {
        // The owner is still alive here, so the boxes were destroyed by closing and not along with
        // their parent.
        QVERIFY(showing.box.isNull());
        QVERIFY(AboutBox::hintCaptions().contains(showing.hint));
        QVERIFY(showing.modal);
        QVERIFY(showing.shownAsActiveModal);
    }
    QCOMPARE(showings[0].result, int(QDialog::Accepted));
    QCOMPARE(showings[1].result, int(QDialog::Rejected));
    QVERIFY(owner.findChildren<AboutBox*>().isEmpty());
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
