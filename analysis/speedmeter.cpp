/*
 * Times each followed object between the two lines of every speed pair and turns that time into
 * metres per second. observe keeps a path for each pair and track: the last standing point (the
 * bottom centre of the box), its time, and when the object first crossed one of the lines.
 * Crossing the other line then yields a CSV row, a speed added to the pair's list for summary, and
 * a label that drawOver shows until it runs out. crossingAlong places each crossing within the
 * step between two frames, so the timing is finer than the frame rate.
 */
#include "speedmeter.h"

#include "linecounter.h"
#include "picturemarks.h"

#include <QJsonArray>
#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <iterator>
#include <numeric>

namespace {

bool onEitherLine(const SpeedLines &pair, const cv::Point2d &point)
{
    // A zero cross product of a line's direction and the point's offset from its start means the
    // point lies on the infinite line through that segment, not only on the segment itself.
    for (const CountingLine &line : {pair.first, pair.second}) {
        const cv::Point2d along = cv::Point2d(line.to - line.from), offset = point - cv::Point2d(line.from);
        if (along.x * offset.y - along.y * offset.x == 0)
            return true;
    }
    return false;
}

} // namespace

const AnalysisTable SpeedMeter::speedRows{".speeds.csv",
                                          "track,class,frame_a,frame_b,seconds,metres_per_second,km_per_hour"};

void SpeedMeter::observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    // With fewer pairs, the indices no longer match, so all paths and speeds start again; with
    // more pairs, only empty lists are added.
    if (scene.speedLines().size() < measured.size()) {
        paths.clear();
        measured.clear();
    }
    measured.resize(scene.speedLines().size());
    // drawOver gets no time of its own, so `now` lets it tell whether a label has run out.
    now = frame.time;
    for (const IdentifiedObject &object : *frame.objects) {
        const cv::Point2d standing(object.box.x + object.box.width / 2.0, object.box.y + object.box.height);
        for (size_t p = 0; p < scene.speedLines().size(); ++p) {
            const SpeedLines &pair = scene.speedLines()[p];
            // Each pair and track has one path. A new path only records its point in this frame,
            // since there is no earlier step to test.
            auto [found, isNew] = paths.try_emplace({p, object.id});
            Path &path = found->second;
            if (!isNew) {
                for (int which : {1, 2}) {
                    const double along = crossingAlong(which == 1 ? pair.first : pair.second, path.last, standing);
                    // A negative value means that this step did not cross that line.
                    if (along < 0)
                        continue;
                    // The crossing time is interpolated along the step: last point at 10.0 s, this
                    // frame at 10.2 s and along 0.25 give 10.05 s.
                    const double at = path.lastTime + along * (frame.time - path.lastTime);
                    if (path.firstLine == 0 || path.firstLine == which) {
                        // The first line of the two (again, if it turned back).
                        path.firstLine = which;
                        path.crossedAt = at;
                        path.crossedFrame = frame.number;
                        continue;
                    }
                    const double seconds = at - path.crossedAt;
                    // Reaching the second line closes the path whatever comes next, so a later
                    // crossing starts a new timing.
                    path.firstLine = 0;
                    // A time of zero or less, such as both crossings interpolated to the same
                    // instant, gives no speed and no row.
                    if (seconds <= 0)
                        continue;
                    // For example, 12 m in 1.2 s gives 10 m/s, which is written as 36 km/h.
                    const double speed = pair.metres / seconds;
                    measured[p].push_back(speed);
                    rows.push_back({&speedRows, QString("%1,%2,%3,%4,%5,%6,%7")
                                                    .arg(object.id)
                                                    .arg(object.classId)
                                                    .arg(path.crossedFrame)
                                                    .arg(frame.number)
                                                    .arg(seconds, 0, 'f', 3)
                                                    .arg(speed, 0, 'f', 3)
                                                    .arg(speed * 3.6, 0, 'f', 3)});
                    // The label lasts 2 units of frame time and replaces any earlier label for the
                    // track.
                    shown[object.id] = {QString("%1 km/h").arg(speed * 3.6, 0, 'f', 1), frame.time + 2};
                }
            }
            // A point on a line is on neither side of it: the next one tells which way it went.
            if (!isNew && onEitherLine(pair, standing))
                continue;
            path.last = standing;
            path.lastTime = frame.time;
            path.lastFrame = frame.number;
        }
    }
    // Tracks long gone are let go: a run may last for days.
    for (auto path = paths.begin(); path != paths.end();)
        path = frame.time - path->second.lastTime > 60 ? paths.erase(path) : std::next(path);
    for (auto label = shown.begin(); label != shown.end();)
        label = label->second.until < frame.time ? shown.erase(label) : std::next(label);
}

void SpeedMeter::drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const
{
    const cv::Scalar orange(0, 160, 255);
    const int thickness = lineThickness(image.size());
    for (size_t p = 0; p < scene.speedLines().size(); ++p) {
        const SpeedLines &pair = scene.speedLines()[p];
        for (const CountingLine &line : {pair.first, pair.second})
            cv::line(image, line.from, line.to, orange, thickness, cv::LINE_AA);
        // Each pair is labelled near the start of its first line, moved three thicknesses up and
        // to the right, and numbered from 1.
        drawLabel(image, QString("Speed %1: %2 m").arg(p + 1).arg(pair.metres).toStdString(),
                  pair.first.from + cv::Point(thickness * 3, -thickness * 3), orange);
    }
}

void SpeedMeter::drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const
{
    const cv::Scalar orange(0, 160, 255);
    for (const IdentifiedObject &object : objects) {
        const auto found = shown.find(object.id);
        // A label is drawn only while it is still within its time at the last observed frame,
        // right of the box and halfway down it.
        if (found != shown.end() && now <= found->second.until)
            drawLabel(image, found->second.text.toStdString(), cv::Point(object.box.x + object.box.width + 4,
                                                                        object.box.y + object.box.height / 2),
                      orange);
    }
}

QJsonValue SpeedMeter::summary(const SceneAnalysis &scene) const
{
    QJsonArray parts;
    for (size_t p = 0; p < scene.speedLines().size(); ++p) {
        // A pair added since the last observe has no list yet, so it reports 0 measured.
        const std::vector<double> speeds = p < measured.size() ? measured[p] : std::vector<double>();
        QJsonObject part{{"lines", SceneAnalysis::speedLinesText(scene.speedLines()[p])},
                         {"measured", static_cast<int>(speeds.size())}};
        if (!speeds.empty()) {
            // The mean is taken in metres per second, turned into km/h and rounded to three
            // decimals; 10.2345 m/s gives 36.844.
            const double mean = std::accumulate(speeds.begin(), speeds.end(), 0.0) / speeds.size();
            part.insert("meanKmPerHour", std::round(mean * 3.6 * 1000) / 1000);
        }
        parts.append(part);
    }
    return parts;
}
