// Events, as kestrovix-batch --events finds them: footage made with known spans of
// motion, at a constant and at a variable frame rate, and a stream stopped mid-event.

#include "media.h"
#include "program.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <csignal>

using Span = std::pair<int, int>;  // first and last frame, from 1
using Spans = std::vector<Span>;
// An event the run should report, in frames from 1; its start and end may each be one frame off
// the table's start_frame and end_frame.
struct Expected
{
    int first, last;  // frames
    // Compared exactly with the table's objects column, except for an event that begins at frame
    // 1, where it is only a lower bound.
    int figures;      // that walked in it
};
using Events = std::vector<Expected>;
// Lets Events be a QTest data column, set with addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(Events)

namespace {

// At a constant rate frame n begins at (n - 1) / 10 seconds, and context in seconds becomes frames
// by this factor: 1.5 s before an event is 15 frames.
const int fps = 10;
// The last span ends on this frame, so the last event runs to the end of the video.
const int frameCount = 160;
// From frame 1; a short one; two close together; one to the end.
const Spans motion = {{1, 15}, {40, 44}, {70, 80}, {90, 95}, {130, 160}};

// A textured ground, and in each span a figure of its own colour that walks on it, as a
// camera shows it: never quite the same twice.
bool writeSpans(const QString &path, const Spans &spans, int frames = frameCount)
{
    cv::Mat ground(240, 320, CV_8UC3), noise(ground.size(), CV_8UC3);
    // A fixed state makes the ground and the noise the same on every run, so the expected events
    // hold.
    cv::theRNG().state = 7;
    cv::randu(ground, cv::Scalar::all(60), cv::Scalar::all(120));
    cv::GaussianBlur(ground, ground, cv::Size(5, 5), 0);
    const cv::Scalar colours[] = {{220, 180, 60}, {60, 200, 230}, {230, 90, 200}, {120, 230, 120}, {200, 200, 240}};
    // MJPG frames through the FFmpeg backend, at fps and at the ground's 320 x 240 size.
    cv::VideoWriter writer(path.toStdString(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           ground.size());
    // If the writer did not open, no frame is written and false is returned.
    for (int frame = 1; writer.isOpened() && frame <= frames; ++frame) {
        cv::Mat picture = ground.clone();
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto &[first, last] = spans[i];
            // The figure is 30 x 60 pixels, 1800 in all, moving 8 pixels right each frame and back
            // to the left every 32 frames; span i walks on its own row, 30 pixels below the one
            // before. For span 2, {70, 80}, at frame 75: x = 10 + 8 * 5 = 50, y = 30 + 60 = 90.
            if (frame >= first && frame <= last)
                picture(cv::Rect(10 + 8 * ((frame - first) % 32), 30 + 30 * int(i), 30, 60)) = colours[i % 5];
        }
        // Fresh noise on each frame keeps the still ground from being exactly the same twice.
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(3));
        writer.write(picture + noise);
    }
    return writer.isOpened();
}

// The first 50 frames at 10 a second, the others at 5.
double variableTime(int frame)
{
    // Matches the timestamps ffmpeg is given in spansOfMotionBecomeEvents, where N counts from 0:
    // frame 50 is at 4.9 s, frame 51 at 5.0 s and frame 60 at 5 + 9 / 5 = 6.8 s.
    return frame <= 50 ? (frame - 1) / 10.0 : 5 + (frame - 51) / 5.0;
}

QString timecode(double seconds)
{
    // Rounded to whole milliseconds, so 6.8 gives "00:00:06.800".
    const int ms = qRound(seconds * 1000);
    return QTime(0, 0).addMSecs(ms).toString("HH:mm:ss.zzz");
}

// Counts the frames that decode by reading until a read fails; a file that cannot be opened gives
// 0.
int framesIn(const QString &path)
{
    cv::VideoCapture clip(path.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    int frames = 0;
    while (clip.read(frame))
        ++frames;
    return frames;
}

QJsonObject summaryOf(const QString &path)
{
    // Anything that is not a JSON object parses to an empty object, so its keys then read as
    // absent.
    return QJsonDocument::fromJson(media::fileBytes(path)).object();
}

} // namespace

class EventsTest : public QObject
{
    Q_OBJECT

private slots:
    void spansOfMotionBecomeEvents_data();
    void spansOfMotionBecomeEvents();
    void aStreamStoppedMidEventLeavesItOpen();
    void mistakesInTheEventOptionsAreNamed();

private:
    // Each data row writes into a subdirectory named by its tag; the directory goes with the test
    // object.
    QTemporaryDir scratch;
};

void EventsTest::spansOfMotionBecomeEvents_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("variableRate");
    QTest::addColumn<Events>("events");
    // With the defaults, {40, 44} lasts only 0.5 s and is dropped, and {70, 80} and {90, 95}, 9
    // frames apart, merge into one event of two figures; no two spans share a frame, so every
    // event's peak is 1.
    const Events usual = {{1, 15, 1}, {70, 95, 2}, {130, 160, 1}};
    QTest::newRow("defaults") << QStringList() << false << usual;
    QTest::newRow("short gap, short minimum")
        << QStringList{"--event-gap", "0.5", "--event-min", "0.3"} << false
        << Events{{1, 15, 1}, {40, 44, 1}, {70, 80, 1}, {90, 95, 1}, {130, 160, 1}};
    // A 3 s gap also bridges the 2.4 s and 2.5 s gaps before frame 70, giving 1 to 95 with four
    // figures; the 3.4 s before frame 130 stays a gap.
    QTest::newRow("long gap") << QStringList{"--event-gap", "3"} << false << Events{{1, 95, 4}, {130, 160, 1}};
    // At 2 s, {1, 15} (1.5 s) is too short, while 70 to 95 (2.6 s) and 130 to 160 (3.1 s) are
    // kept.
    QTest::newRow("long minimum") << QStringList{"--event-min", "2"} << false << Events{{70, 95, 2}, {130, 160, 1}};
    // Context changes only the clips, checked below, not the events.
    QTest::newRow("context") << QStringList{"--event-before", "0.5", "--event-after", "3"} << false << usual;
    QTest::newRow("variable rate") << QStringList() << true << usual;
}

void EventsTest::spansOfMotionBecomeEvents()
{
    QFETCH(QStringList, options);
    QFETCH(bool, variableRate);
    QFETCH(Events, events);
    const QString out = scratch.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(out));
    QString video = out + "/spans.avi";
    QVERIFY(writeSpans(video, motion));
    if (variableRate) {
        const QString remade = out + "/spans.mkv";
        // Timestamps in milliseconds: the first 50 frames 0.1 s apart and the rest 0.2 s apart, as
        // variableTime gives, with vfr keeping these uneven times.
        QCOMPARE(QProcess::execute("ffmpeg", {"-loglevel", "error", "-i", video, "-vf",
                                              "settb=1/1000,setpts='if(lt(N,50),N/10,5+(N-50)/5)/TB'",
                                              "-fps_mode", "vfr", "-c:v", "mjpeg", "-q:v", "2", remade}),
                 0);
        video = remade;
    }
    // A clip of an earlier run goes; a file that only looks like one stays.
    for (const char *name : {"/spans.event009.avi", "/spans.eventful.avi"})
        QVERIFY(QFile(out + name).open(QIODevice::WriteOnly));
    QByteArray errors;
    // The figure's 1800 pixels lie within the area bounds given here; the run must succeed with
    // nothing on the error output.
    QCOMPARE(program::runBatch(QStringList{"--quiet", "--min-area", "300", "--max-area", "4000", "--events",
                                           "--event-clips", "--out", out}
                                   + options + QStringList{video},
                               &errors),
             0);
    QCOMPARE(errors, QByteArray());

    const QStringList rows = media::fileLines(out + "/spans.events.csv");
    QCOMPARE(rows.value(0), "event,start_frame,end_frame,start_time,end_time,seconds,objects,peak");
    // One row for each expected event, below the header.
    QCOMPARE(rows.size() - 1, int(events.size()));
    // Unless the options change them, 1.5 s before and 2 s after are the context the clips are
    // checked against.
    const double before = options.contains("--event-before") ? 0.5 : 1.5;
    const double after = options.contains("--event-after") ? 3 : 2;
    for (size_t i = 0; i < events.size(); ++i) {
        const QStringList row = rows.value(int(i) + 1).split(',');
        QCOMPARE(row.size(), 8);
        const int start = row[1].toInt(), end = row[2].toInt();
        QCOMPARE(row[0].toInt(), int(i) + 1);
        QVERIFY2(std::abs(start - events[i].first) <= 1 && std::abs(end - events[i].last) <= 1,
                 qPrintable(rows.join(" | ")));
        // Times are the frames' timestamps; an event ends when its last frame does.
        auto timeOf = [&](int frame) { return variableRate ? variableTime(frame) : (frame - 1) / double(fps); };
        // An event ends where the next frame starts; frame 160 has no next frame, so one more
        // frame's length is added: 15.9 + 0.1 = 16.0 s at the constant rate, 26.8 + 0.2 = 27.0 s
        // at the variable one.
        const double endTime = end < frameCount ? timeOf(end + 1) : timeOf(end) + timeOf(end) - timeOf(end - 1);
        QCOMPARE(row[3], timecode(timeOf(start)));
        QCOMPARE(row[4], timecode(endTime));
        // Seconds to the millisecond: the event 130 to 160 runs from 12.9 s to 16.0 s, 3.1 s.
        QCOMPARE(row[5].toDouble(), qRound((endTime - timeOf(start)) * 1000) / 1000.0);
        // What stood in frame 1 is the background model's first picture: where the figure
        // was, its ghost is seen until the ground there is learnt.
        if (events[i].first > 1)
            QCOMPARE(row.mid(6), QStringList({QString::number(events[i].figures), "1"}));
        else
            QVERIFY(row[6].toInt() >= events[i].figures);
        // The clip holds the event and its context, within the video.
        if (!variableRate) {
            // Context as frames, clamped to the video: with the defaults the event 70 to 95 gives
            // 55 to 115, 61 frames, and 1 to 15 gives 1 to 35. At the variable rate seconds are
            // not frames / 10, so that row skips this.
            const int first = std::max(1, start - int(before * fps)), last = std::min(frameCount, end + int(after * fps));
            // Clips are numbered from 1 with three digits, as spans.event001.avi.
            QCOMPARE(framesIn(out + QString("/spans.event%1.avi").arg(i + 1, 3, 10, QChar('0'))), last - first + 1);
        }
    }
    // No clip beyond the last event.
    QVERIFY(!QFile::exists(out + QString("/spans.event%1.avi").arg(events.size() + 1, 3, 10, QChar('0'))));
    // Of the two files made before the run, the numbered clip is removed, while the one whose name
    // only begins the same way is left.
    QVERIFY(!QFile::exists(out + "/spans.event009.avi") && QFile::exists(out + "/spans.eventful.avi"));
    const QJsonObject summary = summaryOf(out + "/spans.summary.json");
    QCOMPARE(summary.value("events").toArray().size(), int(events.size()));
    // An event in a file read to its end is not marked open.
    QVERIFY(!summary.value("events").toArray().first().toObject().contains("open"));

    // Merged into the table, a count for each input.
    QCOMPARE(program::runBatch({"--summarize", out}), 0);
    // The summary's header ends with an events column, and the input's row ends with its count.
    const QStringList table = media::fileLines(out + "/summary.csv");
    QVERIFY(table.value(0).endsWith(",events"));
    QVERIFY2(table.value(1).endsWith(QString(",%1").arg(events.size())), qPrintable(table.value(1)));
}

void EventsTest::aStreamStoppedMidEventLeavesItOpen()
{
    if (program::underWine())
        QSKIP("signals reach the Windows program only as its console's events");
    const QString video = scratch.filePath("walking.avi"), out = scratch.filePath("stream");
    // At 10 frames a second: motion for 6 s, still until about 10 s, then motion to the end at 40
    // s.
    QVERIFY(writeSpans(video, {{1, 60}, {100, 400}}, 400));
    QVERIFY(QDir().mkpath(out));
    const QString url = "http://127.0.0.1:18741/walking.ts";
    QProcess server;
    // -re feeds the stream at its own frame rate, and -listen 1 makes ffmpeg serve the URL over
    // HTTP.
    server.start("ffmpeg", {"-loglevel", "error", "-re", "-i", video, "-c:v", "mpeg4", "-q:v", "2", "-f", "mpegts",
                            "-listen", "1", url});
    QVERIFY(server.waitForStarted());
    // Gives the server time to listen before the batch connects.
    QTest::qWait(500);
    QProcess batch;
    QVERIFY(program::startBatch(batch, {"--detector", "motion", "--events", "--out", out, url}));
    // The first event is written as it ends; the second is under way when the run is stopped.
    const QString events = out + "/127.0.0.1_18741_walking.ts.events.csv";
    // The header and the first event's row; up to 20 s is allowed, since the stream plays in real
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(media::fileLines(events).size(), 2, 20000);
    // By now the second event is under way and lasts long enough for the seconds check below.
    QTest::qWait(4000);
    ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
    // Interrupted with SIGINT, the run must finish within 5 s with exit code 130, 128 plus the
    // signal's number.
    QVERIFY(batch.waitForFinished(5000));
    QCOMPARE(batch.exitCode(), 130);
    const QStringList rows = media::fileLines(events);
    // The interrupted event is written as a second row when the run stops.
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows[2].startsWith("2,") && rows[2].split(',').value(5).toDouble() >= 1, qPrintable(rows.join(" | ")));
    const QJsonArray found = summaryOf(out + "/127.0.0.1_18741_walking.ts.summary.json").value("events").toArray();
    QCOMPARE(found.size(), 2);
    QVERIFY(!found[0].toObject().contains("open"));
    // Only the event that was under way is marked open in the summary.
    QCOMPARE(found[1].toObject().value("open").toBool(), true);
    server.kill();
    server.waitForFinished();
}

void EventsTest::mistakesInTheEventOptionsAreNamed()
{
    const QString video = media::resources() + "/bike.avi";
    const std::pair<QStringList, QByteArray> mistakes[] = {
        {{"--event-clips"}, "give --events too"},
        {{"--event-gap", "2"}, "give --events too"},
        {{"--events", "--event-min", "-1"}, "--event-min wants seconds"},
        {{"--events", "--event-after", "soon"}, "--event-after wants seconds"},
        {{"--events", "--event-class", "cars"}, "--event-class wants one of people"},
        {{"--events", "--event-class", "people"}, "a detector that tells them apart: --detector people"},
        {{"--events", "--track", "10,10,20,20"}, "not of --track"},
    };
    for (const auto &[options, message] : mistakes) {
        QByteArray errors;
        // Each mistake must fail with exit code 2 and be named on the error output; a real video
        // is given, so only the options are wrong.
        QCOMPARE(program::runBatch(options + QStringList{video}, &errors), 2);
        QVERIFY2(errors.contains(message), errors.constData());
    }
}

QTEST_MAIN(EventsTest)
#include "tst_events.moc"
