// kestrovix-batch --evaluate on a made-up pair the size of MOT17's training set (seven
// sequences of 525 to 1050 frames, about 25 people a frame: 110,000 ground-truth rows and
// as many results), and on the same sequences ten times as long:
//
//   build/bench/bench_evaluation [repetitions, 5 by default]
//
// prints the rows of each, the median seconds of each and their ratio; the program should
// take no more than twelve times as long for ten times the rows.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const int sequenceLengths[] = {600, 1050, 837, 525, 654, 900, 750};

// People walk across for 60 to 240 frames; a tracker finds 85 % of their boxes, a little
// off, now and then under a new id, and adds boxes of its own.
std::pair<long long, long long> writePair(const QString &folder, int lengthFactor)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    long long truthRows = 0, resultRows = 0;
    int sequenceNumber = 0;
    for (int length : sequenceLengths) {
        const QString name = QString("SEQ-%1").arg(++sequenceNumber, 2, 10, QChar('0'));
        QDir().mkpath(folder + "/gt/" + name + "/gt");
        QDir().mkpath(folder + "/results");
        const int frames = length * lengthFactor;
        QFile seqinfo(folder + "/gt/" + name + "/seqinfo.ini");
        seqinfo.open(QIODevice::WriteOnly);
        seqinfo.write(QString("[Sequence]\nname=%1\nseqLength=%2\n").arg(name).arg(frames).toUtf8());
        QByteArray truth, results;
        int nextId = 1, nextTrack = 1;
        // Started at a steady rate so that about 25 are in every frame.
        for (int start = 1; start <= frames; start += 6) {
            const int id = nextId++;
            int track = nextTrack++;
            const int lifetime = 60 + int(unit(random) * 180);
            double x = unit(random) * 1800, y = 300 + unit(random) * 500;
            const double w = 30 + unit(random) * 60, h = w * 2.4;
            const double vx = (unit(random) - 0.5) * 6, vy = (unit(random) - 0.5) * 2;
            for (int frame = start; frame < std::min(frames + 1, start + lifetime); ++frame, x += vx, y += vy) {
                truth += QString("%1,%2,%3,%4,%5,%6,1,1,1\n").arg(frame).arg(id).arg(x, 0, 'f', 1).arg(y, 0, 'f', 1)
                             .arg(w, 0, 'f', 1).arg(h, 0, 'f', 1).toUtf8();
                ++truthRows;
                if (unit(random) < 0.003)
                    track = nextTrack++;
                if (unit(random) < 0.85) {
                    results += QString("%1,%2,%3,%4,%5,%6,1,-1,-1,-1\n").arg(frame).arg(track)
                                   .arg(x + (unit(random) - 0.5) * 0.2 * w, 0, 'f', 1)
                                   .arg(y + (unit(random) - 0.5) * 0.2 * h, 0, 'f', 1)
                                   .arg(w * (0.9 + 0.2 * unit(random)), 0, 'f', 1)
                                   .arg(h * (0.9 + 0.2 * unit(random)), 0, 'f', 1).toUtf8();
                    ++resultRows;
                }
            }
        }
        for (int frame = 1; frame <= frames; ++frame)
            if (unit(random) < 0.8) {
                results += QString("%1,%2,%3,%4,40,96,1,-1,-1,-1\n").arg(frame).arg(1000000 + frame)
                               .arg(unit(random) * 1800, 0, 'f', 1).arg(unit(random) * 900, 0, 'f', 1).toUtf8();
                ++resultRows;
            }
        QFile truthFile(folder + "/gt/" + name + "/gt/gt.txt"), resultsFile(folder + "/results/" + name + ".txt");
        truthFile.open(QIODevice::WriteOnly);
        truthFile.write(truth);
        resultsFile.open(QIODevice::WriteOnly);
        resultsFile.write(results);
    }
    return {truthRows, resultRows};
}

double secondsToEvaluate(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess batch;
    batch.start(KESTROVIX_BATCH, {"--evaluate", folder + "/gt", folder + "/results"});
    if (!batch.waitForFinished(-1) || batch.exitCode() != 0)
        std::fprintf(stderr, "bench_evaluation: --evaluate failed on %s\n", qPrintable(folder));
    return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir scratch;
    const QString small = scratch.filePath("x1"), large = scratch.filePath("x10");
    const auto [smallTruth, smallResults] = writePair(small, 1);
    const auto [largeTruth, largeResults] = writePair(large, 10);
    std::vector<double> smallTimes, largeTimes;
    for (int i = 0; i < repetitions; ++i) {
        smallTimes.push_back(secondsToEvaluate(small));
        largeTimes.push_back(secondsToEvaluate(large));
    }
    const double a = median(smallTimes), b = median(largeTimes);
    std::printf("MOT17-train size:  %lld ground-truth rows, %lld results, median %.3f s\n", smallTruth, smallResults, a);
    std::printf("ten times as long: %lld ground-truth rows, %lld results, median %.3f s\n", largeTruth, largeResults, b);
    std::printf("rows %.2fx, time %.2fx (goal: at most 12x)\n",
                double(largeTruth + largeResults) / (smallTruth + smallResults), b / a);
    return 0;
}
