/*
 * Runs a single worker thread, started by the first learn, that learns one frame at a time. learn
 * hands over the detector, frame and result under the mutex and sets busy. work waits on
 * `changed`, learns outside the lock, then clears busy and stores any exception. Each learn must
 * be followed by wait or discard before the next one. OpenCV's random number state is copied from
 * the caller to the worker and back, so the caller's sequence goes on as if it had learnt the
 * frame itself.
 */
#include "foregroundlearner.h"

ForegroundLearner::~ForegroundLearner()
{
    if (!thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Lets a frame under way finish first. With busy and stopping both set, work would return
        // without learning it.
        changed.wait(lock, [this] { return !busy; });
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void ForegroundLearner::learn(Detector &learnInto, const cv::Mat &learnFrom, LearntFrame &learntInto)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        detector = &learnInto;
        frame = learnFrom;
        learnt = &learntInto;
        random = cv::theRNG();
        randomBefore = random;
        busy = true;
        handedBack = false;
    }
    if (!thread.joinable())
        thread = std::thread(&ForegroundLearner::work, this);
    changed.notify_all();
}

void ForegroundLearner::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    // handedBack lets the random state go back only once per frame, so a second wait or discard
    // leaves the caller's state alone.
    if (!std::exchange(handedBack, true))
        cv::theRNG() = random;
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

void ForegroundLearner::discard()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    if (!std::exchange(handedBack, true))
        cv::theRNG() = randomBefore;
    failure = nullptr;
}

void ForegroundLearner::work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return busy || stopping; });
        if (stopping)
            return;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            // The worker draws from the caller's state, not from its own thread's.
            cv::theRNG() = random;
            detector->learn(frame, *learnt);
            random = cv::theRNG();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        failure = thrown;
        // Drops the worker's hold on the picture once it is learnt.
        frame.release();
        busy = false;
        changed.notify_all();
    }
}
