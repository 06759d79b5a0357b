/*
 * Counts crossings of directed counting lines by the centres of followed objects. For each object
 * and line it keeps the last centre seen off the line. A crossing is counted when the new centre
 * is on the other side and the step between the two centres passes between the line's ends; it
 * counts +1 when the centre ends on the line's right. update does the counting, observe turns
 * crossings into CSV rows, and drawBeneath and summary show the totals per line and per class.
 */
#include "linecounter.h"

#include "picturemarks.h"

#include <QJsonArray>
#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Which side of the directed line `point` is on, as seen on the picture (y down):
// positive on its right, negative on its left, 0 on it.
double sideOf(const CountingLine &line, const cv::Point2d &point)
{
    // A 2-D cross product. For a line from (0,0) to (10,0), the point (5,3) gives 10·3 = 30:
    // positive, on the right, with y pointing down.
    const cv::Point2d direction = cv::Point2d(line.to - line.from);
    const cv::Point2d offset = point - cv::Point2d(line.from);
    return direction.x * offset.y - direction.y * offset.x;
}

// Whether the path from `a` to `b`, which are on both sides of the line, passes
// between its ends.
bool passesBetweenEnds(const CountingLine &line, const cv::Point2d &a, const cv::Point2d &b)
{
    const cv::Point2d path = b - a;
    auto sideOfPath = [&](const cv::Point &end) {
        const cv::Point2d offset = cv::Point2d(end) - a;
        return path.x * offset.y - path.y * offset.x;
    };
    // The two segments meet only if the line's ends lie on opposite sides of the path, or on it.
    return sideOfPath(line.from) * sideOfPath(line.to) <= 0;
}

QJsonObject countObject(const LineCount &count)
{
    return {{"forward", count.forward}, {"backward", count.backward}};
}

} // namespace

const AnalysisTable LineCounter::crossingRows{".crossings.csv", QString()};

double crossingAlong(const CountingLine &line, const cv::Point2d &a, const cv::Point2d &b)
{
    const double before = sideOf(line, a), after = sideOf(line, b);
    // A point exactly on the line, or both points on one side, is no crossing.
    if (before == 0 || after == 0 || (before > 0) == (after > 0) || !passesBetweenEnds(line, a, b))
        return -1;
    // The fraction at which the sign changes: before 30 and after −10 give 30/40 = 0.75.
    return before / (before - after);
}

std::vector<Crossing> LineCounter::update(const std::vector<CountingLine> &lines,
                                          const std::vector<IdentifiedObject> &objects)
{
    // Fewer lines than before means the indices may no longer match, so all counts and positions
    // start again. More lines only adds zeroed entries.
    if (lines.size() < lineCounts.size()) {
        lineCounts.clear();
        countsByClass.clear();
        lastSeen.clear();
    }
    lineCounts.resize(lines.size());
    countsByClass.resize(lines.size());

    std::vector<Crossing> crossings;
    for (const IdentifiedObject &object : objects) {
        const cv::Point2d centre(object.box.x + object.box.width / 2.0, object.box.y + object.box.height / 2.0);
        for (size_t i = 0; i < lines.size(); ++i) {
            const double side = sideOf(lines[i], centre);
            if (side == 0)
                continue;  // on the line: it is the side it goes on to that tells
            const auto key = std::make_pair(object.id, i);
            const auto last = lastSeen.find(key);
            // The first sighting of an object off a line only records where it is.
            if (last != lastSeen.end() && crossingAlong(lines[i], last->second, centre) >= 0) {
                const int direction = side > 0 ? 1 : -1;
                crossings.push_back({static_cast<int>(i), object.id, direction, object.classId});
                ++(direction > 0 ? lineCounts[i].forward : lineCounts[i].backward);
                // Class 0 goes only into the totals, never into the per-class counts.
                if (object.classId != 0) {
                    LineCount &ofClass = countsByClass[i][object.classId];
                    ++(direction > 0 ? ofClass.forward : ofClass.backward);
                }
            }
            // Updated after a crossing too, so the next crossing is measured from this side.
            lastSeen[key] = centre;
        }
    }
    return crossings;
}

void LineCounter::observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    for (const Crossing &crossing : update(scene.lines(), *frame.objects))
        rows.push_back({&crossingRows, QString("%1,%2,%3,%4")
                                           .arg(frame.number)
                                           .arg(crossing.line + 1)
                                           .arg(crossing.track)
                                           .arg(crossing.direction)});
}

void LineCounter::drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const
{
    const cv::Scalar cyan(255, 255, 0);
    const int thickness = lineThickness(image.size());
    for (size_t i = 0; i < scene.lines().size(); ++i) {
        const CountingLine &line = scene.lines()[i];
        cv::line(image, line.from, line.to, cyan, thickness, cv::LINE_AA);
        // Across the middle, towards the line's right: the way that counts +1.
        const cv::Point2d along = cv::Point2d(line.to - line.from);
        // The unit normal towards the line's right with y down. The max(1, …) avoids a division by
        // zero for a line of zero length.
        const cv::Point2d across = cv::Point2d(-along.y, along.x) / std::max(1.0, cv::norm(along));
        const cv::Point2d middle = (cv::Point2d(line.from) + cv::Point2d(line.to)) / 2;
        const double length = 12.0 * thickness;
        cv::arrowedLine(image, middle - across * length, middle + across * length, cyan, thickness, cv::LINE_AA, 0, 0.4);
        // A line added by the window that no frame has counted yet shows 0.
        const LineCount count = i < lineCounts.size() ? lineCounts[i] : LineCount();
        const std::string label = SceneAnalysis::lineName(static_cast<int>(i)).toStdString() + " +"
            + std::to_string(count.forward) + " -" + std::to_string(count.backward);
        drawLabel(image, label, line.from + cv::Point(thickness * 3, -thickness * 3), cyan);
    }
}

QJsonValue LineCounter::summary(const SceneAnalysis &scene) const
{
    QJsonArray lines;
    for (size_t i = 0; i < scene.lines().size(); ++i) {
        QJsonObject entry{{"name", SceneAnalysis::lineName(static_cast<int>(i))},
                          {"line", SceneAnalysis::lineText(scene.lines()[i])}};
        const LineCount count = i < lineCounts.size() ? lineCounts[i] : LineCount();
        entry.insert("forward", count.forward);
        entry.insert("backward", count.backward);
        // Classes appear only once an object of a non-zero class has crossed.
        if (i < countsByClass.size() && !countsByClass[i].empty()) {
            QJsonObject classes;
            for (const auto &[classId, ofClass] : countsByClass[i])
                classes.insert(QString::number(classId), countObject(ofClass));
            entry.insert("classes", classes);
        }
        lines.append(entry);
    }
    return lines;
}
