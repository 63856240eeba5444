// Start-up as main does it: words that Qt would take as its own options stay the program's
// arguments, and Qt's environment variables still apply.

#include "app/CommandLine.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"
#include "support/WindowControl.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the user typed after the program name. If Qt saw these it would mirror the window
// (-reverse), fail to find the platform plugin "X" and stop (-platform), and so on.
const std::vector<std::string> kTyped
    = { "/SORT", "DIR", "-reverse", "-style", "X", "-display", "X", "-platform", "X" };

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void qtTakesNoArgument()
    {
        QCOMPARE(QApplication::arguments().size(), 1);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        // The platform still comes from QT_QPA_PLATFORM.
        QCOMPARE(
            QGuiApplication::platformName(), QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
    }

    void everyOtherWordIsTheFolder_data()
    {
        QTest::addColumn<int>("count"); // how many of kTyped are given
        QTest::addColumn<QString>("listed");
        QTest::newRow("/SORT DIR -reverse") << 3 << QStringLiteral("in-reverse");
        QTest::newRow("... -style X") << 5 << QStringLiteral("in-x");
        QTest::newRow("... -display X") << 7 << QStringLiteral("in-x");
        QTest::newRow("... -platform X") << 9 << QStringLiteral("in-x");
    }

    void everyOtherWordIsTheFolder()
    {
        QFETCH(int, count);
        QFETCH(QString, listed);
        const std::vector<std::string> args(kTyped.begin(), kTyped.begin() + count);
        MainWindow window(parseCommandLine(args));
        QCOMPARE(window.player().options().baseDir, kTyped[std::size_t(count) - 1] + "/");
        auto* list = testsupport::control<QListWidget>(window, "soundList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), listed);
        QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    // Folders named like the words, in the current directory, each with one sound file.
    for (const auto& [name, file] : { std::pair { "-reverse", "in-reverse.wav" },
             std::pair { "X", "in-x.wav" }, std::pair { "DIR", "in-dir.wav" } }) {
        QDir(folder.path()).mkdir(QString::fromLatin1(name));
        QFile wav(
            folder.filePath(QString::fromLatin1(name) + QLatin1Char('/') + QLatin1String(file)));
        if (!wav.open(QIODevice::WriteOnly))
            return 2;
    }
    if (!QDir::setCurrent(folder.path()))
        return 2;

    // As in main: the application object gets the program name, the window the rest.
    SonavoApplication app(argv[0]);
    TestApplication test;
    return QTest::qExec(&test, argc > 0 ? 1 : 0, argv);
}

#include "tst_application.moc"
