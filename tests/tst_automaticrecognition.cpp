// Automatic recognition: the size band, the boxes on bike.avi against its ground
// truth, and the run in the real window, stopped by the video's end, a key or a
// missing file.

#include "annotations.h"
#include "automaticrecognition.h"
#include "desktop.h"
#include "foregroundchain.h"
#include "kestrovix.h"
#include "media.h"
#include "program.h"
#include "resourcedirectory.h"
#include "sleepingthreadpool.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A binary mask holding one filled polygon.
cv::Mat maskWith(const std::vector<cv::Point> &polygon)
{
    // The mask is 320 by 240, large enough for both the U and the L shapes drawn below.
    cv::Mat mask(240, 320, CV_8UC1, cv::Scalar(0));
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_8);
    return mask;
}

std::vector<cv::Point> rectangleOfPixels(int x, int y, int width, int height)
{
    // The corners are the centres of the outermost pixels. fillPoly therefore covers exactly width
    // by height pixels, while the polygon's own area is (width-1) by (height-1): for 21 by 26 that
    // is 20 by 25, or 500.
    return {{x, y}, {x + width - 1, y}, {x + width - 1, y + height - 1}, {x, y + height - 1}};
}

double hullAreaOf(const cv::Mat &mask)
{
    std::vector<std::vector<cv::Point>> contours;
    // Only the first external contour is used, so the mask must hold a single blob; at(0) throws
    // when none is found.
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> hull;
    cv::convexHull(contours.at(0), hull);
    return cv::contourArea(hull);
}

// Every pixel where `result` differs from `frame` is green and lies on the border of one of `boxes`.
bool onlyGreenBoxesAdded(const cv::Mat &frame, const cv::Mat &result, const std::vector<cv::Rect> &boxes)
{
    cv::Mat borders(frame.size(), CV_8UC1, cv::Scalar(0));
    for (const cv::Rect &box : boxes)
        cv::rectangle(borders, box, cv::Scalar(255), 1, cv::LINE_8);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b before = frame.at<cv::Vec3b>(y, x), after = result.at<cv::Vec3b>(y, x);
            if (borders.at<uchar>(y, x))
                if (after != cv::Vec3b(0, 255, 0))
                    return false;
            if (!borders.at<uchar>(y, x) && after != before)
                return false;
        }
    return true;
}

// What the picture area shows after each frame of a complete run on bike.avi, by the
// plain OpenCV calls: OpenCV's MOG2 and a green box, one pixel wide, around each object.
std::vector<QImage> expectedPictures(const QSize &labelSize)
{
    std::vector<QImage> pictures;
    const std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/bike.avi");
    // History 500, variance threshold 16, shadow detection off; the expected pictures come from
    // these plain OpenCV settings, not from the code under test.
    const cv::Ptr<cv::BackgroundSubtractorMOG2> model = cv::createBackgroundSubtractorMOG2(500, 16, false);
    // The bounds 500 and 1000 are the same ones that hullAreaBandIsExclusive probes.
    const std::vector<std::vector<cv::Rect>> boxes = media::plainDetections(frames, *model, 500, 1000);
    for (size_t i = 0; i < frames.size(); ++i) {
        cv::Mat result = frames[i].clone();
        for (const cv::Rect &box : boxes[i])
            cv::rectangle(result, box, cv::Scalar(0, 255, 0), 1);
        // The frames are scaled as the label shows them, so a shown picture can be matched exactly
        // with ==.
        pictures.push_back(media::scaledForDisplay(result, labelSize, Qt::FastTransformation));
    }
    return pictures;
}

int indexOfPicture(const std::vector<QImage> &pictures, const QImage &shown)
{
    // Returns the first match, so identical frames resolve to the earlier index; -1 when nothing
    // matches.
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i] == shown)
            return static_cast<int>(i);
    return -1;
}

} // namespace

class AutomaticRecognitionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hullAreaBandIsExclusive_data();
    void hullAreaBandIsExclusive();
    void concaveBlobIsJudgedByItsHullAndBoxedByItsContour();
    void boxesOnBikeFollowTheGroundTruth();
    void sleepingThreadsRunEveryStripeOnceWithTheSameResults();
    void runShowsEveryFrameWithBoxesAndHidesTheProgressBar();
    void keyTypedIntoTheWindowStopsAfterTheShownFrame();
    void missingOrUnreadableVideoReturnsAtOnce_data();
    void missingOrUnreadableVideoReturnsAtOnce();
    void relativeMediaDirectoryLiesBesideTheProgram();
};

void AutomaticRecognitionTest::init()
{
    // Each test begins from the real resource directory, because two tests below point it at other
    // folders.
    setResourceDirectory(media::resources().toStdString());
}

void AutomaticRecognitionTest::hullAreaBandIsExclusive_data()
{
    // A filled rectangle of w x h pixels has a hull of (w - 1) x (h - 1): through the pixel centres.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("hullArea");
    QTest::addColumn<bool>("boxed");
    // The hull area is (width-1) by (height-1): 1x499=499, 20x25=500, 3x167=501, 25x30=750,
    // 27x37=999, 25x40=1000, 7x143=1001. Only the rows strictly between 500 and 1000 expect a box.
    QTest::newRow("499") << 2 << 500 << 499.0 << false;
    QTest::newRow("500") << 21 << 26 << 500.0 << false;
    QTest::newRow("501") << 4 << 168 << 501.0 << true;
    QTest::newRow("middle") << 26 << 31 << 750.0 << true;
    QTest::newRow("999") << 28 << 38 << 999.0 << true;
    QTest::newRow("1000") << 26 << 41 << 1000.0 << false;
    QTest::newRow("1001") << 8 << 144 << 1001.0 << false;
}

void AutomaticRecognitionTest::hullAreaBandIsExclusive()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, hullArea);
    QFETCH(bool, boxed);
    // Rows taller than 200 start at the top, so the 500-pixel column fits the 600-row mask; the
    // others start at row 40.
    const int top = height > 200 ? 0 : 40;
    cv::Mat mask(600, 320, CV_8UC1, cv::Scalar(0));
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{rectangleOfPixels(50, top, width, height)},
                 cv::Scalar(255));
    QCOMPARE(hullAreaOf(mask), hullArea);

    // A kept blob's box is its full pixel rectangle, not its hull.
    const std::vector<cv::Rect> boxes = findMiddlingContours(mask);
    QCOMPARE(boxes.size(), size_t(boxed ? 1 : 0));
    if (boxed)
        QCOMPARE(boxes[0], cv::Rect(50, top, width, height));
}

void AutomaticRecognitionTest::concaveBlobIsJudgedByItsHullAndBoxedByItsContour()
{
    // A thin "U": little area of its own, but its hull spans the whole 30 x 30 square.
    const std::vector<cv::Point> u = {{100, 50}, {104, 50}, {104, 75}, {125, 75}, {125, 50}, {129, 50},
                                      {129, 79}, {100, 79}};
    cv::Mat mask = maskWith(u);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // The U's own contour area is under 500 while its hull lies in the band, so a box here shows
    // the band is judged on the hull.
    QVERIFY(cv::contourArea(contours.at(0)) < 500);
    QVERIFY(hullAreaOf(mask) > 500 && hullAreaOf(mask) < 1000);

    cv::Mat background(mask.size(), CV_8UC3, cv::Scalar(90, 90, 90));
    cv::Mat result = background.clone();
    const std::vector<cv::Rect> boxes = findMiddlingContours(mask);
    drawBoxes(result, boxes);
    QCOMPARE(boxes.size(), size_t(1));
    // The box follows the contour's bounding rectangle, and nothing but its green border is drawn.
    QCOMPARE(boxes[0], cv::boundingRect(contours[0]));
    QVERIFY(onlyGreenBoxesAdded(background, result, boxes));

    // A thin "L" whose own area lies in the band but whose hull does not.
    const std::vector<cv::Point> l = {{10, 10}, {13, 10}, {13, 120}, {120, 120}, {120, 123}, {10, 123}};
    mask = maskWith(l);
    contours.clear();
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // The L's own area lies in the band, but its hull spans a triangle of roughly 110 by 113
    // pixels, far over 1000, so it must give no box.
    QVERIFY(cv::contourArea(contours.at(0)) > 500 && cv::contourArea(contours[0]) < 1000);
    QVERIFY(findMiddlingContours(mask).empty());
}

void AutomaticRecognitionTest::boxesOnBikeFollowTheGroundTruth()
{
    const std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/bike.avi");
    const std::vector<media::BikeObject> truth = media::readBikeTruth();
    QVERIFY(frames.size() >= 200);

    // One model serves all frames in order, because MOG2 learns the background frame by frame. The
    // foreground mask is reused as an output buffer.
    cv::Ptr<cv::BackgroundSubtractorMOG2> model = createMovingObjectModel();
    cv::Mat foreground;
    std::vector<std::vector<cv::Rect>> boxesPerFrame;
    for (const cv::Mat &frame : frames) {
        cv::Mat result = frame.clone();
        boxesPerFrame.push_back(findMovingObjects(frame, *model, foreground));
        drawBoxes(result, boxesPerFrame.back());
        QVERIFY(onlyGreenBoxesAdded(frame, result, boxesPerFrame.back()));
    }

    int mustBox = 0, boxed = 0, mustNotBox = 0, wronglyBoxed = 0;
    for (const media::BikeObject &object : truth) {
        bool hasBox = false;
        // at() throws if the truth names a frame beyond those read from the video.
        for (const cv::Rect &box : boxesPerFrame.at(object.frame))
            hasBox = hasBox || media::intersectionOverUnion(box, object.box) > 0.3;
        // Expected 1 needs a box with IoU over 0.3; expected 0 must not be touched by any box,
        // where a single shared pixel counts as touching. Other values are not judged.
        if (object.expected == 1) {
            ++mustBox;
            boxed += hasBox;
        } else if (object.expected == 0) {
            ++mustNotBox;
            for (const cv::Rect &box : boxesPerFrame.at(object.frame))
                wronglyBoxed += (box & object.box).area() > 0;
        }
    }
    // Requires enough objects of both kinds for the ratios to mean something.
    QVERIFY(mustBox > 100 && mustNotBox > 100);
    // Integer arithmetic: with mustBox at 150, 150*95/100 = 142 boxes are needed.
    QVERIFY2(boxed >= mustBox * 95 / 100, qPrintable(QString("%1 of %2 boxed").arg(boxed).arg(mustBox)));
    QVERIFY2(wronglyBoxed == 0, qPrintable(QString("%1 wrong boxes").arg(wronglyBoxed)));
}

void AutomaticRecognitionTest::sleepingThreadsRunEveryStripeOnceWithTheSameResults()
{
    std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/bike.avi");
    QVERIFY(frames.size() >= 60);
    // Sixty frames keep both full passes short.
    frames.resize(60);
    auto markAll = [&] {
        std::vector<cv::Mat> results;
        cv::Ptr<cv::BackgroundSubtractorMOG2> model = createMovingObjectModel();
        cv::Mat foreground;
        for (const cv::Mat &frame : frames) {
            results.push_back(frame.clone());
            drawBoxes(results.back(), findMovingObjects(frame, *model, foreground));
            results.push_back(foreground.clone());
        }
        return results;
    };
    // The reference pass runs under OpenCV's own backend. Results alternate between a marked frame
    // and a foreground mask, so both are compared.
    const std::vector<cv::Mat> byOpenCv = markAll();

    // From here on, cv::parallel_for_ in this process runs on the sleeping threads.
    runParallelLoopsOnSleepingThreads();
    const std::vector<cv::Mat> bySleepingThreads = markAll();
    for (size_t i = 0; i < byOpenCv.size(); ++i)
        QVERIFY2(cv::norm(byOpenCv[i], bySleepingThreads[i], cv::NORM_INF) == 0, qPrintable(QString::number(i)));

    // One atomic counter per index records how often its stripe body ran; 4096 indices are asked
    // for in 64 stripes.
    std::vector<std::atomic<int>> runs(4096);
    std::set<std::thread::id> threads;
    std::mutex threadsMutex;
    cv::parallel_for_(cv::Range(0, int(runs.size())), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i)
            ++runs[i];
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // time for every thread to join in
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.insert(std::this_thread::get_id());
    }, 64);
    QVERIFY(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int> &n) { return n == 1; }));
    // More than one thread is expected only on a machine with more than one hardware thread.
    QCOMPARE(threads.size() > 1, std::thread::hardware_concurrency() > 1);

    // A failing stripe fails the loop in its caller, and the threads serve the next one.
    QVERIFY_THROWS_EXCEPTION(cv::Exception, cv::parallel_for_(cv::Range(0, 64), [](const cv::Range &range) {
        // Only the stripe containing index 40 throws.
        if (range.start <= 40 && 40 < range.end)
            CV_Error(cv::Error::StsError, "stripe 40");
    }, 64));
    // After the failed loop a full pass still gives the reference result, which shows the threads
    // still serve.
    QCOMPARE(cv::norm(markAll().back(), byOpenCv.back(), cv::NORM_INF), 0.0);

    // Interrupted, a long loop (about a second) skips what it has not begun; a short one runs whole.
    abandonLongParallelLoopsWhen([] { return true; });
    // With abandonment always requested, some stripes but not all must run, so the count lies
    // strictly between 0 and 200.
    std::atomic<int> slowStripes{0};
    cv::parallel_for_(cv::Range(0, 200), [&](const cv::Range &range) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * range.size()));
        slowStripes += range.size();
    }, 200);
    QVERIFY2(slowStripes > 0 && slowStripes < 200, qPrintable(QString::number(slowStripes)));
    QCOMPARE(cv::norm(markAll().back(), byOpenCv.back(), cv::NORM_INF), 0.0);
    // Clears the abandon condition so that it does not reach later loops.
    abandonLongParallelLoopsWhen(nullptr);
    cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>());
}

void AutomaticRecognitionTest::runShowsEveryFrameWithBoxesAndHidesTheProgressBar()
{
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The bar is shown first so the test can see the run hide it.
    auto *progressBar = w.findChild<QProgressBar *>("progressBar_2");
    progressBar->setVisible(true);
    // The expected pictures are built for the label's real size, so their scaling matches what it
    // shows.
    const std::vector<QImage> pictures = expectedPictures(w.findChild<QLabel *>("label")->size());

    // A real click on "自动识别"; the run happens inside its slot.
    QVERIFY(desktop::click(desktop::centreOf(w.findChild<QPushButton *>("pushButton_2"))));
    QTRY_VERIFY_WITH_TIMEOUT(!progressBar->isVisible(), 5000);
    // Waits up to 30 s for the last expected frame to appear, which proves the run reached the
    // video's end.
    QTRY_COMPARE_WITH_TIMEOUT(indexOfPicture(pictures, program::shownPicture(w)), int(pictures.size()) - 1, 30000);
}

void AutomaticRecognitionTest::keyTypedIntoTheWindowStopsAfterTheShownFrame()
{
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const std::vector<QImage> pictures = expectedPictures(w.findChild<QLabel *>("label")->size());
    const QPoint inside = desktop::centreOf(&w);

    // After 0.7 s, xdotool moves the pointer into the window and types x, while onOpencvpic below
    // is still running its loop.
    desktop::runLater(700, QString("xdotool mousemove %1 %2 key x").arg(inside.x()).arg(inside.y()));
    QElapsedTimer clock;
    clock.start();
    // Blocks until the run stops.
    w.onOpencvpic();
    const qint64 elapsed = clock.elapsed();

    // The shown picture must be a frame of the run, but not the last one.
    const int shown = indexOfPicture(pictures, program::shownPicture(w));
    QVERIFY2(shown >= 0, "the picture area shows a frame of the run");
    QVERIFY2(shown < int(pictures.size()) - 1, qPrintable(QString("stopped at frame %1").arg(shown)));
    // The key came at 0.7 s; a run of every frame takes at least 10 ms a frame.
    QVERIFY2(elapsed < qint64(pictures.size()) * 10, qPrintable(QString("%1 ms").arg(elapsed)));
}

void AutomaticRecognitionTest::missingOrUnreadableVideoReturnsAtOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    // A file that exists but holds no video.
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
}

void AutomaticRecognitionTest::missingOrUnreadableVideoReturnsAtOnce()
{
    QFETCH(QByteArray, content);
    QTemporaryDir directory;
    // Empty content means no file is written, so bike.avi is missing.
    if (!content.isEmpty()) {
        QFile file(directory.filePath("bike.avi"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Resource lookup now points at the temporary folder; init restores it before the next test.
    setResourceDirectory(directory.path().toStdString());

    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A known picture is shown first, so the test can check the failed run leaves it unchanged.
    w.presentFrame(cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 200)));
    const QImage before = program::shownPicture(w);
    auto *progressBar = w.findChild<QProgressBar *>("progressBar_2");
    progressBar->setVisible(true);

    QElapsedTimer clock;
    clock.start();
    w.onOpencvpic();
    // The run must return within 2 s, hide the bar, and keep the earlier picture.
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!progressBar->isVisible());
    QCOMPARE(program::shownPicture(w), before);
}

void AutomaticRecognitionTest::relativeMediaDirectoryLiesBesideTheProgram()
{
    // As installed on Windows: the media in a folder beside the executable, named
    // relatively, and the program started from some other folder.
    QTemporaryDir beside(QCoreApplication::applicationDirPath() + "/media-XXXXXX");
    QVERIFY(QFile::copy(media::resources() + "/bike.avi", beside.filePath("bike.avi")));
    // Only the folder's name is passed, so it must be resolved relative to the executable.
    setResourceDirectory(QFileInfo(beside.path()).fileName().toStdString());
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    // Changing the working directory makes the relative name unresolvable from there.
    QVERIFY(QDir::setCurrent(elsewhere.path()));

    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.onOpencvpic();
    // The working directory is restored before the check, because a failing QVERIFY2 returns at
    // once and would leave it changed.
    QDir::setCurrent(started);
    QVERIFY2(!program::shownPicture(w).isNull(), "bike.avi was found and played");
}

QTEST_MAIN(AutomaticRecognitionTest)
#include "tst_automaticrecognition.moc"
