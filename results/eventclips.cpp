/*
 * Writes one clip per numbered event from frames given in order, holding the latest frames until
 * it is known which clips take them. frameSeen is called once per frame, after the finder. It ends
 * the clips of ended events, opens or extends the clip of the current event, and writes each
 * clip's held frames up to its limit. It then closes the clips past their after-context and drops
 * what nothing can still need. A recorder that fails to open stops all clip work for the rest of
 * the run, after one report.
 */
#include "eventclips.h"

#include <limits>

namespace {

constexpr double slack = 1e-6;
// The end of a clip whose event has not ended yet.
constexpr double never = std::numeric_limits<double>::infinity();

} // namespace

EventClips::EventClips(const QString &stem, double fps, const std::function<void(const QString &)> &report)
    : stem(stem)
    , fps(fps)
    , report(report)
{
}

EventClips::~EventClips() = default;

QString EventClips::clipName(const QString &stem, int event)
{
    // Event 7 gives "STEM.event007.avi"; numbers past 999 take more digits.
    return stem + QString(".event%1.avi").arg(event, 3, 10, QChar('0'));
}

void EventClips::frameSeen(int number, double time, const cv::Mat &picture, const EventFinder &finder,
                           const std::vector<SceneEvent> &ended)
{
    if (failed)
        return;
    held.push_back({number, time, picture.clone()});
    heldBytes += picture.total() * picture.elemSize();
    for (const SceneEvent &event : ended)
        endClip(event, finder.rules());
    const SceneEvent *going = finder.current();
    // Only a numbered event gets a clip; number 0 is an event begun but not yet kept.
    if (going && going->number > 0)
        if (Clip *clip = clipOf(*going, finder.rules()))
            writeHeld(*clip, going->endTime + finder.rules().afterSeconds);
    for (size_t i = 0; i < clips.size();) {
        Clip &clip = clips[i];
        if (clip.ended)
            writeHeld(clip, clip.until);
        // This uses the same slack as writeHeld, so the frame that closes a clip is the first one
        // it did not take.
        if (clip.ended && time >= clip.until - slack) {
            clip.recorder->close();
            clips.erase(clips.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }

    // What is held is what a clip has still to take, and the context of an event that
    // may begin (or has begun, and is not yet long enough to be kept).
    double needed = time - finder.rules().beforeSeconds;
    if (going && going->number == 0)
        needed = std::min(needed, going->startTime - finder.rules().beforeSeconds);
    // held holds at least the frame just pushed. A frame can leave only once every clip has
    // written it.
    int written = held.back().number;
    for (const Clip &clip : clips)
        written = std::min(written, clip.written);
    while (!held.empty() && held.front().time < needed - slack && held.front().number <= written) {
        heldBytes -= held.front().picture.total() * held.front().picture.elemSize();
        held.pop_front();
    }
    // Long contexts or gaps of a big picture would hold gigabytes: past the limit, the
    // oldest frame goes into the clips under way even before it is known to belong there,
    // or is left out of the context of a clip not yet begun.
    while (heldBytes > heldLimit && held.size() > 1) {
        // Clips skip these frames afterwards, since written has moved past them.
        for (Clip &clip : clips)
            if (!clip.ended && held.front().number > clip.written) {
                clip.recorder->add(held.front().picture);
                clip.written = held.front().number;
            }
        heldBytes -= held.front().picture.total() * held.front().picture.elemSize();
        held.pop_front();
    }
}

void EventClips::finish(const EventFinder &finder, const std::vector<SceneEvent> &last)
{
    if (!failed)
        for (const SceneEvent &event : last)
            endClip(event, finder.rules());
    for (Clip &clip : clips) {
        if (!failed)
            writeHeld(clip, clip.until);
        clip.recorder->close();
    }
    clips.clear();
    held.clear();
    heldBytes = 0;
}

EventClips::Clip *EventClips::clipOf(const SceneEvent &event, const EventRules &rules)
{
    for (Clip &clip : clips)
        if (clip.event == event.number)
            return &clip;
    if (held.empty())
        return nullptr;
    auto recorder = std::make_unique<VideoRecorder>();
    const QString path = clipName(stem, event.number);
    if (!recorder->open(path, held.back().picture.size(), fps)) {
        failed = true;
        report(recorder->error());
        clips.clear();
        held.clear();
        heldBytes = 0;
        return nullptr;
    }
    // from is the event's start less the before-context; until stays never until endClip sets it.
    clips.push_back({event.number, event.startTime - rules.beforeSeconds, never, false, 0, std::move(recorder)});
    return &clips.back();
}

void EventClips::writeHeld(Clip &clip, double limit)
{
    // Frames before from are marked written without being added, so a clip skips the held context
    // that lies before it. The loop stops at the first frame at or past the limit.
    for (const Held &frame : held) {
        if (frame.number <= clip.written)
            continue;
        if (frame.time >= limit - slack)
            break;
        if (frame.time >= clip.from - slack)
            clip.recorder->add(frame.picture);
        clip.written = frame.number;
    }
}

void EventClips::endClip(const SceneEvent &event, const EventRules &rules)
{
    if (Clip *clip = clipOf(event, rules)) {
        clip->ended = true;
        clip->until = event.endTime + rules.afterSeconds;
    }
}
