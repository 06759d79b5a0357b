// The console program, kestrovix-batch, as a user runs it: bad inputs named while the
// others are done, results not overwritten, an interruption that keeps what was found,
// and its progress, redrawn in a terminal and plain in a log.

#include "media.h"
#include "program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/videoio.hpp>

#include <csignal>
#include <unistd.h>

namespace {

QJsonObject summaryOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A local HTTP server that streams the street once, at its own pace: ten seconds.
bool serveStream(QProcess &server, const QString &url)
{
    server.start("ffmpeg", {"-loglevel", "error", "-re", "-i", media::resources() + "/bike.avi", "-c:v", "mpeg4",
                            "-q:v", "2", "-f", "mpegts", "-listen", "1", url});
    QTest::qWait(500);
    return server.waitForStarted();
}

} // namespace

class BatchTest : public QObject
{
    Q_OBJECT

private slots:
    void badInputsAreNamedAndTheOthersAreDone();
    void interruptionStopsWithinASecondAndKeepsTheRows_data();
    void interruptionStopsWithinASecondAndKeepsTheRows();
    void progressIsRedrawnInATerminalAndPlainInALog();
    void aClosedPipeForItsMessagesEndsNothing();
    void aFullDiskFailsTheInputAtOnceAndSaysWhy_data();
    void resultsAndNamesAreHandledAsAToolShould_data();
    void resultsAndNamesAreHandledAsAToolShould();
    void aFullDiskFailsTheInputAtOnceAndSaysWhy();

private:
    QTemporaryDir scratch;
};

void BatchTest::badInputsAreNamedAndTheOthersAreDone()
{
    const QString street = scratch.filePath("street 1.avi"), notes = scratch.filePath("notes.avi");
    QVERIFY(QFile::copy(media::resources() + "/bike.avi", street));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray("not a video\n").repeated(100)) > 0);
    text.close();
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString missing = scratch.filePath("missing.avi");
    const QString url = QString("http://127.0.0.1:%1/camera.ts").arg(silent.serverPort());
    const QString out = scratch.filePath("results");
    QVERIFY(QDir().mkpath(out));

    QByteArray errors;
    QCOMPARE(program::runBatch({"--jobs", "2", "--out", out, url, missing, notes, street}, &errors), 1);
    // The silent server is given up on once, not asked again, and holds up no file.
    QCOMPARE(errors.count("no answer within"), 1);
    QVERIFY2(errors.indexOf("street 1: done") < errors.indexOf("no answer within"), errors.constData());
    for (const QString &said : {missing + ": there is no such file", notes + ": it is not a video",
                                url + ": no answer within 10 s"})
        QVERIFY2(errors.contains(said.toUtf8()), errors.constData());
    QCOMPARE(summaryOf(out + "/street 1.summary.json").value("status").toString(), "complete");
    QCOMPARE(summaryOf(out + "/notes.summary.json").value("status").toString(), "failed");
    QVERIFY(media::fileLines(out + "/street 1.boxes.csv").size() > 20);

    // Nothing is overwritten without --force; nor written where it cannot be.
    QCOMPARE(program::runBatch({"--out", out, street}, &errors), 1);
    QVERIFY2(errors.contains("give --force"), errors.constData());
    QCOMPARE(program::runBatch({"--quiet", "--force", "--out", out, street}, &errors), 0);
    QCOMPARE(errors, QByteArray());
    QCOMPARE(program::runBatch({"--out", notes + "/results", street}, &errors), 1);
    QVERIFY2(errors.contains("there is no such folder"), errors.constData());
    // Mistakes in the options.
    for (const QStringList &wrong : {QStringList{"--jobs", "0", street}, {"--track", "1,2,3", street}, {}})
        QCOMPARE(program::runBatch(wrong), 2);
}

void BatchTest::interruptionStopsWithinASecondAndKeepsTheRows_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP, a closed terminal") << int(SIGHUP) << 129;
    QTest::newRow("SIGHUP under nohup: the run goes on") << int(SIGHUP) << -1;
}

void BatchTest::interruptionStopsWithinASecondAndKeepsTheRows()
{
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    const QString url = "http://127.0.0.1:18732/street.ts";
    QProcess server;
    QVERIFY(serveStream(server, url));
    const QString out = scratch.filePath(QString("interrupted %1 %2").arg(signalNumber).arg(status));
    QVERIFY(QDir().mkpath(out));
    QProcess batch;
    if (status < 0)  // as nohup starts it, with SIGHUP ignored
        batch.start("env", {"--ignore-signal=HUP", qEnvironmentVariable("KESTROVIX_BATCH_UNDER_TEST", KESTROVIX_BATCH),
                            "--out", out, url});
    else
        QVERIFY(program::startBatch(batch, {"--out", out, url}));
    const QString rows = out + "/127.0.0.1_18732_street.ts.boxes.csv";
    QTRY_VERIFY_WITH_TIMEOUT(media::fileLines(rows).size() > 5, 8000);
    if (status < 0) {
        ::kill(static_cast<pid_t>(batch.processId()), signalNumber);
        QVERIFY(!batch.waitForFinished(1500));
        signalNumber = SIGTERM;
        status = 143;
    }

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(batch.processId()), signalNumber);
    QVERIFY(batch.waitForFinished(3000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(batch.exitCode(), status);
    QCOMPARE(summaryOf(out + "/127.0.0.1_18732_street.ts.summary.json").value("status").toString(), "interrupted");
    // Whole rows only.
    const QByteArray written = media::fileBytes(rows);
    QVERIFY(written.endsWith('\n'));
    for (const QString &row : media::fileLines(rows))
        QCOMPARE(row.split(',').size(), 10);
    server.kill();
    server.waitForFinished();
}

void BatchTest::progressIsRedrawnInATerminalAndPlainInALog()
{
    const QString url = "http://127.0.0.1:18733/street.ts";
    const QString out = scratch.filePath("progress");
    QVERIFY(QDir().mkpath(out));

    // In a log: a plain line every few seconds, and one at the end.
    QProcess server;
    QVERIFY(serveStream(server, url));
    QByteArray errors;
    QCOMPARE(program::runBatch({"--out", out, url}, &errors, 30000), 0);
    const QStringList logged = QString::fromUtf8(errors).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(logged.filter("frames a second").size() >= 2, errors.constData());
    QVERIFY2(logged.last().contains("done"), errors.constData());
    QVERIFY(!errors.contains('\x1b'));
    server.waitForFinished();

    // In a terminal (tmux's) narrower than the line: one line, its name cut short to fit,
    // redrawn in place with more frames each time.
    QVERIFY(serveStream(server, url));
    const QString session = QString("kestrovix-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(QProcess::execute("tmux", {"new-session", "-d", "-s", session, "-x", "50", "-y", "40",
                                       qEnvironmentVariable("KESTROVIX_BATCH_UNDER_TEST", KESTROVIX_BATCH) + " --force --out '"
                                           + out + "' " + url + "; sleep 30"})
            == 0);
    QList<int> framesSeen;
    for (int look = 0; look < 3; ++look) {
        QTest::qWait(2000);
        QProcess capture;
        capture.start("tmux", {"capture-pane", "-p", "-t", session});
        QVERIFY(capture.waitForFinished(5000));
        const QStringList progress = QString::fromUtf8(capture.readAllStandardOutput()).split('\n').filter("frames a second");
        QCOMPARE(progress.size(), 1);
        QVERIFY2(progress.first().startsWith("127.0") && progress.first().size() < 50, qPrintable(progress.first()));
        framesSeen << progress.first().section(": ", 1).section(' ', 0, 0).toInt();
    }
    QProcess::execute("tmux", {"kill-session", "-t", session});
    QVERIFY2(framesSeen[0] < framesSeen[1] && framesSeen[1] < framesSeen[2],
             qPrintable(QString("%1 %2 %3").arg(framesSeen[0]).arg(framesSeen[1]).arg(framesSeen[2])));
    server.kill();
    server.waitForFinished();
}

// As `kestrovix-batch … 2>&1 | head -1`: no one reads what it says. (Qt ignores SIGPIPE,
// and so would the program it starts, but for `env`.)
void BatchTest::aClosedPipeForItsMessagesEndsNothing()
{
    const QString out = scratch.filePath("closed pipe");
    QVERIFY(QDir().mkpath(out));
    const QString batch = qEnvironmentVariable("KESTROVIX_BATCH_UNDER_TEST", KESTROVIX_BATCH);
    QCOMPARE(QProcess::execute("bash", {"-c", "set -o pipefail; env --default-signal=PIPE \"$@\" 2>&1 | true", "-", batch,
                                        "--out", out, media::resources() + "/bike.avi", media::resources() + "/video3.mp4"}),
             0);
    for (const char *name : {"/bike.summary.json", "/video3.summary.json"})
        QCOMPARE(summaryOf(out + name).value("status").toString(), "complete");
}

void BatchTest::aFullDiskFailsTheInputAtOnceAndSaysWhy_data()
{
    QTest::addColumn<int>("diskKb");
    QTest::addColumn<int>("takenKb");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("boxes") << 28 << 24 << QStringList() << "bike.boxes.csv: No space left on device.";
    QTest::newRow("summary") << 28 << 20 << QStringList() << "bike.summary.json: No space left on device.";
    QTest::newRow("recording") << 2048 << 0 << QStringList{"--record"} << "bike.annotated.avi: the disk is full";
}

// A disk that fills up during the run: the input fails at once and says which file and
// why; whole rows are left, no empty summary, and a recording that plays.
void BatchTest::aFullDiskFailsTheInputAtOnceAndSaysWhy()
{
    QFETCH(int, diskKb);
    QFETCH(int, takenKb);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    if (geteuid() != 0)
        QSKIP("mounting a small disk takes root");
    const QString disk = scratch.filePath(QString("small disk ") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(disk));
    QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(diskKb), "tmpfs", disk}), 0);
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
    QFile taken(disk + "/taken");
    QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write(QByteArray(takenKb * 1024, 'x')) == takenKb * 1024);
    taken.close();

    const QString clip = media::resources() + "/bike.avi";
    QByteArray errors;
    QCOMPARE(program::runBatch(options << "--out" << disk << clip, &errors), 1);
    QVERIFY2(errors.contains(message.toUtf8()), errors.constData());
    const int framesRun = errors.mid(errors.indexOf("failed after ") + 13).split(' ').value(0).toInt();
    const int frames = static_cast<int>(media::readAllFrames(clip).size());
    QVERIFY2(framesRun > 0 && (framesRun < frames) == (QTest::currentDataTag() != QString("summary")), errors.constData());
    for (const QString &row : media::fileLines(disk + "/bike.boxes.csv"))
        QVERIFY2(row.split(',').size() == 10 && row.split(',').first().toInt() <= framesRun, qPrintable(row));
    const QString summary = disk + "/bike.summary.json";
    QVERIFY(!QFileInfo::exists(summary) || summaryOf(summary).value("status") == "failed");
    if (options.contains("--record")) {
        const size_t recorded = media::readAllFrames(disk + "/bike.annotated.avi").size();
        QVERIFY2(recorded > 0 && recorded < size_t(framesRun), qPrintable(QString::number(recorded)));
    }
}

void BatchTest::resultsAndNamesAreHandledAsAToolShould_data()
{
    // In the arguments, DIR is the row's own folder and BIKE the street clip. DIR holds
    // "a file", "one frame.avi" (a video of one frame) and a copy with control characters
    // in its name, "half.avi" (the first half of BIKE), "notes/bike.avi" (not a video) and a
    // summary from elsewhere whose status is a formula.
    QTest::addColumn<QStringList>("before");  // a run that must succeed first
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("there");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QString>("unsaid");  // in no message and no table or summary
    const QString corners = [] {
        QStringList points;
        for (int i = 0; i < 1001; ++i)
            points << QString("%1,%2").arg(i % 2 ? 300 : 20).arg(i * 200 / 1001 + 20);
        return points.join(',');
    }();
    QTest::newRow("a folder is made") << QStringList() << QStringList{"--out", "DIR/made/here", "BIKE"} << 0 << ""
                                      << QStringList{"made/here/bike.boxes.csv"} << QStringList() << QString();
    QTest::newRow("a file for a folder") << QStringList() << QStringList{"--out", "DIR/a file", "BIKE"} << 1
                                         << "DIR/a file: it is a file, not a folder" << QStringList() << QStringList() << QString();
    QTest::newRow("a forced rerun that fails")
        << QStringList{"--line", "320,0,320,240", "--out", "DIR", "BIKE"}  // on the picture's right edge
        << QStringList{"--force", "--out", "DIR", "DIR/notes/bike.avi"} << 1 << "it is not a video"
        << QStringList{"bike.summary.json"} << QStringList{"bike.boxes.csv", "bike.crossings.csv"} << QString();
    QTest::newRow("too many corners") << QStringList() << QStringList{"--watch", corners, "--out", "DIR", "BIKE"} << 2
                                      << "a region has at most 1000 corners, not 1001" << QStringList()
                                      << QStringList{"bike.summary.json"} << QString();
    QTest::newRow("one frame") << QStringList() << QStringList{"--out", "DIR", "DIR/one frame.avi"} << 0
                               << "one frame: done, 1 frame at" << QStringList{"one frame.summary.json"} << QStringList() << QString();
    QTest::newRow("control characters") << QStringList() << QStringList{"--out", "DIR", "DIR/\x1b]0;owned\a.avi"} << 0
                                        << "\\x1b]0;owned\\x07: done, 1 frame" << QStringList() << QStringList() << "\x1b";
    QTest::newRow("a formula") << QStringList() << QStringList{"--summarize", "DIR"} << 0 << "" << QStringList{"summary.csv"}
                               << QStringList() << ",@SUM(";
    QTest::newRow("a file cut off") << QStringList() << QStringList{"--out", "DIR", "DIR/half.avi"} << 1
                                    << "DIR/half.avi ended early, at frame" << QStringList{"half.summary.json"}
                                    << QStringList() << QString();
    QTest::newRow("from after the end") << QStringList() << QStringList{"--from", "100000", "--out", "DIR", "BIKE"} << 1
                                        << "there is nothing from frame 100000 on" << QStringList{"bike.summary.json"}
                                        << QStringList() << QString();
    QTest::newRow("a password") << QStringList() << QStringList{"--out", "DIR", "http://kx:hunter2@127.0.0.1:9/cam.ts"} << 1
                                << "http://kx:***@127.0.0.1:9/cam.ts" << QStringList{"127.0.0.1_9_cam.ts.summary.json"}
                                << QStringList() << "hunter2";
    // A link where a result would go, pointing out of the folder: never followed.
    QTest::newRow("a link for a result") << QStringList() << QStringList{"--out", "DIR", "DIR/linked.avi"} << 1
                                         << "DIR/linked.boxes.csv, a link" << QStringList()
                                         << QStringList{"notes/outside.csv", "linked.summary.json"} << QString();
    QTest::newRow("a link, forced") << QStringList() << QStringList{"--force", "--out", "DIR", "DIR/linked.avi"} << 0
                                    << "linked: done" << QStringList{"linked.boxes.csv"}
                                    << QStringList{"notes/outside.csv"} << QString();
    QTest::newRow("no folder to summarize") << QStringList() << QStringList{"--summarize", "DIR/nowhere"} << 1
                                            << "DIR/nowhere: there is no such folder" << QStringList()
                                            << QStringList{"nowhere"} << QString();
    QTest::newRow("summarize and a video") << QStringList() << QStringList{"--summarize", "DIR", "BIKE"} << 2
                                           << "takes no VIDEO" << QStringList() << QStringList{"summary.csv"} << QString();
    QTest::newRow("summarize twice") << QStringList{"--summarize", "DIR"} << QStringList{"--summarize", "DIR"} << 1
                                     << "DIR/summary.csv is there already" << QStringList{"summary.csv"} << QStringList()
                                     << QString();
    QTest::newRow("an empty ground truth") << QStringList() << QStringList{"--score", "DIR/a file", "--out", "DIR", "BIKE"}
                                           << 2 << "DIR/a file: it holds no boxes" << QStringList()
                                           << QStringList{"bike.boxes.csv"} << QString();
    QTest::newRow("a text file") << QStringList() << QStringList{"--out", "DIR", "DIR/readme.txt"} << 1
                                 << "DIR/readme.txt: it is a text file" << QStringList{"readme.summary.json"}
                                 << QStringList{"readme.boxes.csv"} << QString();
    QTest::newRow("a region off the picture") << QStringList() << QStringList{"--track", "900,10,20,20", "--out", "DIR", "BIKE"}
                                              << 2 << "900,10,20,20 lies outside its picture of 320×240 pixels"
                                              << QStringList{"bike.summary.json"} << QStringList{"bike.boxes.csv"} << QString();
    QTest::newRow("a line off the picture") << QStringList() << QStringList{"--line", "0,0,400,100", "--out", "DIR", "BIKE"}
                                            << 2 << "lies outside the picture of 320×240 pixels"
                                            << QStringList{"bike.summary.json"} << QStringList{"bike.boxes.csv"} << QString();
    QTest::newRow("frames read and tracked")
        << QStringList() << QStringList{"--track", "10,10,40,40", "--from", "10", "--to", "20", "--out", "DIR", "BIKE"} << 0
        << "bike: done, 11 frames (9 tracked)" << QStringList{"bike.boxes.csv"} << QStringList() << QString();
    // "latin1:" marks a name written in Latin-1, as an older system would have it.
    QTest::newRow("a name not in UTF-8") << QStringList() << QStringList{"--out", "DIR", "latin1:DIR/caf\u00e9.avi"} << 0
                                         << "caf\ufffd: done, 1 frame" << QStringList{"caf\ufffd.boxes.csv"}
                                         << QStringList() << QString();
    QTest::newRow("more memory than there is") << QStringList() << QStringList{"--detector", "gsoc", "--out", "DIR", "DIR/16k.avi"}
                                               << 1 << "needs about 225.6 GB of memory for 15360×8640 pictures with GSOC"
                                               << QStringList{"16k.summary.json"} << QStringList{"16k.boxes.csv"} << QString();
}

void BatchTest::resultsAndNamesAreHandledAsAToolShould()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, there);
    QFETCH(QStringList, gone);
    const QString dir = scratch.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir + "/notes"));
    QFile notes(dir + "/notes/bike.avi"), file(dir + "/a file");
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write(QByteArray("not a video\n").repeated(100)) > 0);
    QVERIFY(file.open(QIODevice::WriteOnly));
    notes.close();
    QVERIFY(media::writeVideo(dir + "/one frame.avi", {media::readAllFrames(media::resources() + "/bike.avi").at(0)}));
    QVERIFY(QFile::copy(dir + "/one frame.avi", dir + "/\x1b]0;owned\a.avi"));
    QFile half(dir + "/half.avi");
    const QByteArray bike = media::fileBytes(media::resources() + "/bike.avi");
    QVERIFY(half.open(QIODevice::WriteOnly) && half.write(bike.left(bike.size() / 2)) > 0);
    half.close();
    QFile elsewhere(dir + "/elsewhere.summary.json");
    QVERIFY(elsewhere.open(QIODevice::WriteOnly) && elsewhere.write(R"json({"source": "cam", "status": "@SUM(A1)"})json") > 0);
    elsewhere.close();
    QVERIFY(QFile::copy(dir + "/one frame.avi", dir + "/linked.avi"));
    QVERIFY(QFile::link(dir + "/notes/outside.csv", dir + "/linked.boxes.csv"));
    QFile text(dir + "/readme.txt");
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray("Read me, a text of some lines.\n").repeated(50)) > 0);
    text.close();
    if (arguments.contains("DIR/16k.avi")) {  // too large for MPEG-4, not for Motion-JPEG
        cv::VideoWriter huge((dir + "/16k.avi").toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                             cv::Size(15360, 8640));
        QVERIFY(huge.isOpened());
        huge.write(cv::Mat(8640, 15360, CV_8UC3, cv::Scalar::all(128)));
    }
    const auto placed = [&](QStringList list) {
        return list.replaceInStrings("DIR", dir).replaceInStrings("BIKE", media::resources() + "/bike.avi");
    };

    QList<QByteArray> bytes;
    for (const QString &argument : placed(arguments))
        bytes << (argument.startsWith("latin1:") ? argument.mid(7).toLatin1() : argument.toUtf8());
    const QByteArray latin1 = placed(arguments.filter("latin1:")).value(0).mid(7).toLatin1();
    // Qt cannot name it to remove it with the folder.
    const auto unlinked = qScopeGuard([&] { ::unlink(latin1.constData()); });
    if (!latin1.isEmpty())
        QCOMPARE(::link(QFile::encodeName(dir + "/one frame.avi").constData(), latin1.constData()), 0);

    QByteArray errors;
    if (!before.isEmpty())
        QCOMPARE(program::runBatch(placed(before) << "--quiet", &errors), 0);
    QCOMPARE(program::runBatchOnBytes(bytes, &errors), status);
    QVERIFY2(errors.contains(placed({message}).first().toUtf8()), errors.constData());
    for (const QString &name : there)
        QVERIFY2(QFileInfo::exists(dir + "/" + name), qPrintable(name));
    for (const QString &name : gone)
        QVERIFY2(!QFileInfo::exists(dir + "/" + name), qPrintable(name));
    QFETCH(QString, unsaid);
    if (!unsaid.isEmpty()) {
        QVERIFY2(!errors.contains(unsaid.toUtf8()), errors.constData());
        for (const QString &name : QDir(dir).entryList({"*.csv", "*.json"}, QDir::Files))
            QVERIFY2(!media::fileBytes(dir + "/" + name).contains(unsaid.toUtf8()), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(BatchTest)
#include "tst_batch.moc"
