// The questions asked of a scene, as kestrovix-batch answers them: footage made with
// walkers whose paths, stops and speeds are known, so that the occupancy of each zone,
// the dwell times, the loiterers, the speeds and the heat have an exact truth.

#include "media.h"
#include "program.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <map>
#include <tuple>

// Where a walker stands (the bottom centre of its figure) at some frames; it walks
// straight from one to the next, and is away before the first and after the last.
struct Waypoint
{
    int frame;
    cv::Point2d at;
};
using Walk = std::vector<Waypoint>;
using Walks = std::vector<Walk>;
Q_DECLARE_METATYPE(Walks)

namespace {

const int fps = 10;
const int frameCount = 200;
const cv::Size figure(22, 50);

bool standsAt(const Walk &walk, int frame, cv::Point2d *at)
{
    for (size_t i = 0; i + 1 < walk.size(); ++i)
        if (frame >= walk[i].frame && frame <= walk[i + 1].frame) {
            const double along = double(frame - walk[i].frame) / (walk[i + 1].frame - walk[i].frame);
            *at = walk[i].at + (walk[i + 1].at - walk[i].at) * along;
            return true;
        }
    return false;
}

// A textured ground, and each walker a textured figure of its own, with camera noise.
bool writeWalks(const QString &path, const Walks &walks)
{
    cv::theRNG().state = 11;
    cv::Mat ground(288, 384, CV_8UC3), noise(ground.size(), CV_8UC3);
    cv::randu(ground, cv::Scalar::all(60), cv::Scalar::all(110));
    cv::GaussianBlur(ground, ground, cv::Size(5, 5), 0);
    std::vector<cv::Mat> looks;
    for (size_t i = 0; i < walks.size(); ++i) {
        cv::Mat look(figure, CV_8UC3);
        cv::randu(look, cv::Scalar(150 + 30 * int(i % 3), 40, 200 - 40 * int(i % 4)), cv::Scalar(255, 120, 255));
        looks.push_back(look);
    }
    cv::VideoWriter writer(path.toStdString(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           ground.size());
    for (int frame = 1; writer.isOpened() && frame <= frameCount; ++frame) {
        cv::Mat picture = ground.clone();
        for (size_t i = 0; i < walks.size(); ++i) {
            cv::Point2d at;
            if (standsAt(walks[i], frame, &at))
                looks[i].copyTo(picture(cv::Rect(cvRound(at.x) - figure.width / 2, cvRound(at.y) - figure.height,
                                                 figure.width, figure.height)));
        }
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(3));
        writer.write(picture + noise);
    }
    return writer.isOpened();
}

// The zone, the loitering limit and the speed lines of every row.
const std::vector<cv::Point> zone = {{120, 60}, {260, 60}, {260, 240}, {120, 240}};
const double loiterSeconds = 4;
const double speedLineX[2] = {100, 280};
const double metresBetween = 9;  // 20 pixels a metre

QJsonObject summaryOf(const QString &path)
{
    return QJsonDocument::fromJson(media::fileBytes(path)).object();
}

} // namespace

class AnalysesTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAgreeWithTheWalkersPaths_data();
    void answersAgreeWithTheWalkersPaths();
    void mistakesInTheAnalysesAreNamed();

private:
    QTemporaryDir scratch;
};

void AnalysesTest::answersAgreeWithTheWalkersPaths_data()
{
    QTest::addColumn<Walks>("walks");
    // Left to right at 4 pixels a frame (2 m/s); at 2.2 with a stop of 3 s in the zone, then at 5.25.
    const Walk fast = {{20, {22, 215}}, {107, {370, 215}}};
    const Walk stopping = {{30, {20, 215}}, {80, {130, 215}}, {110, {130, 215}}, {150, {340, 215}}};
    // In the zone for 11 s, walking slowly about, then leaves.
    const Walk lingering = {{10, {40, 120}}, {30, {160, 120}}, {70, {220, 130}}, {120, {150, 140}}, {150, {340, 140}}};
    QTest::newRow("one passes through") << Walks{fast};
    QTest::newRow("one stops on the way") << Walks{stopping};
    QTest::newRow("one loiters while two pass") << Walks{lingering, fast, stopping};
}

void AnalysesTest::answersAgreeWithTheWalkersPaths()
{
    QFETCH(Walks, walks);
    const QString out = scratch.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(out));
    QVERIFY(writeWalks(out + "/walks.avi", walks));
    QByteArray errors;
    const QString speedLines = QString("%1,0,%1,288:%2,0,%2,288:%3").arg(speedLineX[0]).arg(speedLineX[1]).arg(metresBetween);
    QCOMPARE(program::runBatch({"--quiet", "--min-area", "400", "--max-area", "3000", "--zone",
                                "120,60,260,60,260,240,120,240", "--loiter", QString::number(loiterSeconds),
                                "--heatmap", "--speed", speedLines, "--out", out, out + "/walks.avi"},
                               &errors),
             0);
    QCOMPARE(errors, QByteArray());

    // The truth, from the paths: who stands in the zone when, and when each crosses the lines.
    auto inZone = [&](const Walk &walk, int frame) {
        cv::Point2d at;
        return standsAt(walk, frame, &at) && cv::pointPolygonTest(zone, at, false) >= 0;
    };
    std::vector<std::pair<int, int>> changes;  // frame, count
    std::vector<std::pair<int, int>> stays;    // first frame in, first frame out
    std::vector<double> speeds;                // metres a second
    for (int frame = 1, previous = 0; frame <= frameCount; ++frame) {
        int inside = 0;
        for (const Walk &walk : walks)
            inside += inZone(walk, frame);
        if (inside != previous)
            changes.push_back({frame, inside});
        previous = inside;
    }
    for (const Walk &walk : walks) {
        for (int frame = 1; frame <= frameCount; ++frame)
            if (inZone(walk, frame) && !inZone(walk, frame - 1)) {
                int leave = frame;
                while (leave <= frameCount && inZone(walk, leave))
                    ++leave;
                stays.push_back({frame, std::min(leave, frameCount)});
            }
        double crossed[2] = {0, 0};  // seconds, where its path passes each line
        for (int frame = 1; frame < frameCount; ++frame) {
            cv::Point2d a, b;
            if (standsAt(walk, frame, &a) && standsAt(walk, frame + 1, &b))
                for (int line : {0, 1})
                    if (a.x < speedLineX[line] && b.x >= speedLineX[line])
                        crossed[line] = (frame - 1 + (speedLineX[line] - a.x) / (b.x - a.x)) / fps;
        }
        if (crossed[0] > 0 && crossed[1] > 0)
            speeds.push_back(metresBetween / (crossed[1] - crossed[0]));
    }
    std::sort(stays.begin(), stays.end());
    std::sort(speeds.begin(), speeds.end());

    // Occupancy: the same counts, each within a frame of when it changed, timed by the frame.
    const QStringList zoneRows = media::fileLines(out + "/walks.zones.csv");
    QCOMPARE(zoneRows.value(0), "frame,time,zone,class,count");
    QCOMPARE(zoneRows.size() - 1, int(changes.size()));
    for (size_t i = 0; i < changes.size(); ++i) {
        const QStringList field = zoneRows[int(i) + 1].split(',');
        QVERIFY2(std::abs(field[0].toInt() - changes[i].first) <= 1 && field[4].toInt() == changes[i].second,
                 qPrintable(zoneRows.join(" | ")));
        QCOMPARE(field[1], QString::number((field[0].toInt() - 1) / double(fps), 'f', 3));
    }
    // Dwell: enter and leave within a frame; the loiterers are those in longer than the limit.
    QStringList dwellRows = media::fileLines(out + "/walks.dwell.csv");
    QCOMPARE(dwellRows.takeFirst(), "zone,track,class,enter_frame,leave_frame,enter_time,leave_time,seconds");
    QCOMPARE(dwellRows.size(), int(stays.size()));
    std::sort(dwellRows.begin(), dwellRows.end(), [](const QString &a, const QString &b) {
        return a.split(',')[3].toInt() < b.split(',')[3].toInt();
    });
    std::vector<int> loiterers;  // their enter frames
    for (size_t i = 0; i < stays.size(); ++i) {
        const QStringList field = dwellRows[int(i)].split(',');
        QVERIFY2(std::abs(field[3].toInt() - stays[i].first) <= 1 && std::abs(field[4].toInt() - stays[i].second) <= 1,
                 qPrintable(dwellRows.join(" | ")));
        if ((stays[i].second - 1 - stays[i].first) / double(fps) > loiterSeconds)
            loiterers.push_back(field[3].toInt());
    }
    const QJsonObject summary = summaryOf(out + "/walks.summary.json");
    const QJsonArray marked = summary.value("zones").toArray().first().toObject().value("loiterers").toArray();
    QCOMPARE(marked.size(), int(loiterers.size()));
    for (size_t i = 0; i < loiterers.size(); ++i)
        QCOMPARE(marked[int(i)].toObject().value("enterFrame").toInt(), loiterers[i]);
    // Speeds within 3 %.
    QStringList speedRows = media::fileLines(out + "/walks.speeds.csv");
    QCOMPARE(speedRows.takeFirst(), "track,class,frame_a,frame_b,seconds,metres_per_second,km_per_hour");
    QCOMPARE(speedRows.size(), int(speeds.size()));
    std::vector<double> measured;
    for (const QString &row : speedRows)
        measured.push_back(row.split(',')[5].toDouble());
    std::sort(measured.begin(), measured.end());
    for (size_t i = 0; i < speeds.size(); ++i)
        QVERIFY2(std::abs(measured[i] / speeds[i] - 1) < 0.03,
                 qPrintable(QString("%1 m/s measured, %2 m/s walked").arg(measured[i]).arg(speeds[i])));
    // The heat is one unit for each box kept.
    const QJsonObject heat = summary.value("heatmap").toObject();
    const int objectFrames = media::fileLines(out + "/walks.boxes.csv").size();
    QCOMPARE(heat.value("objectFrames").toInt(), objectFrames);
    QVERIFY(std::abs(heat.value("heat").toDouble() - objectFrames) < 1e-3 * objectFrames);
    QCOMPARE(QImage(out + "/walks.heatmap.png").size(), QSize(384, 288));

    // Each analysis a column of the table of summaries.
    QCOMPARE(program::runBatch({"--summarize", out}), 0);
    const QStringList table = media::fileLines(out + "/summary.csv");
    QVERIFY2(table.value(0).endsWith(",events,zones,heatmap,speeds"), qPrintable(table.value(0)));
    QVERIFY2(table.value(1).contains(QString("Zone 1 %1 in, peak").arg(stays.size())), qPrintable(table.value(1)));
}

void AnalysesTest::mistakesInTheAnalysesAreNamed()
{
    const QString video = media::resources() + "/bike.avi";
    const std::tuple<QStringList, int, QByteArray> mistakes[] = {
        {{"--loiter", "5"}, 2, "--loiter: marks the objects that stay in a zone; give a --zone too"},
        {{"--zone", "0,0,10,10"}, 2, "--zone: a region needs at least 3 corners"},
        {{"--speed", "0,0,10,0:0,5,10,5"}, 2, "--speed: speed lines are X1,Y1,X2,Y2:X3,Y3,X4,Y4:METRES"},
        {{"--speed", "0,0,10,0:0,5,10,5:-2"}, 2, "metres above 0, not \"-2\""},
        {{"--zone", "0,0,900,0,900,100", "--out", scratch.filePath("misfit")}, 2, "lies outside the picture"},
    };
    for (const auto &[options, status, message] : mistakes) {
        QByteArray errors;
        QCOMPARE(program::runBatch(options + QStringList{video}, &errors), status);
        QVERIFY2(errors.contains(message), errors.constData());
    }
}

QTEST_GUILESS_MAIN(AnalysesTest)
#include "tst_analyses.moc"
