// The window as a screen reader walks it: every control reached from the window with the role
// and name it is spoken by, the rows' kinds, and the knob sliders' values read, set and
// announced.

#include "about/AboutBox.h"
#include "app/CommandLine.h"
#include "cd/CdWindow.h"
#include "support/WindowControl.h"
#include "cdaudio/DiscImage.h"
#include "controls/KnobSlider.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "ui/MainWindow.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Every interface below `root` that is shown, depth first, root included.
QList<QAccessibleInterface*> walk(QAccessibleInterface* root)
{
    // Parents come before their children, in child order, which is also the order spoken() prints.
    QList<QAccessibleInterface*> found;
    std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
        // Returning here leaves out the whole subtree: nothing below a hidden node is looked at,
        // even if it does not call itself invisible.
        if (!node || node->state().invisible)
            return;
        found << node;
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i));
    };
    visit(root);
    return found;
}

// Finds the interface by the identity of its QObject. Null means that the walk did not get to the
// object, because it is hidden or hangs elsewhere. `object` must not be null: interfaces without a
// QObject of their own, such as list rows, answer null and would match.
QAccessibleInterface* reached(const QList<QAccessibleInterface*>& tree, const QObject* object)
{
    for (QAccessibleInterface* node : tree) {
        if (node->object() == object)
            return node;
    }
    return nullptr;
}

// What a failed comparison prints: the walk as a screen reader would list it.
QString spoken(const QList<QAccessibleInterface*>& tree)
{
    QString text;
    for (QAccessibleInterface* node : tree)
        text += QStringLiteral("%1 \"%2\"\n")
                    .arg(qAccessibleRoleString(node->role()), node->text(QAccessible::Name));
    return text;
}

// Roles a user acts on: each of them needs a name to be spoken by.
bool isControl(QAccessible::Role role)
{
    // Roles that are not listed, such as windows, list rows and plain texts, may go without a
    // name.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::ButtonMenu:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

// The window is shown at once because walk() skips what is invisible. Interfaces got from it are
// usable only while the returned window lives.
std::unique_ptr<MainWindow> makeWindow(const std::vector<std::string>& args)
{
    auto window = std::make_unique<MainWindow>(parseCommandLine(args));
    window->show();
    return window;
}

} // namespace

// Each test opens a window or list of its own and asks Qt's accessibility interfaces what a screen
// reader would get. The tests share only the temporary folder and the one sound that
// initTestCase() writes into it.
class TestAccessibility : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-accessibility" };
    // Built from m_dir, so it has to stay declared after it: members are initialised in order of
    // declaration.
    std::string m_folder = m_dir / "sounds";

private slots:
    // QtTest runs this once, before the first test, so the sound is there for every window opened
    // on the folder.
    void initTestCase()
    {
        std::filesystem::create_directory(m_folder);
        testsupport::writeFile(m_folder + "/beep.wav",
            testsupport::pcmFile(2, 44100, 16, testsupport::quietSquare16(441)));
    }

    // Works in two passes over one walk: the table pins the role and name of known controls, then
    // a sweep asks for some name on whatever else a user can act on.
    void everyControlIsNamedFromTheWindowDown()
    {
        auto window = makeWindow({ m_folder + "/" });
        MainWindow& f = *window;
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&f);
        QVERIFY(top);
        QCOMPARE(top->role(), QAccessible::Window); // a frame to AT-SPI
        QCOMPARE(top->text(QAccessible::Name), QStringLiteral("Sonavo"));
        const QList<QAccessibleInterface*> tree = walk(top);

        const struct {
            QWidget* widget;
            QAccessible::Role role;
            const char* name;
        } expected[] = {
            { testsupport::control(f, "soundList"), QAccessible::List, "Sounds" },
            { testsupport::control(f, "volumeSlider"), QAccessible::Slider, "Volume" },
            { testsupport::control(f, "panSlider"), QAccessible::Slider, "Balance" },
            { testsupport::control(f, "rateSlider"), QAccessible::Slider, "Rate" },
            { testsupport::control(f, "positionSlider"), QAccessible::Slider, "Position" },
            { testsupport::control(f, "stopButton"), QAccessible::PushButton, "Stop" },
            { testsupport::control(f, "aboutButton"), QAccessible::PushButton, "About" },
            { testsupport::control(f, "defaultsButton"), QAccessible::PushButton, "Reset volume and rate" },
            { testsupport::control(f, "loopBox"), QAccessible::CheckBox, "loop sound" },
        };
        for (const auto& e : expected) {
            // Looked up in the walk and not asked of the widget directly. A widget can have a good
            // interface of its own and still be cut off from the window's tree, where a screen
            // reader would not find it.
            QAccessibleInterface* node = reached(tree, e.widget);
            QVERIFY2(node,
                qPrintable(QStringLiteral("%1 not reached; the walk:\n%2")
                               .arg(QLatin1String(e.name), spoken(tree))));
            QCOMPARE(node->role(), e.role);
            QCOMPARE(node->text(QAccessible::Name), QLatin1String(e.name));
        }
        // Catches a control that was added to the window but not to the table above.
        for (QAccessibleInterface* node : tree) {
            if (isControl(node->role()))
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(spoken(tree)));
        }
    }

    // A row speaks its file name and, as its description, its kind. The window's list is
    // filled by the same scan; a list of the test's own keeps the SoundFont unloaded.
    void rowsSayTheirKind()
    {
        const std::string folder = m_dir / "mixed";
        std::filesystem::create_directory(folder);
        testsupport::writeFile(folder + "/beep.wav",
            testsupport::pcmFile(2, 44100, 16, testsupport::quietSquare16(441)));
        // The file has no content, so the row's kind can only come from its name.
        testsupport::writeFile(folder + "/song.mid", {});
        QListWidget shown;
        SoundEntries entries;
        fillSoundList(&shown, entries, folder + "/", false, true, false);
        // Without this the list counts as invisible and walk() returns nothing.
        shown.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&shown);
        QVERIFY(list);
        QStringList rows;
        for (QAccessibleInterface* node : walk(list)) {
            if (node->role() == QAccessible::ListItem)
                rows << node->text(QAccessible::Name) + " / "
                        + node->text(QAccessible::Description);
        }
        // Compared before the rows because item() gives null past the end, and the next check
        // reads items 0 and 1.
        QCOMPARE(shown.count(), 2);
        // The expected names come from the items themselves, so only the kinds and their order are
        // fixed here.
        QCOMPARE(rows,
            QStringList(
                { shown.item(0)->text() + " / WAV file", shown.item(1)->text() + " / MIDI file" }));
    }

    // `wanted` is what the screen reader asks for and `reached` what the slider must then hold.
    // They differ where the range cuts: 200000 becomes 100000 for the rate, and for the position
    // -4 becomes 0 and 1500 becomes 1000.
    void slidersShowTheirValues_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("reached");
        QTest::newRow("volume") << "volumeSlider" << -5000 << 0 << 50 << -1200 << -1200;
        QTest::newRow("balance") << "panSlider" << -10000 << 10000 << 500 << 2500 << 2500;
        QTest::newRow("rate past its top")
            << "rateSlider" << 100 << 100000 << 100 << 200000 << 100000;
        QTest::newRow("position below its start") << "positionSlider" << 0 << 1000 << 5 << -4 << 0;
        QTest::newRow("position past its end")
            << "positionSlider" << 0 << 1000 << 5 << 1500 << 1000;
    }

    // Read and set: a value set by a screen reader moves the slider as the keys do, clamped to
    // its range.
    void slidersShowTheirValues()
    {
        QFETCH(QString, slider);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, wanted);
        // This local hides the helper function reached() for the rest of the test.
        QFETCH(int, reached);
        auto window = makeWindow({ m_folder + "/" });
        MainWindow& f = *window;
        auto* s = testsupport::control<KnobSlider>(f, slider.toLatin1().constData());
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(s);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Slider);
        QCOMPARE(node->childCount(), 0); // the knob is no control of its own
        QAccessibleValueInterface* value = node->valueInterface();
        // The value interface is optional in Qt, and null for a control that offers no value; the
        // reads below depend on it.
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), minimum);
        QCOMPARE(value->maximumValue().toInt(), maximum);
        QCOMPARE(value->minimumStepSize().toInt(), step);
        // Checked before anything is set, so the interface has to report the slider's present
        // value.
        QCOMPARE(value->currentValue().toInt(), s->value());

        // The spies are attached only now, so signals sent while the window was being set up are
        // not counted.
        QSignalSpy changed(s, &KnobSlider::changed);
        QSignalSpy released(s, &KnobSlider::released);
        value->setCurrentValue(wanted);
        QCOMPARE(s->value(), reached);
        QCOMPARE(value->currentValue().toInt(), reached);
        // The value as text is a separate query from the number above, and must follow the clamped
        // value, not the one asked for.
        QCOMPARE(node->text(QAccessible::Value), QString::number(reached));
        // One set counts as one complete move: a single change and a single release, also when the
        // value had to be clamped.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(released.count(), 1);

        // A disabled slider takes nothing from a screen reader either.
        s->setEnabled(false);
        // For the volume row this asks for -5000 while the slider holds -1200, so a write that got
        // through would show in the value.
        value->setCurrentValue(minimum);
        QCOMPARE(s->value(), reached);
        QCOMPARE(changed.count(), 1);
    }

    void aboutBoxNamesItsControls()
    {
        auto window = makeWindow({ m_folder + "/" });
        // Declared after the window, so it is destroyed first and leaves its parent's child list.
        // In the other order the window would delete an object that lives on the stack.
        AboutBox about(window.get());
        // show() returns at once, without waiting for the box to be closed, so the test can walk
        // it while it is open.
        about.show();
        const QList<QAccessibleInterface*> tree
            = walk(QAccessible::queryAccessibleInterface(&about));
        QAccessibleInterface* contact = reached(tree, about.contactLine);
        QVERIFY2(contact, qPrintable(spoken(tree)));
        QCOMPARE(contact->text(QAccessible::Name), QStringLiteral("Contact"));
        QAccessibleInterface* ok = reached(tree, about.okButton);
        QVERIFY2(ok, qPrintable(spoken(tree)));
        QCOMPARE(ok->text(QAccessible::Name), QStringLiteral("OK"));
        for (QAccessibleInterface* node : tree) {
            if (isControl(node->role()))
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(spoken(tree)));
        }
    }

    void cdModeNamesItsButtons()
    {
        // The image is made in the test's temporary folder, and its path is given to the window in
        // place of a drive.
        const auto image = discimage::make(m_dir.path(), "named", { { 30 }, { 30 } });
        auto window = makeWindow({ "/CD", image.path });
        MainWindow& f = *window;
        CdWindow* cd = f.cdWindow();
        // Stops the test if the window did not come up in CD mode; the table below goes through
        // this pointer.
        QVERIFY(cd);
        // Starts at the main window, so the CD controls must be reachable from there and not just
        // from the CdWindow.
        const QList<QAccessibleInterface*> tree = walk(QAccessible::queryAccessibleInterface(&f));
        const struct {
            QWidget* widget;
            QString name;
        } expected[] = {
            { cd->trackButton(1), QStringLiteral("Track 1") },
            { cd->trackButton(50), QStringLiteral("Track 50") },
            { testsupport::control(f, "randomButton"), QStringLiteral("Random") },
            { testsupport::control(f, "positionSlider"), QStringLiteral("Position") },
        };
        for (const auto& e : expected) {
            QAccessibleInterface* node = reached(tree, e.widget);
            QVERIFY2(node, qPrintable(e.name + " not reached; the walk:\n" + spoken(tree)));
            QCOMPARE(node->text(QAccessible::Name), e.name);
        }
        // Covers the track buttons between the two samples as well, though only for having a name,
        // not for which one.
        for (QAccessibleInterface* node : tree) {
            if (isControl(node->role()))
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(spoken(tree)));
        }
    }
};

// Supplies main() with the QApplication that the windows need. The moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
