#ifndef EVENTCLIPS_H
#define EVENTCLIPS_H

#include "eventfinder.h"
#include "videorecorder.h"

#include <QString>

#include <opencv2/core.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// A clip of each event, "STEM.event001.avi", …: its frames and the context its rules keep
// around it, each through a recorder of its own. Frames are held until it is known which
// clips they belong to: those before an event that may begin, and those after one that
// may go on.
class EventClips
{
public:
    // The most the frames held for the clips take: past it, the oldest are written early.
    static constexpr size_t heldLimit = size_t(1) << 30;

    EventClips(const QString &stem, double fps, const std::function<void(const QString &)> &report);
    ~EventClips();

    // The frame numbered `number`, shown at `time` as `picture`, once `finder` has seen it;
    // `ended` are the events it ended.
    void frameSeen(int number, double time, const cv::Mat &picture, const EventFinder &finder,
                   const std::vector<SceneEvent> &ended);
    // The run's end, with the events the finder ended there; the clips are finished.
    void finish(const EventFinder &finder, const std::vector<SceneEvent> &last);
    // "STEM.event001.avi"
    static QString clipName(const QString &stem, int event);

private:
    struct Held
    {
        int number;
        double time;
        cv::Mat picture;
    };
    struct Clip
    {
        int event;
        double from;   // the first time it holds
        double until;  // the time it holds no more, once its event has ended
        bool ended;
        int written;   // the last frame written
        std::unique_ptr<VideoRecorder> recorder;
    };

    Clip *clipOf(const SceneEvent &event, const EventRules &rules);
    void writeHeld(Clip &clip, double limit);
    void endClip(const SceneEvent &event, const EventRules &rules);

    QString stem;
    double fps;
    std::function<void(const QString &)> report;
    bool failed = false;
    std::deque<Held> held;
    size_t heldBytes = 0;
    std::vector<Clip> clips;
};

#endif // EVENTCLIPS_H
