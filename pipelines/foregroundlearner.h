#ifndef FOREGROUNDLEARNER_H
#define FOREGROUNDLEARNER_H

#include "detector.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

// Learns a frame into a detector on a thread of its own, while the run works on the
// frame before it (detections, identities, rows, pictures), which runs on one core.
// Both cores stay busy: OpenCV runs one parallel loop at a time in a process, the other
// serially, so the parallel steps (the model's, erode, dilate) are all on this side.
// The detector learns the same frames in the same order, so the masks are the same.
class ForegroundLearner
{
public:
    ForegroundLearner() = default;
    // Waits for the frame being learnt.
    ~ForegroundLearner();
    ForegroundLearner(const ForegroundLearner &) = delete;
    ForegroundLearner &operator=(const ForegroundLearner &) = delete;

    // Starts learning `frame` into `detector`, into `learnt`. None of the three may be
    // touched until wait() has returned.
    void learn(Detector &detector, const cv::Mat &frame, LearntFrame &learnt);
    // Until the frame is learnt; throws what learning it threw. The caller's random numbers
    // go on from where learning it left them.
    void wait();
    // Until the frame is learnt, leaving the caller's random numbers as they were before it:
    // for a frame learnt into a model that goes.
    void discard();

private:
    void work();

    std::mutex mutex;
    std::condition_variable changed;
    Detector *detector = nullptr;  // with a frame to learn
    cv::Mat frame;
    LearntFrame *learnt = nullptr;
    // OpenCV's random numbers are each thread's own: some models draw them, and draw the
    // same ones as they would on the caller's thread.
    cv::RNG random;
    cv::RNG randomBefore;
    bool handedBack = true;  // the caller has the random numbers of the frame learnt last
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread;  // started with the first frame
};

#endif // FOREGROUNDLEARNER_H
