/*
 * Splits a run into events: spans of frames in which the detector found something of the wanted
 * class, joined while the gaps between them are shorter than gapSeconds. update is called once per
 * frame, in order. When a gap grows long enough it closes the event under way, but returns it only
 * if it was numbered, which happens once it has lasted minSeconds. finish and restart end whatever
 * is still going, and csvRow writes an event with timecodes.
 */
#include "eventfinder.h"

#include <algorithm>
#include <cmath>

namespace {

// Timestamps in milliseconds, turned into seconds, are not exact.
constexpr double slack = 1e-6;

} // namespace

EventFinder::EventFinder(const EventRules &rules)
    : eventRules(rules)
{
}

std::vector<SceneEvent> EventFinder::update(int frame, double time, const std::vector<int> &found,
                                            const std::vector<int> &ids, const std::vector<int> &classes)
{
    std::vector<SceneEvent> ended;
    if (hadFrame)
        frameSeconds = std::max(0.0, time - lastTime);
    // Numbered as soon as it is long enough, so numbers follow the order of starts even before
    // events end.
    if (going && presentBefore) {
        // The last frame with something in it is over now; its end is known.
        event.endTime = time;
        if (event.number == 0 && event.seconds() >= eventRules.minSeconds - slack)
            event.number = ++numbered;
    }
    // Measures from when the last present frame was over. With gapSeconds 2 and endTime 10.0, an
    // empty frame at 12.0 closes the event.
    if (going && time - event.endTime >= eventRules.gapSeconds - slack) {
        const SceneEvent over = closeEvent();
        if (over.number > 0)
            ended.push_back(over);
    }

    auto counts = [&](int classId) { return eventRules.classId == 0 || classId == eventRules.classId; };
    const int present = static_cast<int>(std::count_if(found.begin(), found.end(), counts));
    if (present > 0) {
        if (!going) {
            event = SceneEvent();
            event.startFrame = frame;
            event.startTime = time;
            going = true;
        }
        event.endFrame = frame;
        // Provisional: if the next frame is still present, the top of the next update first sets
        // this to that frame's time.
        event.endTime = time + frameSeconds;  // until the next frame tells
        // ids and classes run in parallel. A missing class counts as 0, which passes only when the
        // rules take any class.
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] >= 0 && counts(i < classes.size() ? classes[i] : 0)
                && std::find(seen.begin(), seen.end(), ids[i]) == seen.end())
                seen.push_back(ids[i]);
        event.peak = std::max(event.peak, present);
        // Objects not yet followed long enough to be numbered count too.
        event.objects = std::max(static_cast<int>(seen.size()), event.peak);
    }
    presentBefore = present > 0;
    lastTime = time;
    hadFrame = true;
    return ended;
}

std::vector<SceneEvent> EventFinder::finish(bool stopped)
{
    if (!going)
        return {};
    SceneEvent last = closeEvent();
    // A stopped run keeps even a short event, numbered and marked open. A run that reached its end
    // drops an event shorter than minSeconds.
    if (stopped) {
        last.open = true;
        if (last.number == 0)
            last.number = ++numbered;
    } else if (last.number == 0 && last.seconds() >= eventRules.minSeconds - slack) {
        last.number = ++numbered;
    }
    presentBefore = false;
    return last.number > 0 ? std::vector<SceneEvent>{last} : std::vector<SceneEvent>{};
}

std::vector<SceneEvent> EventFinder::restart()
{
    std::vector<SceneEvent> ended = finish(false);
    // Forgets the last frame's time, so the jump across the seek is not taken as a frame interval.
    hadFrame = false;
    frameSeconds = 0;
    return ended;
}

SceneEvent EventFinder::closeEvent()
{
    going = false;
    seen.clear();
    return event;
}

QByteArray EventFinder::csvHeader()
{
    return "event,start_frame,end_frame,start_time,end_time,seconds,objects,peak\n";
}

QByteArray EventFinder::csvRow(const SceneEvent &event)
{
    return QString("%1,%2,%3,%4,%5,%6,%7,%8\n")
        .arg(event.number)
        .arg(event.startFrame)
        .arg(event.endFrame)
        .arg(timecode(event.startTime), timecode(event.endTime))
        .arg(event.seconds(), 0, 'f', 3)
        .arg(event.objects)
        .arg(event.peak)
        .toLatin1();
}

QString EventFinder::timecode(double seconds)
{
    // Rounded to whole milliseconds first: 3723.4567 seconds gives 3723457, shown as
    // "01:02:03.457".
    const long long total = std::llround(std::max(0.0, seconds) * 1000);
    return QString("%1:%2:%3.%4")
        .arg(total / 3600000, 2, 10, QChar('0'))
        .arg(total / 60000 % 60, 2, 10, QChar('0'))
        .arg(total / 1000 % 60, 2, 10, QChar('0'))
        .arg(total % 1000, 3, 10, QChar('0'));
}
