/*
 * Counts, for each zone, the objects whose standing point lies inside it, and writes occupancy
 * changes and each stay's dwell time as CSV rows. observe turns each frame into entries and leaves
 * through enter and leave, which collect Changes; writeChanges then nets these into one row for
 * each frame and class. An object missing from a frame keeps its place until it is seen outside
 * the zone or has been missed for longer than secondsMissed, and its leave is dated to when it was
 * first missed. Stays longer than the scene's loiter seconds are marked for drawOver and listed
 * for summary, and forgetObjects and finish close every stay still open.
 */
#include "zonecounter.h"

#include "picturemarks.h"

#include <QJsonArray>
#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

QString seconds(double time)
{
    // Writes times with three decimals for the CSV rows.
    return QString::number(time, 'f', 3);
}

double rounded(double time)
{
    return std::round(time * 1000) / 1000;
}

cv::Point2f standingPoint(const cv::Rect &box)
{
    // The bottom centre of the box, taken as the point where the object stands.
    return cv::Point2f(box.x + box.width / 2.0f, static_cast<float>(box.y + box.height));
}

} // namespace

const AnalysisTable ZoneCounter::occupancyRows{".zones.csv", "frame,time,zone,class,count"};
const AnalysisTable ZoneCounter::dwellRows{
    ".dwell.csv", "zone,track,class,enter_frame,leave_frame,enter_time,leave_time,seconds"};

void ZoneCounter::observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    // Zones are cleared without writing any leave rows; with more zones, only empty ones are
    // added.
    if (scene.zones().size() < zones.size())
        zones.clear();  // zones taken away: the rest start again
    zones.resize(scene.zones().size());
    // Rebuilt on every frame from the zones' loiterers, for drawOver.
    loiteringTracks.clear();
    for (size_t z = 0; z < zones.size(); ++z) {
        Zone &zone = zones[z];
        std::vector<Change> changes;
        // `shown` holds every object in the frame, and `inside` only those in this zone.
        std::vector<int> inside, shown;
        for (const IdentifiedObject &object : *frame.objects) {
            shown.push_back(object.id);
            // With false, pointPolygonTest gives +1, 0 or −1; only −1 is skipped, so a point on
            // the edge counts as inside.
            if (cv::pointPolygonTest(scene.zones()[z], standingPoint(object.box), false) < 0)
                continue;
            inside.push_back(object.id);
            if (zone.stays.count(object.id) == 0)
                enter(z, object, frame, changes);
            Stay &stay = zone.stays[object.id];
            // A stay that was missed and is seen inside again carries on as if it had never been
            // missed.
            stay.missed = false;
            // With a limit of 30 s and an entry at 100 s, the object loiters in any frame after
            // 130 s; it is listed once for each stay, with 0 seconds until it leaves.
            if (scene.loiterSeconds() > 0 && frame.time - stay.enterTime > scene.loiterSeconds()) {
                if (!stay.loitering)
                    zone.loiterers.push_back({object.id, stay.classId, stay.enterFrame, stay.enterTime, 0});
                stay.loitering = true;
                loiteringTracks.push_back(object.id);
            }
        }
        // Leaves are collected first and made after the loop, because leave erases from `stays`.
        std::vector<int> gone;
        for (auto &[track, stay] : zone.stays) {
            if (std::find(inside.begin(), inside.end(), track) != inside.end())
                continue;
            // The first missed frame is kept, and later misses do not move it.
            if (!stay.missed) {
                stay.missed = true;
                stay.missedFrame = frame.number;
                stay.missedTime = frame.time;
            }
            // Seen outside, or missed too long: it left when it was first missed.
            if (std::find(shown.begin(), shown.end(), track) != shown.end() || frame.time - stay.missedTime > secondsMissed)
                gone.push_back(track);
        }
        for (int track : gone)
            leave(z, track, zone.stays.at(track).missedFrame, zone.stays.at(track).missedTime, changes, rows);
        writeChanges(z, changes, rows);
    }
}

void ZoneCounter::enter(size_t z, const IdentifiedObject &object, const AnalysedFrame &frame,
                        std::vector<Change> &changes)
{
    Zone &zone = zones[z];
    // `before` is the class's count before this entry; with two cars inside, a third car enters
    // with before = 2.
    changes.push_back({frame.number, frame.time, object.classId, zone.counts[object.classId], +1});
    zone.stays[object.id] = Stay{object.classId, frame.number, frame.time};
    ++zone.entries[object.classId];
    ++zone.counts[object.classId];
    // The peak is the highest total across all classes at once, while `peaks` holds each class on
    // its own.
    int total = 0;
    for (const auto &[classId, count] : zone.counts)
        total += count;
    zone.peak = std::max(zone.peak, total);
    zone.peaks[object.classId] = std::max(zone.peaks[object.classId], zone.counts[object.classId]);
}

void ZoneCounter::leave(size_t z, int track, int frame, double time, std::vector<Change> &changes,
                        std::vector<AnalysisRow> &rows)
{
    Zone &zone = zones[z];
    // The stay is copied rather than referenced, because erase would leave a reference dangling.
    const Stay stay = zone.stays.at(track);
    zone.stays.erase(track);
    changes.push_back({frame, time, stay.classId, zone.counts[stay.classId], -1});
    --zone.counts[stay.classId];
    // Only the loiterer with this track and entry frame gets its final time, so a track that
    // loitered twice keeps both entries.
    if (stay.loitering)
        for (Loiterer &loiterer : zone.loiterers)
            if (loiterer.track == track && loiterer.enterFrame == stay.enterFrame)
                loiterer.seconds = time - stay.enterTime;
    // Zones are numbered from 1 in the rows, as in zoneName.
    rows.push_back({&dwellRows, QString("%1,%2,%3,%4,%5,%6,%7,%8")
                                    .arg(z + 1)
                                    .arg(track)
                                    .arg(stay.classId)
                                    .arg(stay.enterFrame)
                                    .arg(frame)
                                    .arg(seconds(stay.enterTime), seconds(time), seconds(time - stay.enterTime))});
}

void ZoneCounter::writeChanges(size_t z, const std::vector<Change> &changes, std::vector<AnalysisRow> &rows)
{
    // One row for each frame and class, with the count after all of that frame's changes.
    std::map<std::pair<int, int>, std::pair<const Change *, int>> net;  // (frame, class) → first change, after
    for (const Change &change : changes) {
        // try_emplace keeps the first change for each frame and class, whose `before` is the count
        // before that frame; every delta, the first one included, is added to it.
        auto entry = net.try_emplace({change.frame, change.classId}, &change, change.before).first;
        entry->second.second += change.delta;
    }
    // A row is written only where the net count moved, so an entry and a leave of one class in one
    // frame, 2→3→2, writes nothing.
    for (const auto &[key, change] : net)
        if (change.second != change.first->before)
            rows.push_back({&occupancyRows, QString("%1,%2,%3,%4,%5")
                                                .arg(change.first->frame)
                                                .arg(seconds(change.first->time))
                                                .arg(z + 1)
                                                .arg(change.first->classId)
                                                .arg(change.second)});
}

void ZoneCounter::leaveAll(size_t z, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    std::vector<Change> changes;
    // Each leave erases the first stay, so the loop ends once none is left.
    while (!zones[z].stays.empty()) {
        const auto &[track, stay] = *zones[z].stays.begin();
        // A missed stay leaves at its first missed frame; the others leave at this one.
        leave(z, track, stay.missed ? stay.missedFrame : frame.number, stay.missed ? stay.missedTime : frame.time,
              changes, rows);
    }
    writeChanges(z, changes, rows);
}

void ZoneCounter::forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    // The numbers start again: those inside are seen anew, under new numbers.
    for (size_t z = 0; z < zones.size(); ++z)
        leaveAll(z, frame, rows);
}

void ZoneCounter::finish(const AnalysedFrame &last, std::vector<AnalysisRow> &rows)
{
    for (size_t z = 0; z < zones.size(); ++z)
        leaveAll(z, last, rows);
}

void ZoneCounter::drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const
{
    const cv::Scalar magenta(255, 0, 255);
    const int thickness = lineThickness(image.size());
    for (size_t z = 0; z < scene.zones().size(); ++z) {
        const std::vector<cv::Point> &corners = scene.zones()[z];
        cv::polylines(image, corners, true, magenta, thickness, cv::LINE_AA);
        int count = 0;
        // A zone added since the last observe has no counts and shows 0.
        if (z < zones.size())
            for (const auto &[classId, ofClass] : zones[z].counts)
                count += ofClass;
        const std::string label = SceneAnalysis::zoneName(static_cast<int>(z)).toStdString() + ": " + std::to_string(count);
        // The label sits near the first corner, moved three thicknesses up and to the right.
        drawLabel(image, label, corners.front() + cv::Point(thickness * 3, -thickness * 3), magenta);
    }
}

void ZoneCounter::drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const
{
    const cv::Scalar red(0, 0, 255);
    for (const IdentifiedObject &object : objects)
        if (std::find(loiteringTracks.begin(), loiteringTracks.end(), object.id) != loiteringTracks.end())
            cv::rectangle(image, object.box, red, lineThickness(image.size()) + 1, cv::LINE_8, 0);
}

QJsonValue ZoneCounter::summary(const SceneAnalysis &scene) const
{
    QJsonArray parts;
    for (size_t z = 0; z < scene.zones().size(); ++z) {
        QJsonObject part{{"name", SceneAnalysis::zoneName(static_cast<int>(z))},
                         {"zone", SceneAnalysis::regionText(SceneRegion{SceneRegion::Watch, scene.zones()[z]})}};
        // A zone that has not been observed yet reports zero entries, a peak of 0 and no
        // loiterers.
        const Zone zone = z < zones.size() ? zones[z] : Zone();
        int entries = 0;
        QJsonObject classes;
        for (const auto &[classId, count] : zone.entries) {
            entries += count;
            classes.insert(QString::number(classId), QJsonObject{{"entries", count}, {"peak", zone.peaks.count(classId) ? zone.peaks.at(classId) : 0}});
        }
        part.insert("entries", entries);
        part.insert("peak", zone.peak);
        part.insert("classes", classes);
        QJsonArray loiterers;
        // A loiterer still inside the zone reports 0 seconds until leave sets its time.
        for (const Loiterer &loiterer : zone.loiterers)
            loiterers.append(QJsonObject{{"track", loiterer.track},
                                         {"class", loiterer.classId},
                                         {"enterFrame", loiterer.enterFrame},
                                         {"enterTime", rounded(loiterer.enterTime)},
                                         {"seconds", rounded(loiterer.seconds)}});
        part.insert("loiterers", loiterers);
        parts.append(part);
    }
    return parts;
}
