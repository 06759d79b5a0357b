// The program's MOG2 model against OpenCV's: the same mask, every pixel of every frame,
// in every width of vector lanes the machine has.

#include "media.h"
#include "mog2model.h"
#include "scenes.h"

#include <QTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>

class Mog2ModelTest : public QObject
{
    Q_OBJECT

private slots:
    void masksAreOpenCvsBitForBit_data();
    void masksAreOpenCvsBitForBit();
    void heldPixelsAreJudgedButNotLearnt();
    void largeMemoryComesZeroed_data();
    void largeMemoryComesZeroed();
};

namespace {

// People crossing a textured ground; from `lightFrom` on, the light is suddenly 60 %
// brighter. `grey` frames have one channel.
std::vector<cv::Mat> walkers(cv::Size size, int count, int lightFrom, bool grey)
{
    const cv::Size person(std::max(8, size.width / 20), std::max(16, size.height / 6));
    std::vector<cv::Mat> frames =
        scenes::makeScene(size, count,
                          {{person, {0, size.height / 3.}, {size.width / 40., 0}, 1},
                           {person, {size.width - 1., size.height / 2.}, {-size.width / 30., 0.5}, 3}},
                          7)
            .frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (lightFrom > 0 && int(i) >= lightFrom)
            frames[i].convertTo(frames[i], -1, 1.6, 10);
        if (grey)
            cv::cvtColor(frames[i], frames[i], cv::COLOR_BGR2GRAY);
    }
    return frames;
}

std::vector<cv::Mat> noise(cv::Size size, int count)
{
    cv::RNG random(11);
    std::vector<cv::Mat> frames(count, cv::Mat(size, CV_8UC3));
    for (cv::Mat &frame : frames) {
        frame = cv::Mat(size, CV_8UC3);
        random.fill(frame, cv::RNG::UNIFORM, 0, 256);
    }
    return frames;
}

} // namespace

void Mog2ModelTest::masksAreOpenCvsBitForBit_data()
{
    QTest::addColumn<QString>("footage");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("modes");
    QTest::addColumn<bool>("shadows");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<int>("startAgainAt");  // a frame learnt at rate 1, which starts the model again
    QTest::addColumn<double>("complexity");  // set high, a mode a pixel fits may be pruned all the same

    const QSize clipSize;
    QTest::newRow("bike.avi") << "bike.avi" << clipSize << 0 << 5 << false << true << -1 << 0.05;
    QTest::newRow("video3.mp4") << "video3.mp4" << clipSize << 0 << 5 << false << true << -1 << 0.05;
    QTest::newRow("noise, 323x241") << "noise" << QSize(323, 241) << 40 << 5 << false << true << -1 << 0.05;
    QTest::newRow("walkers, 320x240") << "walkers" << QSize(320, 240) << 60 << 5 << false << true << -1 << 0.05;
    QTest::newRow("walkers, 1280x720") << "walkers" << QSize(1280, 720) << 40 << 5 << false << true << -1 << 0.05;
    QTest::newRow("light, 1920x1080") << "light" << QSize(1920, 1080) << 30 << 5 << false << true << -1 << 0.05;
    QTest::newRow("light, 1283x717") << "light" << QSize(1283, 717) << 30 << 5 << false << true << -1 << 0.05;
    QTest::newRow("starts again, 320x240") << "walkers" << QSize(320, 240) << 40 << 5 << false << true << 25 << 0.05;
    QTest::newRow("three modes, 333x201") << "walkers" << QSize(333, 201) << 60 << 3 << false << true << -1 << 0.05;
    QTest::newRow("fitted modes pruned") << "walkers" << QSize(320, 240) << 40 << 5 << false << true << -1 << 20.0;
    // What the program's model leaves to OpenCV's.
    QTest::newRow("shadows") << "walkers" << QSize(320, 240) << 20 << 5 << true << true << -1 << 0.05;
    QTest::newRow("bike.avi, shadows") << "bike.avi" << clipSize << 0 << 5 << true << true << -1 << 0.05;
    // Real shadows of real people, darker than the threshold lets a shadow be and not.
    QTest::newRow("PETS 2009, shadows") << KESTROVIX_SHARED_DATA "/pets09-s2l1-dev/frames0001-0300.avi" << clipSize << 30
                                        << 5 << true << true << -1 << 0.05;
    QTest::newRow("grey frames") << "grey" << QSize(320, 240) << 20 << 5 << false << false << -1 << 0.05;
}

void Mog2ModelTest::masksAreOpenCvsBitForBit()
{
    QFETCH(QString, footage);
    QFETCH(QSize, size);
    QFETCH(int, frames);
    QFETCH(int, modes);
    QFETCH(bool, shadows);
    QFETCH(bool, ours);
    QFETCH(int, startAgainAt);
    QFETCH(double, complexity);

    const cv::Size frameSize(size.width(), size.height());
    std::vector<cv::Mat> video;
    if (footage == "noise")
        video = noise(frameSize, frames);
    else if (footage.startsWith('/'))
        for (cv::VideoCapture clip(footage.toStdString()); int(video.size()) < frames && clip.grab();)
            clip.retrieve(video.emplace_back());
    else if (footage.endsWith(".avi") || footage.endsWith(".mp4"))
        video = media::readAllFrames(media::resources() + "/" + footage);
    else
        video = walkers(frameSize, frames, footage == "light" ? frames / 2 : 0, footage == "grey");
    QVERIFY(video.size() >= 20);
#ifdef KESTROVIX_SANITIZE
    // The sanitizers find a stray access in the first frames as well as in the last: the
    // whole clips run in the plain build. A few frames of each size, past a start again.
    const size_t sanitizedFrames = std::max<size_t>({4, 12 * 320 * 240 / video.front().total(), size_t(startAgainAt + 3)});
    video.resize(std::min(video.size(), sanitizedFrames));
#endif

    for (const Mog2Model::Lanes lanes : {Mog2Model::Lanes::Widest, Mog2Model::Lanes::Avx2, Mog2Model::Lanes::Baseline}) {
        cv::Ptr<cv::BackgroundSubtractorMOG2> opencv = cv::createBackgroundSubtractorMOG2(500, 16, shadows);
        Mog2Model model(500, 16, shadows, lanes);
        opencv->setNMixtures(modes);
        model.setNMixtures(modes);
        opencv->setComplexityReductionThreshold(complexity);
        model.setComplexityReductionThreshold(complexity);
        const QByteArray where = QByteArray::number(model.laneCount()) + " lanes, frame ";
        cv::Mat expected, mask;
        double foreground = 0, pixels = 0, shadowPixels = 0;
        for (size_t i = 0; i < video.size(); ++i) {
            // The program's rate, but OpenCV's own in the first frames of the baseline's run,
            // and in every frame of the wider ones with shadows, as the motion detector learns.
            const bool automatic = lanes == Mog2Model::Lanes::Baseline ? i < 10 : shadows;
            const double rate = int(i) == startAgainAt ? 1 : automatic ? -1 : 0.03;
            opencv->apply(video[i], expected, rate);
            model.apply(video[i], mask, rate);
            QCOMPARE(model.lastFrameWasOurs(), ours);
            QVERIFY2(mask.size() == expected.size() && mask.type() == expected.type(), where + QByteArray::number(i));
            QVERIFY2(cv::countNonZero(mask != expected) == 0, where + QByteArray::number(i));
            foreground += cv::countNonZero(expected);
            shadowPixels += cv::countNonZero(expected == 127);
            pixels += double(expected.total());
        }
        // Some foreground and some background, and shadows where they are looked for:
        // masks all of one kind would prove little.
        QVERIFY2(foreground > 0 && foreground < pixels, qPrintable(QString("%1 of %2").arg(foreground).arg(pixels)));
        QVERIFY2((shadowPixels > 0) == shadows, qPrintable(QString("%1 shadow pixels").arg(shadowPixels)));
        cv::Mat expectedBackground, background;
        opencv->getBackgroundImage(expectedBackground);
        model.getBackgroundImage(background);
        QVERIFY2(cv::norm(expectedBackground, background, cv::NORM_INF) == 0, where + "background");
    }
}

void Mog2ModelTest::heldPixelsAreJudgedButNotLearnt()
{
    // Walkers, and from frame 10 on a patch that stands still: OpenCV's model learns it
    // into the background within a few frames; held from frame 12 on, ours never does,
    // and elsewhere its masks stay OpenCV's.
    const cv::Size size(320, 240);
    std::vector<cv::Mat> video = walkers(size, 60, 0, false);
    const cv::Rect patch(200, 20, 40, 60);
    cv::Mat look(patch.size(), CV_8UC3);
    cv::randu(look, cv::Scalar::all(150), cv::Scalar::all(255));
    for (size_t i = 10; i < video.size(); ++i)
        look.copyTo(video[i](patch));
    for (const Mog2Model::Lanes lanes : {Mog2Model::Lanes::Widest, Mog2Model::Lanes::Baseline}) {
        cv::Ptr<cv::BackgroundSubtractorMOG2> opencv = cv::createBackgroundSubtractorMOG2(500, 16, false);
        Mog2Model model(500, 16, false, lanes);
        cv::Mat expected, mask;
        cv::Mat outside(size, CV_8UC1, cv::Scalar(255));
        outside(patch).setTo(0);
        for (size_t i = 0; i < video.size(); ++i) {
            if (i >= 12)
                model.holdNextFrame({patch});
            opencv->apply(video[i], expected, 0.03);
            model.apply(video[i], mask, 0.03);
            QVERIFY2(cv::countNonZero((mask != expected) & outside) == 0, qPrintable(QString::number(i)));
        }
        QVERIFY(cv::countNonZero(expected(patch)) < patch.area() / 10);
        QVERIFY(cv::countNonZero(mask(patch)) > patch.area() * 9 / 10);
    }
}

void Mog2ModelTest::largeMemoryComesZeroed_data()
{
    QTest::addColumn<qsizetype>("bytes");
    const qsizetype hugePage = qsizetype(2) << 20;
    for (const qsizetype bytes : {qsizetype(1), qsizetype(4096), hugePage - 1, hugePage, hugePage + 123, 33 * hugePage})
        QTest::newRow(qPrintable(QString::number(bytes))) << bytes;
}

// The model writes nothing into its memory before it uses it: the memory must come zeroed,
// also where the same size was just given back full of other values.
void Mog2ModelTest::largeMemoryComesZeroed()
{
    QFETCH(qsizetype, bytes);
    for (int turn = 0; turn < 2; ++turn) {
        auto *memory = static_cast<unsigned char *>(allocateLargeMemory(std::size_t(bytes)));
        const bool zeroed = std::all_of(memory, memory + bytes, [](unsigned char byte) { return byte == 0; });
        std::fill(memory, memory + bytes, static_cast<unsigned char>(0xA5));
        freeLargeMemory(memory, std::size_t(bytes));
        QVERIFY2(zeroed, turn == 0 ? "new" : "after a free");
    }
}

QTEST_GUILESS_MAIN(Mog2ModelTest)
#include "tst_mog2model.moc"
