// The methods a user chooses and the results a run keeps: every detector and tracker
// runs, draws and saves rows of the MOT Challenge layout; a tracker's rows are those of
// the plain OpenCV loop; what is chosen in the window is remembered and what the command
// line chose is not; a result file that cannot be written is named while the run goes on.

#include "desktop.h"
#include "kestrovix.h"
#include "media.h"
#include "methods.h"
#include "program.h"
#include "regionselection.h"
#include "runresults.h"
#include "sizebanddialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <opencv2/tracking.hpp>
#include <opencv2/videoio.hpp>

namespace {

// Looks the label up by object name among the status bar's children, so it finds only labels
// placed there, such as methodStatus, resultStatus and sourceStatus.
QString labelText(const Kestrovix &w, const char *name)
{
    return w.statusBar()->findChild<QLabel *>(name)->text();
}

} // namespace

// Each test function builds its own window, while the clips made once in initTestCase and the
// scratch folder are shared by all of them through the members below.
class MethodsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyMethodRunsDrawsAndSavesRowsOfTheRightShape_data();
    void everyMethodRunsDrawsAndSavesRowsOfTheRightShape();
    void trackerRowsAreThoseOfAPlainKcfLoop();
    void windowChoicesAreRememberedAndCommandLineOnesAreNot();
    void unwritableFileIsNamedAndTheRunGoesOn_data();
    void unwritableFileIsNamedAndTheRunGoesOn();

private:
    // Runs the automatic or the manual recognition on `clip` with `methods`, keeping
    // the boxes in boxes.csv; with `stopAtFirstRow`, a key ends it once a row is saved.
    void run(Kestrovix &w, bool manual, const QString &clip, const MethodChoice &methods, bool stopAtFirstRow,
             const ResultFiles &files = {});

    // Lives as long as the test object, so street.mp4, walkers.avi and boxes.csv stay in one
    // folder across every test function.
    QTemporaryDir scratch;
    QString bike;    // all of bike.avi
    QString street;  // the first 40 frames of video3.mp4
    // Left empty when the footage cannot give 30 frames or cannot be written, which is what the
    // people rows check before skipping.
    QString walkers; // the first 30 frames of the PETS 2009 footage, where it is beside the project
};

void MethodsTest::initTestCase()
{
    // Clears remembered method choices, so every window starts from the defaults the remembering
    // test expects.
    QSettings().remove("methods");
    bike = media::resources() + "/bike.avi";
    std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/video3.mp4");
    // Only the first 40 frames are kept, so tracker runs on street stay short.
    frames.resize(40);
    street = scratch.filePath("street.mp4");
    QVERIFY(media::writeVideo(street, frames));
    cv::VideoCapture pets(KESTROVIX_SHARED_DATA "/pets09-s2l1-dev/frames0001-0300.avi");
    frames.clear();
    // The clone is needed because read fills the same Mat each time; without it every entry could
    // share one buffer that the next read overwrites.
    for (cv::Mat frame; frames.size() < 30 && pets.read(frame);)
        frames.push_back(frame.clone());
    walkers = scratch.filePath("walkers.avi");
    if (frames.size() < 30 || !media::writeVideo(walkers, frames))
        walkers.clear();
}

// onOpencvpic and videoplay return only when the run ends, so the poll timer and the scheduled key
// press must be set up before those calls.
void MethodsTest::run(Kestrovix &w, bool manual, const QString &clip, const MethodChoice &methods,
                      bool stopAtFirstRow, const ResultFiles &files)
{
    // Removing the old file first means the poll below reacts only to rows written by this run.
    QFile::remove(scratch.filePath("boxes.csv"));
    w.useSource(VideoSource::fromArgument(clip));
    w.useMethods(methods);
    // When the caller names no file at all, the boxes go to scratch/boxes.csv; otherwise the given
    // files are used as they are, so a test's bad path replaces boxes.csv.
    w.keepResultsIn(files.boxes.isEmpty() && files.video.isEmpty() && files.groundTruth.isEmpty()
                        ? ResultFiles{scratch.filePath("boxes.csv"), {}}
                        : files);
    QTimer poll;
    if (stopAtFirstRow) {
        connect(&poll, &QTimer::timeout, &w, [&] {
            // Checked every 5 ms; once any line exists, Q is pressed, possibly more than once
            // before the run stops.
            if (!media::fileLines(scratch.filePath("boxes.csv")).isEmpty())
                QTest::keyClick(&w, Qt::Key_Q);
        });
        poll.start(5);
    }
    if (manual) {
        // The manual run starts from g_roi, set here to the first ground-truth box of video3,
        // whose frames street is cut from.
        g_roi = media::readVideo3Truth().at(0);
        // Scheduled before videoplay blocks: 300 ms later a space goes to the window titled
        // exactly "output".
        desktop::typeKeyIntoWindowLater(300, "^output$", "space");
        w.videoplay();
    } else {
        w.onOpencvpic();
    }
}

void MethodsTest::everyMethodRunsDrawsAndSavesRowsOfTheRightShape_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("manual");
    // 1 only for the people detector on walkers; 0 stands for rows whose class field is -1.
    QTest::addColumn<int>("classId");  // of every row
    // Squares are no people: the people detector is run on people walking.
    for (const QString &detector : detectorNames())
        QTest::newRow(qPrintable(detector)) << detector << false << (detector == "people" ? 1 : 0);
    // These two rows turn on the mask view, because the test looks for "mask" in the data tag.
    QTest::newRow("mog2, mask view") << "mog2" << false << 0;
    QTest::newRow("people, mask view") << "people" << false << 1;
    for (const QString &tracker : trackerNames())
        QTest::newRow(qPrintable(tracker)) << tracker << true << 0;
}

void MethodsTest::everyMethodRunsDrawsAndSavesRowsOfTheRightShape()
{
    QFETCH(QString, method);
    QFETCH(bool, manual);
    QFETCH(int, classId);
    if (classId != 0 && walkers.isEmpty())
        QSKIP("the PETS 2009 footage is not beside the project");
    // Trackers run on street, the people detector on walkers and the other detectors on bike; only
    // walkers is checked at 768x576, the rest at 320x240.
    const QString clip = manual ? street : classId != 0 ? walkers : bike;
    const cv::Size frameSize = classId != 0 ? cv::Size(768, 576) : cv::Size(320, 240);
    MethodChoice methods;
    (manual ? methods.tracker : methods.detector) = method;
    methods.band = SizeBand{200, 5000};  // where every detector finds something in bike.avi
    methods.maskView = QString(QTest::currentDataTag()).contains("mask");
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    run(w, manual, clip, methods, true);

    const QStringList rows = media::fileLines(scratch.filePath("boxes.csv"));
    QVERIFY2(!rows.isEmpty(), "rows saved");
    // Each row has ten fields: frame, id, left, top, width, height, then "1", the class or -1, and
    // two -1s; the id is "1" for a tracker and "-1" for a detector.
    for (const QString &row : rows) {
        const QStringList field = row.split(',');
        QCOMPARE(field.size(), 10);
        const cv::Rect box(field[2].toInt(), field[3].toInt(), field[4].toInt(), field[5].toInt());
        QVERIFY2(field[0].toInt() >= (manual ? 3 : 1) && field[0].toInt() <= 240, qPrintable(row));
        QCOMPARE(field[1], manual ? "1" : "-1");
        // Intersecting with the frame rectangle leaves the box unchanged only if it lies wholly
        // inside; for example, a box at x 300 with width 40 in a 320-wide frame fails.
        QVERIFY2(box.area() > 0 && (cv::Rect(cv::Point(), frameSize) & box) == box, qPrintable(row));
        QCOMPARE(field.mid(6), QStringList({"1", classId != 0 ? QString::number(classId) : "-1", "-1", "-1"}));
    }
    // The last row's frame is on show, with its boxes.
    const QImage shown = program::shownPicture(w);
    // Tracker boxes are drawn blue and detector boxes green.
    QVERIFY(media::countPixels(shown, manual ? Qt::blue : Qt::green) > 0);
    // Every pixel in the mask view must be black, white or green; a grey or colour pixel from the
    // source frame makes the sums fall short of width times height.
    if (methods.maskView)  // black and white but for the boxes
        QCOMPARE(media::countPixels(shown, Qt::black) + media::countPixels(shown, Qt::white)
                     + media::countPixels(shown, Qt::green),
                 shown.width() * shown.height());
    QVERIFY(labelText(w, "methodStatus").contains(displayName(method)));
}

void MethodsTest::trackerRowsAreThoseOfAPlainKcfLoop()
{
    const std::vector<cv::Mat> frames = media::readAllFrames(street);
    // The expected rows come from a fresh KCF tracker on the same frames from the same first box,
    // and the whole file is compared, so the run is not stopped early.
    const QStringList expected
        = media::plainTrackerRows(frames, *cv::TrackerKCF::create(), media::readVideo3Truth().at(0));

    MethodChoice methods;
    methods.tracker = "kcf";
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    run(w, true, street, methods, false);
    QVERIFY(expected.size() > 30);
    QCOMPARE(media::fileLines(scratch.filePath("boxes.csv")), expected);
}

void MethodsTest::windowChoicesAreRememberedAndCommandLineOnesAreNot()
{
    {
        Kestrovix w;
        // These are the defaults once initTestCase has cleared "methods".
        QCOMPARE(labelText(w, "methodStatus"), QString::fromUtf8("MOG2, area 500–1000 · CSRT"));
        MethodChoice fromCommandLine;
        fromCommandLine.detector = "knn";
        // A command-line choice shows in the status label, yet the stored detector read after the
        // window closes is still mog2.
        w.useMethods(fromCommandLine);
        for (QAction *action : w.findChildren<QAction *>())
            if (action->data() == "medianflow")
                action->trigger();
        QCOMPARE(labelText(w, "methodStatus"), QString::fromUtf8("KNN, area 500–1000 · MedianFlow"));
        // Identities, and how they are followed, from the Recognition menu.
        QTimer::singleShot(300, [] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            dialog->findChild<QSpinBox *>("framesToConfirm")->setValue(5);
            dialog->accept();
        });
        for (QAction *action : w.findChildren<QAction *>())
            if (action->text() == "Follow &Identities" || action->text() == "Trac&ks…")
                action->trigger();
        QVERIFY(labelText(w, "methodStatus").contains("identities"));

        // The size band dialog refuses a band that admits nothing, and says why.
        SizeBandDialog dialog(SizeBand{}, &w);
        dialog.show();
        dialog.findChild<QSpinBox *>("lowerArea")->setValue(1000);
        QString refusal;
        QTimer::singleShot(300, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                refusal = box->text();
                box->accept();
            }
        });
        dialog.accept();
        QVERIFY2(refusal.contains("1000"), qPrintable(refusal));
        QVERIFY(dialog.isVisible());
    }
    // Read after the inner block has destroyed the window; the entries are then removed so later
    // tests start fresh.
    const MethodChoice stored = MethodChoice::stored();
    QCOMPARE(stored.detector, "mog2");
    QCOMPARE(stored.tracker, "medianflow");
    QVERIFY(stored.identities);
    QCOMPARE(stored.tracks.framesToConfirm, 5);
    QSettings().remove("methods");
    QSettings().remove("tracks");
}

void MethodsTest::unwritableFileIsNamedAndTheRunGoesOn_data()
{
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("truth");
    QTest::addColumn<QString>("why");
    // The folder named here is never created, so writing under it fails.
    const QString missing = scratch.filePath("no such folder") + "/out";
    QTest::newRow("boxes, missing folder") << missing + ".csv" << "" << "" << "No such file or directory";
    QTest::newRow("boxes, full disk") << "/dev/full" << "" << "" << "No space left on device";
    QTest::newRow("video, missing folder") << "" << missing + ".avi" << "" << "No such file or directory";
    QTest::newRow("video, unknown format") << "" << scratch.filePath("out.mkv") << "" << "must end in .avi";
    QFile truth(scratch.filePath("bad gt.txt"));
    QVERIFY(truth.open(QIODevice::WriteOnly));
    // The second line has "ten" where a number belongs, so it is the one reported.
    truth.write("1,1,10,10,20,40,1,1,1\n2,1,ten,10,20,40,1,1,1\n");
    QTest::newRow("ground truth, a bad line") << "" << "" << truth.fileName() << "line 2 is not a row";
}

void MethodsTest::unwritableFileIsNamedAndTheRunGoesOn()
{
    QFETCH(QString, boxes);
    QFETCH(QString, video);
    QFETCH(QString, truth);
    QFETCH(QString, why);
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString said = QString::fromUtf8(
        program::standardErrorOf([&] { run(w, false, bike, MethodChoice(), false, ResultFiles{boxes, video, truth}); }));
    // The path expected in the message is whichever of the three fields this row filled.
    const QString path = !boxes.isEmpty() ? boxes : !video.isEmpty() ? video : truth;
    QVERIFY2(said.contains(path) && said.contains(why), qPrintable(said));
    QVERIFY(labelText(w, "resultStatus").contains(path));
    // The run goes on through all of bike despite the bad file, ending with frame 240 shown in the
    // status.
    QVERIFY2(labelText(w, "sourceStatus").endsWith("frame 240"), qPrintable(labelText(w, "sourceStatus")));
}

KESTROVIX_TEST_MAIN(MethodsTest)
#include "tst_methods.moc"
