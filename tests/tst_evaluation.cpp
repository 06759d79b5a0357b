// kestrovix-batch --evaluate on small hand-made sequences, whose figures were worked out
// by hand as the MOT Challenge devkit and TrackEval define them, and on a run over real
// footage; and folders of numbered pictures played as videos are.

#include "media.h"
#include "program.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <map>

namespace {

struct Case
{
    const char *name;
    QStringList truth, results;
    std::map<QString, double> expected;  // TrackEval's column → its value
};

// A person at x, 20×40, in frames first to last (MOT 2015 rows).
QStringList walk(int id, int x, int first, int last, const QString &tail = ",1,-1,-1,-1")
{
    QStringList rows;
    for (int frame = first; frame <= last; ++frame)
        rows << QString("%1,%2,%3,10,20,40").arg(frame).arg(id).arg(x) + tail;
    return rows;
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write((lines.join('\n') + '\n').toUtf8()) > 0;
}

// The rows of evaluation.csv by their sequence, each a column → value map.
std::map<QString, std::map<QString, double>> readEvaluation(const QString &path)
{
    std::map<QString, std::map<QString, double>> table;
    const QStringList lines = media::fileLines(path);
    if (lines.isEmpty())
        return table;
    const QStringList header = lines[0].split(',');
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split(',');
        for (int i = 1; i < fields.size() && i < header.size(); ++i)
            table[fields[0]][header[i]] = fields[i].toDouble();
    }
    return table;
}

// Where the PETS 2009 footage lies, or empty with the reason it is not run: long runs on
// it are made once, in the plain build.
QString petsFootage(QByteArray *whyNot)
{
    const QString data = QStringLiteral(KESTROVIX_SHARED_DATA "/pets09-s2l1-dev");
#ifdef KESTROVIX_SANITIZE
    *whyNot = "the footage is run in the plain build";
    return QString();
#endif
    *whyNot = "the PETS 2009 footage is not beside the project";
    return QFileInfo::exists(data + "/gt.txt") ? data : QString();
}

// The score in a summary of kestrovix-batch, and where its MOTA, IDF1 or HOTA differs from
// a row of evaluation.csv: empty where they agree.
QJsonObject scoreInSummary(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object().value("score").toObject()
                                          : QJsonObject();
}

QString differences(const QJsonObject &score, const std::map<QString, double> &row)
{
    QStringList differ;
    for (const auto &[key, column] : {std::pair<const char *, const char *>{"mota", "MOTA"}, {"idf1", "IDF1"}, {"hota", "HOTA"}})
        if (!score.contains(key) || !row.count(column) || std::abs(score.value(key).toDouble() - row.at(column)) >= 1e-6)
            differ << QString("%1 %2 against %3").arg(key).arg(score.value(key).toDouble()).arg(row.count(column) ? row.at(column) : -1);
    return differ.join(", ");
}

} // namespace

class EvaluationTest : public QObject
{
    Q_OBJECT

private slots:
    void handMadeSequencesScoreAsTheReferences();
    void badSequencesAreNamedAndTheOthersScored();
    void aRunOnRealFootageScoresAsItsRowsEvaluate();
    void pictureFoldersGiveTheRowsOfTheSameFramesInAVideo();
    void detectorsFindThePeopleInRealFootage_data();
    void detectorsFindThePeopleInRealFootage();
    void motionMasksLeaveShadowsOut();

private:
    QTemporaryDir scratch;
};

void EvaluationTest::handMadeSequencesScoreAsTheReferences()
{
    const QStringList one = walk(1, 10, 1, 4);
    const QString mot17 = ",1,1,1";  // conf, class pedestrian, visibility
    const std::vector<Case> cases = {
        // Matched throughout, by id 1 and then id 2: the map gets half of it, HOTA's
        // association each id's half too.
        {"switch", one, walk(1, 10, 1, 2) + walk(2, 10, 3, 4),
         {{"MOTA", 0.75}, {"IDSW", 1}, {"IDF1", 0.5}, {"Frag", 0}, {"HOTA", 0.707107}, {"DetA", 1}, {"AssA", 0.5},
          {"IDs", 2}}},
        // Lost in frame 3, where a box stands elsewhere, and found again: tracked 3 of 4
        // frames. (TrackEval passes over a frame without any box: it would break no track.)
        {"miss and fragment", one, walk(1, 10, 1, 2) + walk(7, 300, 3, 3) + walk(1, 10, 4, 4),
         {{"MOTA", 0.5}, {"CLR_FN", 1}, {"CLR_FP", 1}, {"Frag", 1}, {"PT", 1}, {"IDF1", 0.75}, {"HOTA", 0.670820},
          {"DetA", 0.6}, {"AssA", 0.75}}},
        {"false positive", one, one + QStringList{"2,7,200,100,20,40,1,-1,-1,-1"},
         {{"MOTA", 0.75}, {"CLR_FP", 1}, {"CLR_Pr", 0.8}, {"IDF1", 0.888889}, {"HOTA", 0.894427}, {"DetA", 0.8}}},
        // Tracked 4 of 5 frames (partly), 1 of 5 (partly), 9 of 10 (mostly), 1 of 6 (lost).
        {"tracked partly lost", walk(1, 10, 1, 5) + walk(2, 100, 1, 5) + walk(3, 200, 1, 10) + walk(4, 300, 1, 6),
         walk(11, 10, 1, 4) + walk(12, 100, 1, 1) + walk(13, 200, 1, 9) + walk(14, 300, 1, 1),
         {{"MT", 1}, {"PT", 2}, {"ML", 1}, {"GT_IDs", 4}, {"CLR_FN", 11}}},
        // A row marked with confidence 0: the box on it counts neither way.
        {"ignored row", one + QStringList{"2,9,200,100,20,40,0,-1,-1,-1"},
         one + QStringList{"2,7,201,100,20,40,1,-1,-1,-1"},
         {{"MOTA", 1}, {"CLR_FP", 0}, {"IDs", 1}, {"GT_IDs", 1}, {"HOTA", 1}}},
        // MOT17's classes: a static person takes its box out; a box on a car is a false positive.
        {"distractor", walk(1, 10, 1, 4, mot17) + QStringList{"2,5,200,100,20,40,0,7,1", "3,6,300,100,40,40,0,3,1"},
         one + QStringList{"2,7,201,100,20,40,1,-1,-1,-1", "3,8,300,100,40,40,1,-1,-1,-1"},
         {{"MOTA", 0.75}, {"CLR_FP", 1}, {"IDs", 2}, {"GT_IDs", 1}, {"HOTA", 0.894427}}},
        // Box 2 overlaps the person in all four frames, box 1 fits better in the first
        // two: the frames' matching pairs box 2 only twice, but the map counts all four.
        {"two boxes on one", one, walk(1, 10, 1, 2) + walk(2, 12, 1, 4),
         {{"MOTA", 0.25}, {"IDSW", 1}, {"IDF1", 0.8}, {"IDP", 0.666667}, {"IDR", 1}}},
        // Overlaps 1, 0.62 and 0.33: matched at 19, 12 and 6 of HOTA's thresholds.
        {"hota", {"1,1,0,0,100,10,1", "2,1,0,0,100,10,1", "3,1,0,0,100,10,1"},
         {"1,1,0,0,100,10,1", "2,1,0,0,62,10,1", "3,1,0,0,33,10,1"},
         {{"HOTA", 0.547368}, {"DetA", 0.547368}, {"AssA", 0.547368}, {"LocA", 0.829474}, {"MOTA", 0.333333},
          {"MOTP", 0.81}, {"IDF1", 0.666667}}},
    };
    const QString truth = scratch.filePath("hand/gt"), results = scratch.filePath("hand/results");
    for (const Case &c : cases) {
        QVERIFY(writeLines(truth + "/" + c.name + "/gt/gt.txt", c.truth));
        QVERIFY(writeLines(results + "/" + c.name + ".txt", c.results));
    }
    const QString out = scratch.filePath("hand/out");
    QByteArray errors;
    QCOMPARE(program::runBatch({"--evaluate", truth, results, "--out", out}, &errors), 0);
    QCOMPARE(errors, QByteArray());

    auto table = readEvaluation(out + "/evaluation.csv");
    // Every sequence's sums: true positives 40, misses 13, false positives 6, switches 2.
    const std::vector<Case> combined = {{"COMBINED", {}, {}, {{"CLR_FN", 13}, {"CLR_FP", 6}, {"IDSW", 2}, {"MOTA", 0.603774}}}};
    for (const std::vector<Case> *group : {&cases, &combined})
        for (const Case &c : *group)
            for (const auto &[column, value] : c.expected) {
                QVERIFY2(table.count(c.name) && table[c.name].count(column), qPrintable(QString(c.name) + " " + column));
                QVERIFY2(std::abs(table[c.name][column] - value) < 1e-6,
                         qPrintable(QString("%1 %2: %3, not %4").arg(c.name, column).arg(table[c.name][column]).arg(value)));
            }
}

void EvaluationTest::badSequencesAreNamedAndTheOthersScored()
{
    const QString truth = scratch.filePath("bad/gt"), results = scratch.filePath("bad/results");
    const QStringList one = walk(1, 10, 1, 4);
    QVERIFY(writeLines(truth + "/good/gt/gt.txt", one) && writeLines(results + "/good.txt", one));
    QVERIFY(writeLines(truth + "/torn/gt/gt.txt", one) && writeLines(results + "/torn.txt", {one[0], "2,1,10"}));
    QVERIFY(writeLines(truth + "/long/gt/gt.txt", one) && writeLines(results + "/long.txt", one + walk(1, 10, 5, 5)));
    QVERIFY(writeLines(truth + "/long/seqinfo.ini", {"[Sequence]", "seqLength=4"}));
    QVERIFY(writeLines(truth + "/lonely/gt/gt.txt", one) && writeLines(results + "/stray.txt", one));
    QByteArray errors;
    QCOMPARE(program::runBatch({"--evaluate", truth, results, "--out", scratch.filePath("bad/out")}, &errors), 1);
    for (const char *said : {"torn.txt: line 2 is not a row", "long.txt: line 5 is of frame 5, but the sequence ends at frame 4",
                             "lonely: there are no results", "stray.txt: there is no ground truth"})
        QVERIFY2(errors.contains(said), errors.constData());
    const auto table = readEvaluation(scratch.filePath("bad/out/evaluation.csv"));
    QCOMPARE(int(table.size()), 2);
    QCOMPARE(table.at("good").at("HOTA"), 1.0);
    QCOMPARE(program::runBatch({"--evaluate", truth}), 2);
}

void EvaluationTest::aRunOnRealFootageScoresAsItsRowsEvaluate()
{
    QByteArray whyNot;
    const QString data = petsFootage(&whyNot);
    if (data.isEmpty())
        QSKIP(whyNot.constData());
    const QString out = scratch.filePath("pets");
    QVERIFY(QDir().mkpath(out));
    QByteArray errors;
    QVERIFY2(program::runBatch({"--quiet", "--identities", "--min-area", "500", "--max-area", "20000", "--score",
                                data + "/gt.txt", "--out", out, data + "/frames0001-0300.avi"},
                               &errors, 180000) == 0,
             errors.constData());
    QCOMPARE(program::runBatch({"--evaluate", data + "/gt.txt", out + "/frames0001-0300.boxes.csv", "--out", out}), 0);
    const auto table = readEvaluation(out + "/evaluation.csv");
    QVERIFY(table.count("frames0001-0300.boxes"));
    const std::map<QString, double> &row = table.at("frames0001-0300.boxes");
    const QString differ = differences(scoreInSummary(out + "/frames0001-0300.summary.json"), row);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // A run that finds anything at all on this footage is somewhere between the bounds.
    QVERIFY(row.at("HOTA") > 0.05 && row.at("HOTA") < 1 && row.at("GT_IDs") == 10);

    // A run on frames 101–160 is scored on those frames alone: as its rows evaluate against
    // the ground truth cut to them.
    const QString part = scratch.filePath("pets part");
    QStringList cut;
    for (const QString &line : media::fileLines(data + "/gt.txt"))
        if (const int frame = line.section(',', 0, 0).toInt(); frame >= 101 && frame <= 160)
            cut << line;
    QVERIFY(QDir().mkpath(part) && writeLines(part + "/gt.txt", cut));
    QVERIFY2(program::runBatch({"--quiet", "--identities", "--min-area", "500", "--max-area", "20000", "--from", "101", "--to",
                                "160", "--score", data + "/gt.txt", "--out", part, data + "/frames0001-0300.avi"},
                               &errors, 180000) == 0,
             errors.constData());
    QCOMPARE(program::runBatch({"--evaluate", part + "/gt.txt", part + "/frames0001-0300.boxes.csv", "--out", part}), 0);
    const QString partDiffer = differences(scoreInSummary(part + "/frames0001-0300.summary.json"),
                                           readEvaluation(part + "/evaluation.csv")["frames0001-0300.boxes"]);
    QVERIFY2(partDiffer.isEmpty(), qPrintable(partDiffer));
}

void EvaluationTest::pictureFoldersGiveTheRowsOfTheSameFramesInAVideo()
{
    // The frames once through a video, so that what is lossless from here on is all there is.
    std::vector<cv::Mat> frames = media::readAllFrames(media::resources() + "/bike.avi");
    frames.resize(60);
    const QString clip = scratch.filePath("pictures/clip.mp4");
    QDir().mkpath(scratch.filePath("pictures"));
    QVERIFY(media::writeVideo(clip, frames));
    frames = media::readAllFrames(clip);
    const QString plain = scratch.filePath("pictures/plain"), mot = scratch.filePath("pictures/MOT-01");
    QVERIFY(QDir().mkpath(plain) && QDir().mkpath(mot + "/img1"));
    QVERIFY(writeLines(mot + "/seqinfo.ini", {"[Sequence]", "name=MOT-01", "imDir=img1", "frameRate=25",
                                              QString("seqLength=%1").arg(frames.size()), "imExt=.png"}));
    for (size_t i = 0; i < frames.size(); ++i) {
        QVERIFY(cv::imwrite(QString("%1/frame%2.png").arg(plain).arg(i + 1).toStdString(), frames[i]));
        QVERIFY(cv::imwrite(QString("%1/img1/%2.png").arg(mot).arg(i + 1, 6, 10, QChar('0')).toStdString(), frames[i]));
    }
    // A lossless video of the same frames.
    const QString lossless = scratch.filePath("pictures/lossless.mkv");
    QCOMPARE(QProcess::execute("ffmpeg", {"-loglevel", "error", "-framerate", "25", "-i", mot + "/img1/%06d.png",
                                          "-c:v", "ffv1", "-pix_fmt", "bgr0", lossless}),
             0);

    const QString out = scratch.filePath("pictures/out");
    QVERIFY(QDir().mkpath(out));
    QByteArray errors;
    QVERIFY2(program::runBatch({"--identities", "--out", out, lossless, plain, mot}, &errors) == 0, errors.constData());
    const QStringList rows = media::fileLines(out + "/lossless.boxes.csv");
    QVERIFY(rows.size() > 30);
    QCOMPARE(media::fileLines(out + "/plain.boxes.csv"), rows);
    QCOMPARE(media::fileLines(out + "/MOT-01.boxes.csv"), rows);

    // MOT Challenge pictures come as JPEG: every frame is read, at the rate seqinfo.ini gives.
    const QString jpeg = scratch.filePath("pictures/MOT-02");
    QVERIFY(QDir().mkpath(jpeg + "/img1"));
    QVERIFY(writeLines(jpeg + "/seqinfo.ini", {"[Sequence]", "imDir=img1", "frameRate=7", "seqLength=20", "imExt=.jpg"}));
    for (int i = 0; i < 20; ++i)
        QVERIFY(cv::imwrite(QString("%1/img1/%2.jpg").arg(jpeg).arg(i + 1, 6, 10, QChar('0')).toStdString(), frames[i]));
    QCOMPARE(program::runBatch({"--out", out, jpeg}), 0);
    QVERIFY(media::fileBytes(out + "/MOT-02.summary.json").contains("\"frames\": 20"));

    // A gap in the numbering, and a picture that cannot be read, are named.
    QVERIFY(QFile::remove(plain + "/frame30.png"));
    QVERIFY(writeLines(mot + "/img1/000030.png", {"not a picture"}));
    QCOMPARE(program::runBatch({"--force", "--out", out, plain, mot}, &errors), 1);
    for (const char *said : {"after frame29.png comes frame31.png", "000030.png is not a picture that can be read"})
        QVERIFY2(errors.contains(said), errors.constData());
}

void EvaluationTest::detectorsFindThePeopleInRealFootage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("classField");  // of every row
    // Least figures; a thirty-line OpenCV loop (MOG2 with shadows, HOG around the blobs)
    // finds people with recall 0.69 and precision 0.86, and under SORT scores MOTA 0.52,
    // IDF1 0.39, HOTA 0.29.
    QTest::addColumn<QVariantMap>("least");
    QTest::newRow("people, identities") << QStringList{"--detector", "people", "--identities"} << "1"
                                        << QVariantMap{{"MOTA", 0.70}, {"IDF1", 0.70}, {"HOTA", 0.55}};
    QTest::newRow("people") << QStringList{"--detector", "people"} << "1"
                            << QVariantMap{{"recall", 0.73}, {"precision", 0.93}};
    QTest::newRow("motion, masks") << QStringList{"--detector", "motion", "--masks"} << "-1"
                                   << QVariantMap{{"recall", 0.6}, {"precision", 0.6}};
    // The time people spend in two zones, against the time the ground truth's tracks spend.
    QTest::newRow("motion, zones") << QStringList{"--detector", "motion", "--zone", "0,180,768,180,768,576,0,576",
                                                  "--zone", "250,100,550,100,550,330,250,330"}
                                   << "-1" << QVariantMap{{"recall", 0.72}, {"precision", 0.7}};
}

void EvaluationTest::detectorsFindThePeopleInRealFootage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, classField);
    QFETCH(QVariantMap, least);
    QByteArray whyNot;
    const QString data = petsFootage(&whyNot);
    if (data.isEmpty())
        QSKIP(whyNot.constData());
    const QString out = scratch.filePath("detectors/" + QString(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(out));
    QByteArray errors;
    QVERIFY2(program::runBatch(QStringList{"--quiet", "--score", data + "/gt.txt", "--out", out} << options
                                   << data + "/frames0001-0300.avi",
                               &errors, 300000) == 0,
             errors.constData());
    const QStringList rows = media::fileLines(out + "/frames0001-0300.boxes.csv");
    QVERIFY(rows.size() > 1000);
    for (const QString &row : rows)
        QVERIFY2(row.section(',', 7, 7) == classField, qPrintable(row));

    std::map<QString, double> figures;
    const QJsonObject score =
        QJsonDocument::fromJson(media::fileBytes(out + "/frames0001-0300.summary.json")).object().value("score").toObject();
    for (const QString &key : score.keys())
        figures[key] = score.value(key).toDouble();
    if (options.contains("--identities")) {
        QCOMPARE(program::runBatch({"--evaluate", data + "/gt.txt", out + "/frames0001-0300.boxes.csv", "--out", out}), 0);
        figures = readEvaluation(out + "/evaluation.csv").at("frames0001-0300.boxes");
    }
    for (auto it = least.cbegin(); it != least.cend(); ++it)
        qInfo("%s %.4f", qPrintable(it.key()), figures[it.key()]);
    for (auto it = least.cbegin(); it != least.cend(); ++it)
        QVERIFY2(figures[it.key()] >= it.value().toDouble(),
                 qPrintable(QString("%1 %2 < %3").arg(it.key()).arg(figures[it.key()]).arg(it.value().toDouble())));

    if (options.contains("--zone")) {
        // Seconds in each zone, of the people where they stand (the bottom centres of their
        // boxes): within a tenth of the ground truth's, at 7 frames a second.
        std::vector<std::vector<cv::Point>> zones;
        for (int i = options.indexOf("--zone"); i >= 0; i = options.indexOf("--zone", i + 1)) {
            const QStringList numbers = options[i + 1].split(',');
            zones.emplace_back();
            for (int n = 0; n + 1 < numbers.size(); n += 2)
                zones.back().emplace_back(numbers[n].toInt(), numbers[n + 1].toInt());
        }
        std::vector<double> truth(zones.size()), found(zones.size());
        for (const QString &line : media::fileLines(data + "/gt.txt")) {
            const QStringList field = line.split(',');
            const cv::Point2f standing(field[2].toFloat() + field[4].toFloat() / 2, field[3].toFloat() + field[5].toFloat());
            for (size_t z = 0; z < zones.size(); ++z)
                truth[z] += (cv::pointPolygonTest(zones[z], standing, false) >= 0) / 7.0;
        }
        for (const QString &line : media::fileLines(out + "/frames0001-0300.dwell.csv").mid(1))
            found[line.section(',', 0, 0).toInt() - 1] += line.section(',', 7, 7).toDouble();
        for (size_t z = 0; z < zones.size(); ++z) {
            qInfo("zone %d: %.1f s found, %.1f s in the ground truth", int(z) + 1, found[z], truth[z]);
            QVERIFY(std::abs(found[z] - truth[z]) < 0.1 * truth[z]);
        }
    }
    if (!options.contains("--masks"))
        return;
    // A mask a frame, 0 or 255, whose moving pixels are mostly on the people the ground
    // truth has there.
    std::map<int, std::vector<cv::Rect>> people;
    for (const QString &line : media::fileLines(data + "/gt.txt")) {
        const QStringList field = line.split(',');
        people[field[0].toInt()].push_back(cv::Rect(field[2].toDouble(), field[3].toDouble(), field[4].toDouble(),
                                                    field[5].toDouble()));
    }
    double moving = 0, onPeople = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        const cv::Mat mask = cv::imread(QString("%1/frames0001-0300.masks/bin%2.png").arg(out).arg(frame, 6, 10, QChar('0')).toStdString(),
                                        cv::IMREAD_UNCHANGED);
        QVERIFY2(mask.type() == CV_8UC1 && mask.size() == cv::Size(768, 576), qPrintable(QString::number(frame)));
        QCOMPARE(cv::countNonZero(mask == 0) + cv::countNonZero(mask == 255), 768 * 576);
        cv::Mat onThem = cv::Mat::zeros(mask.size(), CV_8UC1);
        for (const cv::Rect &person : people[frame])
            onThem(person & cv::Rect(0, 0, 768, 576)).setTo(255);
        moving += cv::countNonZero(mask);
        onPeople += cv::countNonZero(mask & onThem);
    }
    qInfo("%.3f of the moving pixels are on people", onPeople / moving);
    QVERIFY(onPeople > 0.7 * moving);
}

void EvaluationTest::motionMasksLeaveShadowsOut()
{
    // Grainy ground; two vans cross it at 4 pixels a frame, each casting a shadow beside
    // and below it that darkens the ground to 60 %.
    const cv::Size size(640, 480);
    cv::RNG random(11);
    cv::Mat ground(size, CV_8UC3);
    random.fill(ground, cv::RNG::UNIFORM, cv::Scalar::all(70), cv::Scalar::all(170));
    cv::GaussianBlur(ground, ground, cv::Size(0, 0), 3);
    std::vector<cv::Mat> frames, truth;
    for (int i = 0; i < 300; ++i) {
        cv::Mat frame = ground.clone(), objects = cv::Mat::zeros(size, CV_8UC1), grain(size, CV_8UC3);
        // Each time round, another van in another colour, a little off the last one's path.
        const int round = 4 * i / 800;
        const cv::Scalar colour((40 + 70 * round) % 256, (30 + 110 * round) % 256, (90 + 50 * round) % 256);
        for (const cv::Rect &van : {cv::Rect(4 * i % 800 - 100, 100 + 30 * round, 90, 45),
                                    cv::Rect(640 - 4 * i % 800, 300 - 30 * round, 90, 45)}) {
            const cv::Rect shadow = cv::Rect(van.x + 20, van.y + 25, van.width, van.height) & cv::Rect(cv::Point(), size);
            const cv::Rect body = van & cv::Rect(cv::Point(), size);
            if (!shadow.empty())
                frame(shadow) *= 0.6;
            if (!body.empty()) {
                frame(body).setTo(colour);
                objects(body).setTo(255);
            }
        }
        random.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(4));
        frames.push_back(frame + grain);
        truth.push_back(objects);
    }
    const QString clip = scratch.filePath("vans/vans.avi");
    QVERIFY(QDir().mkpath(scratch.filePath("vans")));
    QVERIFY(media::writeVideo(clip, frames));

    std::map<QString, double> fMeasure;
    for (const QString detector : {"mog2", "motion"}) {
        const QString out = scratch.filePath("vans/" + detector);
        QVERIFY(QDir().mkpath(out));
        QCOMPARE(program::runBatch({"--quiet", "--masks", "--detector", detector, "--out", out, clip}), 0);
        double found = 0, right = 0, there = 0;
        // Once the model has settled.
        for (int frame = 150; frame <= 300; ++frame) {
            const cv::Mat mask = cv::imread(QString("%1/vans.masks/bin%2.png").arg(out).arg(frame, 6, 10, QChar('0')).toStdString(),
                                            cv::IMREAD_UNCHANGED);
            QVERIFY(!mask.empty());
            found += cv::countNonZero(mask);
            right += cv::countNonZero(mask & truth[frame - 1]);
            there += cv::countNonZero(truth[frame - 1]);
        }
        fMeasure[detector] = 2 * right / (found + there);
        qInfo("%s: F %.3f (precision %.3f, recall %.3f)", qPrintable(detector), fMeasure[detector], right / found,
              right / there);
    }
    QVERIFY(fMeasure["motion"] > 0.9);
    QVERIFY(fMeasure["motion"] > fMeasure["mog2"] + 0.1);
}

QTEST_GUILESS_MAIN(EvaluationTest)
#include "tst_evaluation.moc"
