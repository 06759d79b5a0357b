// Each detector's frames a second over a clip held in memory, learning and detecting on
// one thread as a run without read-ahead does:
//
//   build/bench/bench_detectors [CLIP [repetitions, 3 by default]]
//
// CLIP is the PETS 2009 footage beside the project by default (768×576, 7 frames a
// second: "people" must keep up with that in the window). Prints the median of each,
// and its ratio to today's default chain (MOG2 in the size band) in the same run.

#include "methods.h"

#include <QElapsedTimer>
#include <QString>

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    const std::string clip = argc > 1 ? argv[1] : KESTROVIX_SHARED_DATA "/pets09-s2l1-dev/frames0001-0300.avi";
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(clip);
    for (cv::Mat frame; capture.read(frame);)
        frames.push_back(frame.clone());
    if (frames.empty()) {
        std::fprintf(stderr, "bench_detectors: cannot read %s\n", clip.c_str());
        return 1;
    }
    std::printf("%s: %zu frames of %d×%d\n", clip.c_str(), frames.size(), frames[0].cols, frames[0].rows);

    double baseline = 0;
    for (const char *name : {"mog2", "motion", "people"}) {
        std::vector<double> rates;
        for (int i = 0; i < repetitions; ++i) {
            std::unique_ptr<Detector> detector = createObjectDetector(name, SizeBand());
            LearntFrame learnt;
            QElapsedTimer clock;
            clock.start();
            for (const cv::Mat &frame : frames) {
                detector->learn(frame, learnt);
                detector->detect(learnt, cv::Mat());
            }
            rates.push_back(frames.size() / (clock.nsecsElapsed() / 1e9));
        }
        std::sort(rates.begin(), rates.end());
        const double median = rates[rates.size() / 2];
        if (baseline == 0)
            baseline = median;
        std::printf("%-8s %7.1f frames a second (median of %d), %.2f× mog2's\n", name, median, repetitions,
                    median / baseline);
    }
    return 0;
}
