// The people classifier around the moving blobs, as the `people` detector runs it,
// against the same classifier over the whole frame at the same scales, on real footage:
//
//   build/bench/bench_people [CLIP [every Nth frame, 30 by default [repetitions, 3]]]
//
// The masks are learnt first, untimed; then on every Nth frame each way is timed in CPU
// seconds. Prints the medians and their ratio, and how many of the people the whole-frame
// search finds where things move the search around the blobs finds too (the same person:
// boxes overlapping by half).

#include "motiondetector.h"
#include "peopledetector.h"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool overlapsByHalf(const cv::Rect &a, const cv::Rect &b)
{
    const double shared = (a & b).area();
    return shared > 0.5 * (a.area() + b.area() - shared);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string clip = argc > 1 ? argv[1] : KESTROVIX_SHARED_DATA "/pets09-s2l1-dev/frames0001-0300.avi";
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    std::vector<cv::Mat> frames, masks;
    MotionDetector motion;
    cv::VideoCapture capture(clip);
    int number = 0;
    for (cv::Mat frame; capture.read(frame); ++number) {
        LearntFrame learnt;
        motion.learn(frame, learnt);
        if (number % every == every - 1) {
            frames.push_back(frame.clone());
            masks.push_back(learnt.mask.clone());
        }
    }
    if (frames.empty()) {
        std::fprintf(stderr, "bench_people: cannot read %s\n", clip.c_str());
        return 1;
    }
    std::printf("%s: %zu frames of %d×%d, every %dth\n", clip.c_str(), frames.size(), frames[0].cols, frames[0].rows,
                every);

    PeopleDetector people;
    std::vector<double> around, whole;
    int wholeMoving = 0, foundAround = 0;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        double start = cpuSeconds();
        std::vector<std::vector<Detection>> aroundFound;
        for (size_t i = 0; i < frames.size(); ++i)
            aroundFound.push_back(people.peopleMoving(frames[i], masks[i]));
        around.push_back((cpuSeconds() - start) / frames.size());

        start = cpuSeconds();
        std::vector<std::vector<cv::Rect>> wholeFound;
        for (const cv::Mat &frame : frames)
            wholeFound.push_back(people.classifierBoxesOver(frame));
        whole.push_back((cpuSeconds() - start) / frames.size());

        if (repetition > 0)
            continue;
        // Of the whole frame's people, those standing on moving pixels (their feet's row,
        // the box's middle): are they found around the blobs too?
        for (size_t i = 0; i < frames.size(); ++i)
            for (const cv::Rect &box : wholeFound[i]) {
                const cv::Rect person = box & cv::Rect(0, 0, frames[i].cols, frames[i].rows);
                if (person.empty() || cv::countNonZero(masks[i](person)) < 0.15 * person.area())
                    continue;
                ++wholeMoving;
                foundAround += std::any_of(aroundFound[i].begin(), aroundFound[i].end(), [&](const Detection &d) {
                    return overlapsByHalf(d.box, person) || (d.box & person).area() > 0.7 * d.box.area();
                });
            }
    }
    std::printf("around the moving blobs  %8.1f ms CPU a frame (median of %d)\n", 1e3 * median(around), repetitions);
    std::printf("over the whole frame     %8.1f ms CPU a frame (median of %d)\n", 1e3 * median(whole), repetitions);
    std::printf("ratio                    %8.2f× less CPU around the blobs\n", median(whole) / median(around));
    std::printf("people of the whole frame on moving pixels: %d, found around the blobs too: %d\n", wholeMoving,
                foundAround);
    return 0;
}
