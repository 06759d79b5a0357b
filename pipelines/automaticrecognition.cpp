#include "automaticrecognition.h"

#include "analyses.h"
#include "annotations.h"
#include "foregroundlearner.h"
#include "standingobjects.h"
#include "videoinput.h"

#include <QCoreApplication>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include <deque>
#include <memory>

bool runAutomaticRecognition(VideoInput &capture, const MethodChoice &methods, const SceneAnalysis &analysis,
                             const ResultFiles &files, RecognitionSink &sink)
{
    RunResults results(files, capture.description().fps, [&sink](const QString &problem) { sink.problem(problem); });
    results.scoreFramesBetween(capture.firstFrameOfRange(), capture.lastFrameOfRange());
    bool gaveUpWaiting = false;
    auto keepWaiting = [&] {
        gaveUpWaiting = !sink.keepWaiting();
        return !gaveUpWaiting;
    };
    std::unique_ptr<EventFinder> events;
    if (analysis.findsEvents())
        events = std::make_unique<EventFinder>(analysis.eventRules());
    auto eventsEnded = [&](const std::vector<SceneEvent> &ended) {
        for (const SceneEvent &event : ended)
            sink.eventEnded(event);
    };
    Analyses analyses;
    std::vector<AnalysisRow> rows;  // the analyses' of a frame
    const SceneAnalysis none;
    const SceneAnalysis *asked = &analysis;
    cv::Mat frame;
    int number = 0;  // the source's number of `frame`
    double time = 0; // when it is shown
    std::vector<IdentifiedObject> objects;
    auto analysed = [&](const std::vector<IdentifiedObject> &seen) {
        return AnalysedFrame{number, time, &frame, &seen};
    };
    auto finish = [&](bool sourceEnded) {
        const std::vector<IdentifiedObject> noObjects;
        rows.clear();
        analyses.finish(analysed(noObjects), rows);
        results.analysed(rows);
        results.analysedPictures(analyses.pictures());
        sink.analysed(analyses.summary(*asked));
        if (events) {
            // A run stopped or cut short leaves its event open, with its end so far.
            const std::vector<SceneEvent> last = events->finish(!sourceEnded);
            results.eventsLeft(*events, last);
            eventsEnded(last);
        }
        results.finish();
        if (results.isScored())
            sink.scored(results.score());
        return sourceEnded;
    };

    LearntFrame learnt;
    // A method or a band chosen during the run applies from the next run.
    auto newDetector = [&] { return createObjectDetector(methods.detector, methods.band); };
    std::unique_ptr<Detector> detector = newDetector();
    std::unique_ptr<IdentityTracker> identities;
    cv::Mat lookAt;  // where the regions let objects be detected
    int regionsVersion = -1;
    std::vector<cv::Rect> found;
    std::vector<int> classes;  // of what was found
    // Lines and regions that do not fit the video are said once, and left out (`asked`).
    const bool pictures = sink.wantsPictures() || !files.video.isEmpty();
    // Where the input reads ahead, the caller waits for no live frame: the next frame is
    // read and learnt while this one is worked on.
    const bool learnAhead = capture.readsAhead();
    cv::Mat nextFrame;
    LearntFrame nextLearnt;
    int nextNumber = 0;
    double nextTime = 0;  // when `nextFrame` is shown
    bool nextIsLearnt = false;
    bool lastFrame = false;  // the source has no frame after this one
    bool endedByItself = false;
    // Where analyses time people who stop, the model does not learn where the objects
    // stand: frame k is held where they stood in frame k − 2, the last one whose objects
    // are known when k is learnt ahead, and so with or without reading ahead.
    StandingObjects standing;
    std::deque<std::pair<int, std::vector<cv::Rect>>> held;  // frame number and where its objects stood
    auto holdBeforeLearning = [&](int frameNumber) {
        while (!held.empty() && held.front().first < frameNumber - 2)
            held.pop_front();
        if (!held.empty() && held.front().first == frameNumber - 2)
            detector->holdStill(held.front().second);
    };
    ForegroundLearner learner;  // declared last, so that it is done before the above go
    auto readNext = [&] {
        if (capture.read(nextFrame, keepWaiting)) {
            nextNumber = capture.framesRead();
            nextTime = capture.frameTime();
            holdBeforeLearning(nextNumber);
            learner.learn(*detector, nextFrame, nextLearnt);
            nextIsLearnt = true;
        } else {
            lastFrame = true;
            endedByItself = !gaveUpWaiting && capture.error().isEmpty();
        }
    };
    SinkAnswer answer;
    for (;;) {
        // A frame drawn again, after a change of lines or regions while it was on show,
        // is neither learnt nor counted nor saved a second time.
        const bool again = answer.action == SinkAnswer::Again;
        if (!again) {
            if (nextIsLearnt) {
                learner.wait();
                cv::swap(frame, nextFrame);
                std::swap(learnt, nextLearnt);
                number = nextNumber;
                time = nextTime;
                nextIsLearnt = false;
            } else {
                if (!capture.read(frame, keepWaiting))
                    return finish(!gaveUpWaiting && capture.error().isEmpty());
                number = capture.framesRead();
                time = capture.frameTime();
                holdBeforeLearning(number);
                detector->learn(frame, learnt);
            }
            if (sink.interrupted())
                return finish(false);
            if (learnAhead)
                readNext();
            if (asked == &analysis && analysis.version() != regionsVersion) {
                const QString misfit = analysis.problemOn(frame.size());
                if (!misfit.isEmpty()) {
                    sink.problem(QCoreApplication::translate("AutomaticRecognition", "The lines and regions are left "
                                                                                   "out: %1.").arg(misfit));
                    asked = &none;
                }
                lookAt = asked->detectionMask(frame.size());
                results.keepAnalysisTables(Analyses::tablesFor(*asked));
                regionsVersion = analysis.version();
            }
            found.clear();
            classes.clear();
            for (const Detection &detection : detector->detect(learnt, lookAt)) {
                found.push_back(detection.box);
                classes.push_back(detection.classId);
            }
            if (sink.interrupted())
                return finish(false);
            results.maskLearnt(number, learnt.mask);
            // The analyses look at the objects they follow: a line drawn during the run turns identities on.
            if (!identities && (methods.identities || asked->needsIdentities()))
                identities = std::make_unique<IdentityTracker>(methods.tracks, capture.description().fps);
            if (identities) {
                objects = identities->update(found, detector->missesWhatStillMoves() ? learnt.mask : cv::Mat(), classes);
                rows.clear();
                analyses.observe(*asked, analysed(objects), rows);
                results.analysed(rows);
                if (asked->holdsStandingObjects())
                    held.emplace_back(number, standing.hold(objects, time));
            }
        }

        RecognisedFrame recognised;
        recognised.number = number;
        if (identities) {
            for (const IdentifiedObject &object : objects) {
                recognised.boxes.push_back(object.box);
                recognised.ids.push_back(object.id);
                recognised.classes.push_back(object.classId);
            }
        } else {
            recognised.boxes = found;
            recognised.ids.assign(found.size(), RunResults::noIdentity);
            recognised.classes = classes;
        }
        if (pictures) {
            if (methods.maskView)
                cv::cvtColor(learnt.mask, recognised.shown, cv::COLOR_GRAY2BGR);
            else
                recognised.shown = frame.clone();
            drawRegions(recognised.shown, *asked);
            analyses.drawBeneath(recognised.shown, *asked);
            if (identities) {
                drawIdentifiedObjects(recognised.shown, objects);
                analyses.drawOver(recognised.shown, objects);
            } else {
                drawBoxes(recognised.shown, recognised.boxes);
            }
        }
        recognised.counts = analyses.lineCounts();
        recognised.time = time;
        if (!again)
            results.frameShown(recognised.number, recognised.shown, recognised.boxes, recognised.ids,
                               recognised.classes);
        if (events && !again) {
            const std::vector<SceneEvent> ended =
                events->update(number, recognised.time, classes, recognised.ids, recognised.classes);
            results.eventsSeen(number, recognised.time, files.video.isEmpty() ? frame : recognised.shown, *events,
                               ended);
            eventsEnded(ended);
        }
        if (events && events->current())
            recognised.eventUnderWay = *events->current();

        answer = sink.frameDone(recognised);
        if (answer.action == SinkAnswer::Stop)
            return finish(false);
        if (answer.action == SinkAnswer::Seek) {
            if (capture.seek(answer.frame)) {
                // A frame learnt ahead is past where the run goes on, and of the old model.
                if (nextIsLearnt)
                    learner.discard();
                nextIsLearnt = false;
                lastFrame = false;
                // From there, the scene is learnt anew and the objects numbered on.
                detector = newDetector();
                held.clear();
                standing.forget();
                if (identities)
                    identities = std::make_unique<IdentityTracker>(methods.tracks, capture.description().fps);
                rows.clear();
                analyses.forgetObjects(analysed({}), rows);
                results.analysed(rows);
                if (events) {
                    const std::vector<SceneEvent> ended = events->restart();
                    results.eventsLeft(*events, ended);
                    eventsEnded(ended);
                }
            }
        } else if (answer.action == SinkAnswer::Next && lastFrame) {
            return finish(endedByItself);
        }
    }
}

std::vector<cv::Rect> findMovingObjects(const cv::Mat &frame, cv::BackgroundSubtractor &ptrMOG, cv::Mat &foreground,
                                        const SizeBand &band, const cv::Mat &lookAt)
{
    learnForeground(frame, ptrMOG, foreground);
    return findObjectsInForeground(foreground, band, lookAt);
}

void drawIdentifiedObjects(cv::Mat &image, const std::vector<IdentifiedObject> &objects)
{
    const cv::Scalar green(0, 255, 0);
    const int thickness = lineThickness(image.size());
    for (const IdentifiedObject &object : objects) {
        drawTrail(image, object.trail, green);
        cv::rectangle(image, object.box, green, thickness, cv::LINE_8, 0);
        drawNumber(image, object.box, object.id, green);
    }
}
