// Choosing, opening and describing a source: what a path or a URL is taken for, a
// dropped video and the recent sources, the manual run's bar on a chosen video, and
// every kind of bad source, each with a message that names it and nothing else lost.

#include "desktop.h"
#include "kestrovix.h"
#include "media.h"
#include "program.h"
#include "regionselection.h"
#include "sourcechooser.h"
#include "videosource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

namespace {

// An HTTP server in this process that answers every request with `body`, then hangs
// up; or, with `silent`, accepts and never says a word.
class TestServer : public QTcpServer
{
public:
    // Listens on the local host at once, on a free port the system picks; callers check
    // isListening() and read serverPort(). With `silent` the body is never sent; "refused" and
    // "silent" pass an empty body anyway.
    TestServer(const QByteArray &body, bool silent)
        : body(body)
        , silent(silent)
    {
        // Takes every pending connection in one go, not just the first, so that no connection is
        // left waiting when several arrive together.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The constructor's parameters share the members' names and are not captured, so
                // `this->` is what reads the members here.
                if (this->silent)
                    continue;  // kept open, unanswered, until the server goes
                // HTTP/1.0 with no Content-Length: the body ends where the connection closes, so
                // the client reads `body` up to the hang-up. For "dies" that is two seconds of
                // MPEG-TS, then nothing more.
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
                socket->write(this->body);
                socket->disconnectFromHost();
            }
        });
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray body;
    bool silent;
};

// The label in the status bar where the window names its current source, or says what went wrong
// with it.
QString statusOf(const Kestrovix &w)
{
    return w.statusBar()->findChild<QLabel *>("sourceStatus")->text();
}

} // namespace

class SourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argumentIsAFileOrAStream_data();
    void argumentIsAFileOrAStream();
    void droppedVideoIsChosenAndRemembered_data();
    void droppedVideoIsChosenAndRemembered();
    void manualRunOnAChosenVideoCountsItsOwnFramesAndEndsFull();
    void badSourceSaysWhatAndWhich_data();
    void badSourceSaysWhatAndWhich();

private:
    // One directory for the whole case; every row uses its own name inside it, so one row's files
    // never meet another's.
    QTemporaryDir scratch;
};

void SourcesTest::initTestCase()
{
    // In test mode, QSettings and the standard paths point at test locations, so clearing them
    // wipes only the test's recent sources. Each run then starts with an empty list.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void SourcesTest::argumentIsAFileOrAStream_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("location");
    // Relative paths are made absolute against the current directory with ".." folded away
    // ("a/../b.mp4" gives cwd + "/b.mp4"). File URLs are percent-decoded ("a%20b" gives "a b").
    // Stream URLs are kept as given.
    QTest::newRow("absolute path") << "/videos/街道 1.avi" << int(VideoSource::File) << "/videos/街道 1.avi";
    QTest::newRow("relative path") << "a/../b.mp4" << int(VideoSource::File) << QDir::currentPath() + "/b.mp4";
    QTest::newRow("file URL") << "file:///videos/a%20b.avi" << int(VideoSource::File) << "/videos/a b.avi";
    QTest::newRow("rtsp") << "rtsp://10.0.0.2:554/live" << int(VideoSource::Stream) << "rtsp://10.0.0.2:554/live";
    QTest::newRow("http") << "http://host/x.ts" << int(VideoSource::Stream) << "http://host/x.ts";
    QTest::newRow("udp") << "udp://@:1234" << int(VideoSource::Stream) << "udp://@:1234";
}

void SourcesTest::argumentIsAFileOrAStream()
{
    QFETCH(QString, argument);
    QFETCH(int, kind);
    QFETCH(QString, location);
    const VideoSource source = VideoSource::fromArgument(argument);
    QCOMPARE(int(source.kind), kind);
    QCOMPARE(source.location, location);
    // What the recent sources keep gives the same source back.
    QVERIFY(VideoSource::fromSetting(source.toSetting()) == source);
    // Cameras go through the setting too, and index 2 comes back as the same camera.
    QVERIFY(VideoSource::fromSetting(VideoSource::camera(2).toSetting()) == VideoSource::camera(2));
}

void SourcesTest::droppedVideoIsChosenAndRemembered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pictures");  // 0: a video file
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("damagedList");  // the recent sources: a 10 MB entry, then 100,000
    // The status reads name, size, rate and frame count; a folder of pictures has no rate of its
    // own, so 25 fps is assumed and the status says so.
    QTest::newRow("video") << "dropped clip.avi" << 0 << "dropped clip.avi — 320×240, 25 fps, 240 frames" << false;
    QTest::newRow("folder of pictures") << "dropped pictures" << 12
                                        << "dropped pictures — 320×240, 25 fps (assumed: no seqinfo.ini tells), 12 frames"
                                        << false;
    QTest::newRow("over a damaged list") << "dropped again.avi" << 0 << "dropped again.avi — 320×240, 25 fps, 240 frames"
                                         << true;
}

void SourcesTest::droppedVideoIsChosenAndRemembered()
{
    QFETCH(QString, name);
    QFETCH(int, pictures);
    QFETCH(QString, status);
    QFETCH(bool, damagedList);
    const QString path = scratch.filePath(name);
    if (damagedList) {
        // A first entry of 10 << 20 = 10,485,760 characters, then 100,000 ordinary ones. The list
        // kept afterwards must start with the dropped path, hold at most 8 entries and keep each
        // one under 4096 characters.
        QStringList recent{"file:" + QString(10 << 20, 'x')};
        for (int i = 0; i < 100000; ++i)
            recent << QString("file:/videos/%1.avi").arg(i);
        QSettings().setValue("recentSources", recent);
    }
    if (pictures == 0) {
        QVERIFY(QFile::copy(media::resources() + "/bike.avi", path));
    } else {
        QVERIFY(QDir().mkpath(path));
        const std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/bike.avi");
        // Numbered PNGs from the first frames of bike.avi, padded to four digits: i = 0 gives
        // "0001.png".
        for (int i = 0; i < pictures; ++i)
            QVERIFY(cv::imwrite(QString("%1/%2.png").arg(path).arg(i + 1, 4, 10, QChar('0')).toStdString(), frames[i]));
    }
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // The enter must be accepted, or a real drag would never reach the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);

    QCOMPARE(w.currentSource().location, path);
    QCOMPARE(statusOf(w), status);
    // Another window, as after a new start, offers it among the recent sources.
    Kestrovix later;
    const QStringList recent = later.findChild<SourceChooser *>()->recentSources();
    QCOMPARE(recent.value(0), path);
    QVERIFY(recent.size() <= 8 && std::all_of(recent.begin(), recent.end(), [](const QString &s) { return s.size() < 4096; }));
}

void SourcesTest::manualRunOnAChosenVideoCountsItsOwnFramesAndEndsFull()
{
    std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/video3.mp4");
    // Forty frames; the run tracks the 38 after the first two, so the bar ends at 38 of 38. The
    // second run on the same window must count from zero again, not add to the first run's count.
    frames.resize(40);
    const QString path = scratch.filePath("forty.mp4");
    QVERIFY(media::writeVideo(path, frames));
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.useSource(VideoSource::fromArgument(path));
    auto *bar = w.findChild<QProgressBar *>("progressBar_2");

    for (int run = 0; run < 2; ++run) {
        g_roi = media::readVideo3Truth().at(0);
        // Any key ends the selection. On a slow machine a key typed early is taken before
        // the selection waits for one, so it is typed until the tracking starts: Return,
        // which means nothing to the tracking.
        QTimer typist;
        // Return is typed into the "output" window every second until the bar first moves; the
        // first change of value stops the timer.
        connect(&typist, &QTimer::timeout, [] { desktop::typeKeyIntoWindowLater(0, "^output$", "Return"); });
        connect(bar, &QProgressBar::valueChanged, &typist, &QTimer::stop);
        typist.start(1000);
        w.videoplay();
        QCOMPARE(bar->maximum(), 38);
        QCOMPARE(bar->value(), 38);
        QVERIFY(media::countPixels(program::shownPicture(w), Qt::blue) > 0);
    }
}

void SourcesTest::badSourceSaysWhatAndWhich_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // Each `why` is a piece of the message, which must also name the source in full.
    QTest::newRow("missing") << "missing" << "there is no such file";
    QTest::newRow("folder") << "folder" << "it is a folder";
    QTest::newRow("empty") << "empty" << "the file is empty";
    QTest::newRow("not a video") << "text" << "not a video that can be played";
    QTest::newRow("cut off") << "cut off" << "or it is cut off";
    QTest::newRow("unreadable") << "unreadable" << "permission denied";
    QTest::newRow("refused") << "refused" << "it was refused";
    QTest::newRow("silent server") << "silent" << "no answer within 10 s";
    QTest::newRow("no such camera") << "camera" << "there is no such camera";
    QTest::newRow("stream dies mid-run") << "dies" << "stopped sending frames";
}

void SourcesTest::badSourceSaysWhatAndWhich()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // Non-ASCII characters and a literal "%1" in the name: the message must carry the full name
    // through unchanged.
    const QString path = scratch.filePath(kind + " 视频 %1.mp4");  // a name as awkward as they come
    QFile file(path);
    std::unique_ptr<TestServer> server;
    VideoSource source = VideoSource::fromArgument(path);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "empty" || kind == "text" || kind == "unreadable") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 500 copies of a 12-byte line: 6000 bytes that are not empty and are not a video.
        file.write(kind == "empty" ? QByteArray() : QByteArray("not a video\n").repeated(500));
        file.close();
        if (kind == "unreadable") {
            // Root reads a file whatever its permission bits say, so the case would not fail to
            // open.
            if (geteuid() == 0)
                QSKIP("root reads every file");
            // Only the owner's write bit is left, so opening the file for reading is denied.
            file.setPermissions(QFileDevice::WriteOwner);
        }
    } else if (kind == "cut off") {
        const QByteArray whole = media::fileBytes(media::resources() + "/video3.mp4");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first half of a real MP4.
        file.write(whole.left(whole.size() / 2));
        file.close();
    } else if (kind == "camera") {
        source = VideoSource::camera(99);
    } else if (kind == "refused" || kind == "silent" || kind == "dies") {
        QByteArray stream;
        if (kind == "dies") {
            // Two seconds of the street as a stream, then the server hangs up.
            QProcess ffmpeg;
            // Fifty frames of bike.avi at its 25 fps, encoded as MPEG-4 in an MPEG-TS on standard
            // output; this needs ffmpeg on the PATH. Over 10,000 bytes shows it produced real
            // frames.
            ffmpeg.start("ffmpeg", {"-loglevel", "error", "-i", media::resources() + "/bike.avi", "-frames:v", "50",
                                    "-c:v", "mpeg4", "-q:v", "2", "-f", "mpegts", "-"});
            QVERIFY(ffmpeg.waitForFinished(30000));
            stream = ffmpeg.readAllStandardOutput();
            QVERIFY(stream.size() > 10000);
        }
        server = std::make_unique<TestServer>(stream, kind == "silent");
        QVERIFY(server->isListening());
        source = VideoSource::fromArgument(QString("http://127.0.0.1:%1/street.ts").arg(server->serverPort()));
        // The port was just taken and is now free with nothing listening, so the connection is
        // refused.
        if (kind == "refused")
            server->close();
    }

    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Frame 7 is shown first. Every kind but "dies" must leave exactly this picture, scaled the
    // way the display scales it.
    const cv::Mat before = media::readAllFrames(media::resources() + "/bike.avi").at(7);
    w.presentFrame(before);
    w.useSource(source);

    // The window is served all the while: a timer of this process keeps ticking.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 100 ms while the run blocks. A run over a second must get at least half its
    // ticks: 3000 ms needs 15 of the 30.
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    // The same message must also reach standard error, prefixed "kestrovix: ".
    const QByteArray errors = program::standardErrorOf([&] { w.onOpencvpic(); });
    const qint64 took = clock.elapsed();

    const QString message = statusOf(w);
    QVERIFY2(message.contains(source.fullName()) && message.contains(why), qPrintable(message));
    QVERIFY2(QString::fromUtf8(errors).contains("kestrovix: " + message), errors.constData());
    if (took > 1000)
        QVERIFY2(ticks >= took / 100 / 2, qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(took)));
    if (kind == "dies")
        QVERIFY(media::countPixels(program::shownPicture(w), Qt::green) > 0);  // it played, then stopped
    else
        QCOMPARE(program::shownPicture(w), media::scaledForDisplay(before, program::shownPicture(w).size(),
                                                                 Qt::FastTransformation).convertToFormat(QImage::Format_RGB888));
    // A bad source ends the run but never closes the window.
    QVERIFY(w.isVisible());
}

KESTROVIX_TEST_MAIN(SourcesTest)
#include "tst_sources.moc"
