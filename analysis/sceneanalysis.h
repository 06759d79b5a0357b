#ifndef SCENEANALYSIS_H
#define SCENEANALYSIS_H

#include "eventfinder.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <opencv2/core.hpp>

#include <vector>

// A directed line across which the moving objects are counted: +1 for a centre that
// passes from its left to its right, as seen on the picture, and −1 the other way.
struct CountingLine
{
    cv::Point from;
    cv::Point to;
};

// A polygon on the picture: what lies in an ignored one takes no part in detection;
// where watched ones exist, only what lies in them does.
struct SceneRegion
{
    enum Kind { Ignore, Watch };
    Kind kind = Ignore;
    std::vector<cv::Point> corners;
};

// Two lines a known distance apart on the ground: an object's speed is the distance
// over the time between its crossings of the two.
struct SpeedLines
{
    CountingLine first;
    CountingLine second;
    double metres = 0;
};

// The questions asked of a scene: the counting lines and the regions, the zones whose
// occupancy and dwell times are kept, the speed lines and the heat map, in the video's
// pixels whatever the size of the window.
class SceneAnalysis
{
public:
    const std::vector<CountingLine> &lines() const { return countingLines; }
    const std::vector<SceneRegion> &regions() const { return sceneRegions; }
    // Polygons in which objects are counted and timed (they take no part in detection).
    const std::vector<std::vector<cv::Point>> &zones() const { return zonePolygons; }
    const std::vector<SpeedLines> &speedLines() const { return speedPairs; }
    // Objects longer than this in a zone loiter (0: none is marked).
    double loiterSeconds() const { return loiterLimit; }
    bool keepsHeatMap() const { return heatMap; }
    bool isEmpty() const
    {
        return countingLines.empty() && sceneRegions.empty() && zonePolygons.empty() && speedPairs.empty() && !heatMap;
    }
    // Whether what stands still must stay found: the time in a zone is of people who stop.
    bool holdsStandingObjects() const { return !zonePolygons.empty(); }
    // Whether objects are followed for it: lines, zones and speeds count what they follow.
    bool needsIdentities() const
    {
        return !countingLines.empty() || !zonePolygons.empty() || !speedPairs.empty() || heatMap || eventsAsked;
    }
    // Changes with every change, so that a run can tell when to look again.
    int version() const { return changes; }

    void addLine(const CountingLine &line);
    void addRegion(const SceneRegion &region);
    void addZone(const std::vector<cv::Point> &corners);
    void addSpeedLines(const SpeedLines &lines);
    void setLoiterSeconds(double seconds);
    void setHeatMap(bool on);
    void removeLines();
    void removeRegions();
    void removeZones();
    void removeSpeedLines();
    // Whether the run finds events, and by what rules.
    bool findsEvents() const { return eventsAsked; }
    const EventRules &eventRules() const { return rulesOfEvents; }
    void findEvents(const EventRules &rules);
    void stopFindingEvents() { eventsAsked = false; }

    // "Line 1", …, "Zone 1", …
    static QString lineName(int index);
    static QString zoneName(int index);

    // Why a line or a region cannot be on a picture of `size` (empty if it can; a size
    // of 0 × 0 is not known yet, and only the shape is judged).
    static QString lineProblem(const CountingLine &line, const cv::Size &size);
    static QString regionProblem(const SceneRegion &region, const cv::Size &size);
    // What the lines and regions say when they cannot be on a picture of `size`.
    QString problemOn(const cv::Size &size) const;

    // "X1,Y1,X2,Y2" and "X1,Y1,X2,Y2,X3,Y3[,…]", as the command line and the settings
    // write them; false with `problem` saying why when the text is not one.
    static bool parseLine(const QString &text, CountingLine *line, QString *problem);
    static bool parseRegion(const QString &text, SceneRegion::Kind kind, SceneRegion *region, QString *problem);
    // "X1,Y1,X2,Y2:X3,Y3,X4,Y4:METRES", and seconds (0 or more).
    static bool parseSpeedLines(const QString &text, SpeedLines *lines, QString *problem);
    static bool parseSeconds(const QString &text, double *seconds, QString *problem);
    static QString lineText(const CountingLine &line);
    static QString regionText(const SceneRegion &region);
    static QString speedLinesText(const SpeedLines &lines);

    // As the settings keep them for one source, and back.
    QVariantMap toSetting() const;
    static SceneAnalysis fromSetting(const QVariantMap &setting);

    // Where a picture of `size` is looked at: 255 where objects are detected, 0 where not.
    // Empty where everything is.
    cv::Mat detectionMask(const cv::Size &size) const;

private:
    std::vector<CountingLine> countingLines;
    std::vector<SceneRegion> sceneRegions;
    std::vector<std::vector<cv::Point>> zonePolygons;
    std::vector<SpeedLines> speedPairs;
    double loiterLimit = 0;
    bool heatMap = false;
    bool eventsAsked = false;
    EventRules rulesOfEvents;
    int changes = 0;
};

#endif // SCENEANALYSIS_H
