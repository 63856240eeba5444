// Paths given to the program, rows dragged out of the list, and drops onto the window.

#include "desktop/FileUrls.h"
#include "desktop/SoundDrag.h"
#include "desktop/SoundDrop.h"
#include "desktop/SoundTarget.h"
#include "desktop/StartFile.h"
#include "soundlist/SoundKinds.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using desktop::SoundTarget;

// QTest's data columns store their values in QVariant, which needs the type declared as a
// metatype, at global scope and before its first use.
Q_DECLARE_METATYPE(std::string)

class DesktopTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can make a new directory for each test function and data row.
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::string m_base; // ends with "/"

    // Creates a small file in the base folder and returns its full path, with the name's bytes
    // unchanged. The stream is a temporary, so the file is written and closed before the return.
    std::string touch(const std::string& name)
    {
        std::ofstream(m_base + name, std::ios::binary) << "RIFF";
        return m_base + name;
    }
    // Delivers a mouse event straight to the widget, and its effects are complete on return. A
    // move has no button of its own; what is down during it is told by held alone.
    static void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<testsupport::TempDir>("sonavo-desktop");
        // The trailing slash lets the tests append names directly and compare m_base with the
        // folders returned, which end in one too.
        m_base = *m_dir / "Sounds/";
        fs::create_directory(m_base);
    }
    // Qt Test also calls this after a failed test, so the next one does not inherit its directory.
    void cleanup() { m_dir.reset(); }

    void fileUrlsKeepTheBytes_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QByteArray>("encoded"); // how the name appears in the URL
        QTest::newRow("plain") << std::string("Doorbell.wav") << QByteArray("Doorbell.wav");
        QTest::newRow("blank") << std::string("Drum Loop.mid") << QByteArray("Drum%20Loop.mid");
        // The literal is split because the c after F6 is a hex digit too and would be read as part
        // of the escape.
        QTest::newRow("not UTF-8") << std::string("Gl\xF6"
                                                  "ckchen.wav")
                                   << QByteArray("Gl%F6ckchen.wav");
        // Left bare, the # would start a fragment and the ? a query, and the path would be cut
        // short there.
        QTest::newRow("URL characters")
            << std::string("50% #2?.wav") << QByteArray("50%25%20%232%3F.wav");
    }
    void fileUrlsKeepTheBytes()
    {
        QFETCH(std::string, name);
        QFETCH(QByteArray, encoded);
        const std::string path = touch(name);
        const QUrl url = desktop::fileUrlOf(path);
        QVERIFY(url.isLocalFile());
        // Compared by its ending, as the temporary directory in front differs from run to run.
        QVERIFY2(url.toEncoded().endsWith("/Sounds/" + encoded), url.toEncoded().constData());
        // The way back must restore the same bytes. The lone F6 is not valid UTF-8, so a detour
        // through decoded text would lose it.
        QCOMPARE(desktop::pathOfUrl(url), std::optional<std::string>(path));
    }

    void urlsThatAreNotLocalFiles()
    {
        QCOMPARE(desktop::pathOfUrl(QUrl("https://example.org/a.wav")), std::nullopt);
        // A file URL that names another host is no path on this machine, even though its scheme
        // fits.
        QCOMPARE(desktop::pathOfUrl(QUrl("file://otherhost/a.wav")), std::nullopt);
        // A relative name is made absolute first, since a file URL has no notion of a current
        // directory.
        const QUrl relative = desktop::fileUrlOf("a.wav");
        QVERIFY(relative.path().startsWith('/'));
    }

    // A folder gives itself with a slash added if needed and an empty file; a file gives its
    // parent and its full path. A link keeps its own name and is not resolved. The type is not
    // judged here: notes.txt is a target, though a drop of it is refused.
    void targetsOfPaths()
    {
        const std::string wav = touch("Doorbell.wav");
        touch("notes.txt");
        fs::create_directory(m_base + "Sub");
        fs::create_symlink(wav, m_base + "Link.wav");
        QVERIFY(::mkfifo((m_base + "pipe.wav").c_str(), 0600) == 0);

        struct Case {
            std::string path;
            std::optional<SoundTarget> expected;
        } cases[] = {
            { m_base + "Sub", SoundTarget { m_base + "Sub/", "" } },
            { m_base + "Sub/", SoundTarget { m_base + "Sub/", "" } },
            { wav, SoundTarget { m_base, wav } },
            { m_base + "Link.wav", SoundTarget { m_base, m_base + "Link.wav" } },
            { m_base + "notes.txt", SoundTarget { m_base, m_base + "notes.txt" } },
            { m_base + "missing.wav", std::nullopt },
            { m_base + "pipe.wav", std::nullopt }, // never opened: it would block
            { "/", SoundTarget { "/", "" } },
        };
        for (const Case& c : cases) {
            const auto got = desktop::soundTargetOf(c.path);
            // Both sides must agree on having a value before either is dereferenced below.
            QVERIFY2(got.has_value() == c.expected.has_value(), c.path.c_str());
            if (got) {
                QCOMPARE(got->folder, c.expected->folder);
                QCOMPARE(got->file, c.expected->file);
            }
        }

        // A bare name is in the current directory, named as a listing of it names it.
        const fs::path before = fs::current_path();
        fs::current_path(m_base);
        const auto bare = desktop::soundTargetOf("Doorbell.wav");
        // The current directory belongs to the whole process, so it is restored before the first
        // check, which would leave the function on failure.
        fs::current_path(before);
        QVERIFY(bare);
        // Compared as paths, by their components, so a doubled separator makes no difference.
        QCOMPARE(fs::path(bare->folder), fs::path(m_base));
        QCOMPARE(bare->file, bare->folder + "Doorbell.wav");
    }

    void dropsThatAreTaken()
    {
        // The capital extension shows that the type is recognised whatever its case.
        const std::string wav = touch("Doorbell.WAV");
        const std::string txt = touch("notes.txt");
        auto drop = [](std::initializer_list<QUrl> urls) {
            QMimeData data;
            data.setUrls(urls);
            return desktop::dropTargetOf(&data);
        };
        QCOMPARE(drop({ desktop::fileUrlOf(m_base) })->folder, m_base);
        // Of several files dropped together one is taken, here the sound that comes first.
        QCOMPARE(drop({ desktop::fileUrlOf(wav), desktop::fileUrlOf(txt) })->file, wav);
        QVERIFY(!drop({ desktop::fileUrlOf(txt) }));
        QVERIFY(!drop({ desktop::fileUrlOf(m_base + "gone.wav") }));
        QVERIFY(!drop({ QUrl("https://example.org/a.wav") }));
        QMimeData text;
        // The text names an existing folder, yet it is refused because it does not come as a URL.
        text.setText(QString::fromStdString(m_base));
        QVERIFY(!desktop::dropTargetOf(&text));
    }

    // A file of a type only "/ALL" lists, given on the command line or dropped, is taken and
    // turns it on; a WAV or MIDI file leaves the rule as it is.
    void aFileOnlyAllFormatsListTurnsThemOn()
    {
        struct Case {
            const char* name;
            bool turnsOn;
        } cases[] = { { "Take.flac", true }, { "Loop.AIFF", true }, { "Song.kar", true },
            { "Take.wav", false }, { "Song.mid", false } };
        for (const Case& c : cases) {
            // The switch is shared by the whole program and the case before may have turned it on,
            // so each case starts with it off.
            setListAllFormats(false);
            const std::string path = touch(c.name);
            // Passed in as the file's path; the StartFile constructor turns it into the folder and
            // keeps the file itself.
            std::string baseDir = path;
            const desktop::StartFile start(baseDir);
            QCOMPARE(start.file(), path);
            QCOMPARE(baseDir, m_base);
            // Checked before the drop below, so it shows the effect of the start file alone.
            QVERIFY2(listsAllFormats() == c.turnsOn, c.name);
            QMimeData data;
            data.setUrls({ desktop::fileUrlOf(path) });
            const auto dropped = desktop::dropTargetOf(&data);
            QVERIFY2(dropped && dropped->file == path, c.name);
            // For the first three cases the switch is already on by now, so the answer depends on
            // the file's type and not on the current rule.
            QCOMPARE(desktop::needsAllFormats(path), c.turnsOn);
        }
        // Off again for the tests that follow in the same process.
        setListAllFormats(false);
        QVERIFY(!desktop::isListedSoundName(m_base + "notes.txt"));
    }

    void dropOntoTheWindow()
    {
        const std::string wav = touch("Doorbell.wav");
        const std::string txt = touch("notes.txt");
        QWidget window;
        window.resize(200, 200);
        // Constructing it is enough to make the window accept drops; the events sent to the window
        // reach it from there.
        desktop::SoundDrop drop(&window);
        QVERIFY(window.acceptDrops());
        QSignalSpy dropped(&drop, &desktop::SoundDrop::dropped);

        QMimeData refused;
        refused.setUrls({ desktop::fileUrlOf(txt) });
        QDragEnterEvent enterRefused(QPoint(5, 5), Qt::CopyAction, &refused, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enterRefused);
        QVERIFY(!enterRefused.isAccepted());

        QMimeData sound;
        sound.setUrls({ desktop::fileUrlOf(wav) });
        // Both actions are offered, so the copy checked below is a choice made by the drop code.
        QDragEnterEvent enter(
            QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &sound, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction); // the file stays where it is
        QDropEvent release(QPointF(5, 5), Qt::CopyAction, &sound, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &release);
        QCOMPARE(dropped.count(), 1);
        const auto target = dropped[0][0].value<SoundTarget>();
        QCOMPARE(target.folder, m_base);
        QCOMPARE(target.file, wav);
    }

    void dragOutOfTheList()
    {
        QListWidget list;
        list.addItems({ "a", "b", "c", "" });
        list.resize(120, 100);
        list.show();
        // The row rectangles used for the pointer positions need a list that has been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Indexed by row, in step with the items above. The FF byte makes the second name invalid
        // UTF-8, and the empty path marks the filler row.
        const std::vector<std::string> paths { touch("a.wav"), touch("b\xFF.wav"), touch("c.mid"),
            "" };
        desktop::SoundDrag drag(&list, [&](int row) { return paths.at(std::size_t(row)); });
        std::vector<std::unique_ptr<QMimeData>> dragged;
        // Stands in for a system drag, which would take over the pointer. It takes ownership of
        // the data, so the checks can read it afterwards.
        drag.setRunner([&](QMimeData* data) { dragged.emplace_back(data); });
        QSignalSpy rowChanges(&list, &QListWidget::currentRowChanged);
        QWidget* viewport = list.viewport();
        const QPoint onB = list.visualItemRect(list.item(1)).center();
        const QPoint onC = list.visualItemRect(list.item(2)).center();
        const int distance = QApplication::startDragDistance();

        // A click selects (and so plays) at once.
        send(viewport, QEvent::MouseButtonPress, onB, Qt::LeftButton);
        QCOMPARE(rowChanges.count(), 1);
        send(viewport, QEvent::MouseButtonRelease, onB, Qt::NoButton);
        QVERIFY(dragged.empty());

        // Short of the drag distance nothing is dragged; past it the row's file is, and
        // the pointer crossing row c selects nothing.
        list.setCurrentRow(0);
        // Forgets the change made by setCurrentRow, so the count at the end starts with the press
        // on b.
        rowChanges.clear();
        send(viewport, QEvent::MouseButtonPress, onB, Qt::LeftButton);
        // One pixel short of the platform's drag distance, the last position that must not start a
        // drag.
        send(viewport, QEvent::MouseMove, onB + QPoint(distance - 1, 0), Qt::LeftButton);
        QVERIFY(dragged.empty());
        send(viewport, QEvent::MouseMove, onC, Qt::LeftButton);
        QCOMPARE(dragged.size(), std::size_t(1));
        // The file is that of the row pressed, not of row c, where the pointer was when the drag
        // began.
        QCOMPARE(dragged[0]->urls(), QList<QUrl> { desktop::fileUrlOf(paths[1]) });
        QVERIFY(dragged[0]->hasFormat("text/uri-list"));
        QVERIFY(dragged[0]->text().endsWith("/Sounds/b%FF.wav"));
        // Further moves in the same hold must not start a second drag, hence the unchanged size
        // after the release.
        send(viewport, QEvent::MouseMove, onC + QPoint(0, 5), Qt::LeftButton);
        send(viewport, QEvent::MouseButtonRelease, onC, Qt::NoButton);
        QCOMPARE(dragged.size(), std::size_t(1));
        QCOMPARE(rowChanges.count(), 1); // the press on b only
        QCOMPARE(list.currentRow(), 1);

        // A filler row has no file to drag.
        const QPoint onFiller = list.visualItemRect(list.item(3)).center();
        send(viewport, QEvent::MouseButtonPress, onFiller, Qt::LeftButton);
        // Three times the drag distance, so the empty path is what holds the drag back, not a move
        // too short.
        send(viewport, QEvent::MouseMove, onFiller + QPoint(3 * distance, 0), Qt::LeftButton);
        send(viewport, QEvent::MouseButtonRelease, onFiller, Qt::NoButton);
        QCOMPARE(dragged.size(), std::size_t(1));
    }
};

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
