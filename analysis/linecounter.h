#ifndef LINECOUNTER_H
#define LINECOUNTER_H

#include "analysis.h"
#include "identitytracker.h"
#include "sceneanalysis.h"

#include <map>
#include <vector>

// An object whose centre crossed a line in a frame.
struct Crossing
{
    int line;       // its index among the lines
    int track;      // the object's number
    int direction;  // +1 from the line's left to its right, −1 the other way
    int classId = 0;
};

struct LineCount
{
    int forward = 0;   // +1 crossings
    int backward = 0;  // −1 crossings
};

// Where between `a` and `b` (0 at `a`, 1 at `b`) the path from one to the other crosses
// `line` between its ends; −1 where it does not. A point on the line is on neither side.
double crossingAlong(const CountingLine &line, const cv::Point2d &a, const cv::Point2d &b);

// Counts the objects that cross each line, by where their centres were when last seen
// on either side of it and where they are now: a row "frame,line,track,direction" for
// each crossing, and the counts of each class apart.
class LineCounter : public Analysis
{
public:
    static const AnalysisTable crossingRows;

    // The objects shown in the next frame; returns the crossings in it. The lines may
    // have grown since the last frame; fewer lines start the counts again.
    std::vector<Crossing> update(const std::vector<CountingLine> &lines, const std::vector<IdentifiedObject> &objects);
    const std::vector<LineCount> &counts() const { return lineCounts; }

    std::vector<const AnalysisTable *> tables() const override { return {&crossingRows}; }
    void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) override;
    // The objects' numbers start again (a seek): where they were is forgotten, the counts kept.
    void forgetObjects(const AnalysedFrame &, std::vector<AnalysisRow> &) override { lastSeen.clear(); }
    // Each line with an arrow across it the way that counts +1, its name and its counts.
    void drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const override;
    QJsonValue summary(const SceneAnalysis &scene) const override;

private:
    std::vector<LineCount> lineCounts;
    std::vector<std::map<int, LineCount>> countsByClass;  // for each line, where classes are told
    std::map<std::pair<int, size_t>, cv::Point2d> lastSeen;  // (object, line) → centre off the line
};

#endif // LINECOUNTER_H
