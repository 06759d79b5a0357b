// What identities rest on: the cheapest assignment, and the score of a run's rows as
// the MOT Challenge devkits count it, each against an exhaustive search; and how an
// object's number and trail are drawn at every size of picture.

#include "assignment.h"
#include "automaticrecognition.h"
#include "motreference.h"
#include "motscore.h"

#include <QtTest>

#include <algorithm>
#include <numeric>
#include <random>

// Lets cv::Size be a QTest data column.
Q_DECLARE_METATYPE(cv::Size)

namespace {

// Rows that parseRows marks ignored become distractors; all others are scored.
std::vector<MotBox> boxesOf(const QStringList &lines)
{
    std::vector<MotBox> boxes;
    for (const motreference::Row &row : motreference::parseRows(lines))
        boxes.push_back({row.frame, row.id, row.box, row.ignored ? MotBox::Distractor : MotBox::Scored});
    return boxes;
}

} // namespace

class IdentitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void assignmentIsTheCheapest_data();
    void assignmentIsTheCheapest();
    void scoreIsTheDevkits_data();
    void scoreIsTheDevkits();
    void numbersAndTrailsGrowWithThePicture_data();
    void numbersAndTrailsGrowWithThePicture();
};

void IdentitiesTest::assignmentIsTheCheapest_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Square, wide and tall matrices; 7 is the largest, since the search below tries 7! = 5040
    // orders in each trial.
    for (const auto &[rows, columns] : {std::pair(1, 1), {1, 4}, {3, 3}, {5, 5}, {2, 6}, {6, 3}, {4, 7}, {7, 7}})
        QTest::addRow("%d x %d", rows, columns) << rows << columns;
}

void IdentitiesTest::assignmentIsTheCheapest()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    // Seeded from the size, so each row draws the same matrices on every run.
    std::mt19937 random(rows * 31 + columns);
    std::uniform_int_distribution<int> value(0, 9);  // ties, as overlaps give
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<std::vector<double>> cost(rows, std::vector<double>(columns));
        // One draw in ten makes an entry 1e9, a pair nearly forbidden; otherwise a second draw
        // gives 0.0 to 0.9 in steps of 0.1.
        for (auto &row : cost)
            for (double &entry : row)
                entry = value(random) == 0 ? 1e9 : value(random) / 10.0;
        // A column for each row, negative where a row is left out.
        const std::vector<int> assigned = cheapestAssignment(cost);
        double total = 0;
        std::vector<int> taken;
        for (int row = 0; row < rows; ++row)
            if (assigned[row] >= 0) {
                total += cost[row][assigned[row]];
                taken.push_back(assigned[row]);
            }
        std::sort(taken.begin(), taken.end());
        // No column is taken twice, and exactly min(rows, columns) pairs are made, so a wide
        // matrix leaves no row out.
        QVERIFY(std::adjacent_find(taken.begin(), taken.end()) == taken.end());
        QCOMPARE(int(taken.size()), std::min(rows, columns));

        // Every way of pairing min(rows, columns) of them.
        std::vector<int> order(std::max(rows, columns));
        std::iota(order.begin(), order.end(), 0);
        double best = 1e300;
        // The first min(rows, columns) entries of each order choose the partners: for 2 x 6,
        // order[0] and order[1] are the columns of rows 0 and 1, and for 6 x 3 they are the rows
        // of columns 0 to 2.
        do {
            double sum = 0;
            for (int i = 0; i < std::min(rows, columns); ++i)
                sum += rows <= columns ? cost[i][order[i]] : cost[order[i]][i];
            best = std::min(best, sum);
        } while (std::next_permutation(order.begin(), order.end()));
        // QCOMPARE on doubles is fuzzy, so sums added in another order still match.
        QCOMPARE(total, best);
    }
}

void IdentitiesTest::scoreIsTheDevkits_data()
{
    QTest::addColumn<QStringList>("truth");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<double>>("expected");  // MOTA, IDF1, IDSW, FP, FN
    // One object, 20 x 40, moving 4 pixels a frame over four frames.
    const QStringList one = {"1,1,10,10,20,40,1,1,1", "2,1,14,10,20,40,1,1,1", "3,1,18,10,20,40,1,1,1",
                             "4,1,22,10,20,40,1,1,1"};
    QTest::newRow("every box found") << one << one << QList<double>{1, 1, 0, 0, 0};
    // One switch among four true boxes: MOTA 1 - 1/4 = 0.75; each identity covers two of the four
    // frames, so IDF1 is 2 * 2 / (4 + 4) = 0.5.
    QTest::newRow("an identity switch")
        << one << QStringList{"1,1,10,10,20,40", "2,1,14,10,20,40", "3,2,18,10,20,40", "4,2,22,10,20,40"}
        << QList<double>{0.75, 0.5, 1, 0, 0};
    // Three of four found: MOTA 0.75, IDF1 2 * 3 / (4 + 3) = 6/7.
    QTest::newRow("a miss") << one << QStringList{"1,1,10,10,20,40", "2,1,14,10,20,40", "4,1,22,10,20,40"}
                            << QList<double>{0.75, 6.0 / 7, 0, 0, 1};
    // Five boxes for four objects: MOTA 0.75, IDF1 2 * 4 / (4 + 5) = 8/9.
    QTest::newRow("a false positive")
        << one << (one + QStringList{"2,7,200,100,20,40,1"}) << QList<double>{0.75, 8.0 / 9, 0, 1, 0};
    QTest::newRow("a box on an ignored row counts neither way")
        << (one + QStringList{"2,9,200,100,20,40,0,1,0.1"}) << (one + QStringList{"2,7,201,100,20,40,1"})
        << QList<double>{1, 1, 0, 0, 0};
    // Box 2 fits the object better in frame 2, but box 1 still matches it: it is kept,
    // and box 2 is a false positive, not a switch.
    QTest::newRow("a match kept while it holds")
        << QStringList{"1,1,10,10,20,40,1", "2,1,10,10,20,40,1"}
        << QStringList{"1,1,10,10,20,40", "2,1,14,10,20,40", "2,2,11,10,20,40"} << QList<double>{0.5, 0.8, 0, 1, 0};
}

void IdentitiesTest::scoreIsTheDevkits()
{
    QFETCH(QStringList, truth);
    QFETCH(QStringList, boxes);
    QFETCH(QList<double>, expected);
    // Keeps frame, id and box, then sets the rest to 1 and three -1s, as in a run's result rows.
    for (QString &row : boxes)
        row = row.section(',', 0, 5) + ",1,-1,-1,-1";
    // The program's scorer and the reference are both held to the same expected values.
    const MotScore score = scoreAgainst(boxesOf(truth), boxesOf(boxes));
    QCOMPARE(QList<double>({score.mota(), score.idf1(), double(score.idSwitches), double(score.falsePositives),
                            double(score.misses)}),
             expected);
    const motreference::Score reference
        = motreference::score(motreference::parseRows(truth), motreference::parseRows(boxes));
    QCOMPARE(QList<double>({reference.mota, reference.idf1, double(reference.idSwitches),
                            double(reference.falsePositives), double(reference.misses)}),
             expected);
}

void IdentitiesTest::numbersAndTrailsGrowWithThePicture_data()
{
    QTest::addColumn<cv::Size>("size");
    for (const cv::Size &size : {cv::Size(320, 240), cv::Size(640, 360), cv::Size(1280, 720), cv::Size(1920, 1080)})
        QTest::addRow("%d x %d", size.width, size.height) << size;
}

void IdentitiesTest::numbersAndTrailsGrowWithThePicture()
{
    QFETCH(cv::Size, size);
    // At 1080 rows unit is 4.5, so the box is 90 x 225 at (450, 450).
    const double unit = size.height / 240.0;  // a person as tall on every picture
    const cv::Rect box(int(100 * unit), int(100 * unit), int(20 * unit), int(50 * unit));
    const cv::Point start(int(10 * unit), int(200 * unit)), end(int(60 * unit), int(200 * unit));
    cv::Mat picture(size, CV_8UC3, cv::Scalar(90, 60, 60));
    drawIdentifiedObjects(picture, {{7, box, {start, end}}});

    cv::Mat green;
    // Green in BGR: blue and red at most 120, green at least 200; the background (90, 60, 60)
    // falls outside.
    cv::inRange(picture, cv::Scalar(0, 200, 0), cv::Scalar(120, 255, 120), green);
    // The number, above the box: at least 8 pixels tall, and as tall beside a person at every size.
    const cv::Rect number = cv::boundingRect(green(cv::Rect(box.x, 0, box.width, box.y)));
    QVERIFY2(number.height >= 8 && number.height >= 0.1 * box.height && number.height <= 0.5 * box.height,
             qPrintable(QString::number(number.height)));
    // The trail, a line as thick beside a person at every size.
    const int thickness = cv::countNonZero(green(cv::Rect(start.x + 5, 0, 1, size.height)));
    QVERIFY2(thickness >= 1 && thickness >= unit / 2 && thickness <= unit + 1, qPrintable(QString::number(thickness)));
}

QTEST_GUILESS_MAIN(IdentitiesTest)
#include "tst_identities.moc"
