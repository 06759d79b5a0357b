#ifndef EVENTFINDER_H
#define EVENTFINDER_H

#include <QByteArray>
#include <QString>

#include <vector>

// What makes an event, in seconds of the source's time.
struct EventRules
{
    double gapSeconds = 2;       // spans apart by less than this are one event
    double minSeconds = 1;       // events shorter than this are dropped
    double beforeSeconds = 1.5;  // context kept before an event, in its clip
    double afterSeconds = 2;     // and after it
    int classId = 0;             // only objects of this class make events; 0: any
};

// A span of frames in which something was present.
struct SceneEvent
{
    int number = 0;      // 1, 2, … in the order they begin; 0 while it may still be dropped
    int startFrame = 0;  // the first and the last frame with something present
    int endFrame = 0;
    double startTime = 0;  // when the first frame is shown, in seconds from the source's start
    double endTime = 0;    // when the last one is over: the next frame's time
    int objects = 0;       // distinct objects seen in it
    int peak = 0;          // the most found at once
    bool open = false;     // the run ended while it went on

    double seconds() const { return endTime - startTime; }
};

// Finds the events of a run as its frames come: something is present in a frame when
// the detector found it there, and the objects followed in it tell which ones they were.
class EventFinder
{
public:
    explicit EventFinder(const EventRules &rules = EventRules());

    // The frame numbered `frame`, shown at `time`, with the classes of what was found in
    // it, and the numbers (−1: none) and classes of the objects followed; returns the
    // events it ended (those long enough to be kept).
    std::vector<SceneEvent> update(int frame, double time, const std::vector<int> &found, const std::vector<int> &ids,
                                   const std::vector<int> &classes);
    // The event under way, if any: ended by the run's end, or left `open` when the run was
    // stopped. An event too short to keep is returned only when open.
    std::vector<SceneEvent> finish(bool stopped);
    // The event under way, with its end so far; number 0 while it is too short to keep.
    const SceneEvent *current() const { return going ? &event : nullptr; }
    const EventRules &rules() const { return eventRules; }
    // The frame's numbers start again (a seek): the event under way ends where it was.
    std::vector<SceneEvent> restart();

    // "01:02:03.456"
    static QString timecode(double seconds);
    // An event as a row of a CSV file, "1,9,300,00:00:01.286,00:00:42.714,41.429,15,8\n",
    // under this header.
    static QByteArray csvHeader();
    static QByteArray csvRow(const SceneEvent &event);

private:
    SceneEvent closeEvent();

    EventRules eventRules;
    SceneEvent event;
    bool going = false;
    bool presentBefore = false;  // in the frame before
    std::vector<int> seen;       // the objects' numbers in the event
    int numbered = 0;            // events numbered so far
    bool hadFrame = false;
    double lastTime = 0;
    double frameSeconds = 0;     // between the last two frames
};

#endif // EVENTFINDER_H
