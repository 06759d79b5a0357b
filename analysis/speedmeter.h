#ifndef SPEEDMETER_H
#define SPEEDMETER_H

#include "analysis.h"

#include <map>
#include <vector>

// The speed of each object that crosses both lines of a pair, either way: the distance
// between them over the time between its crossings, timed within the frame by where
// the line cut the path of its standing point. A row
// "track,class,frame_a,frame_b,seconds,metres_per_second,km_per_hour" for each, and the
// speed shown beside the object for two seconds.
class SpeedMeter : public Analysis
{
public:
    static const AnalysisTable speedRows;

    std::vector<const AnalysisTable *> tables() const override { return {&speedRows}; }
    void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) override;
    void forgetObjects(const AnalysedFrame &, std::vector<AnalysisRow> &) override { paths.clear(); }
    void drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const override;
    void drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const override;
    QJsonValue summary(const SceneAnalysis &scene) const override;

private:
    struct Path
    {
        cv::Point2d last;
        double lastTime = 0;
        int lastFrame = 0;
        int firstLine = 0;  // 1 or 2 once it has crossed one of them; 0 before
        double crossedAt = 0;
        int crossedFrame = 0;
    };
    struct Shown
    {
        QString text;
        double until = 0;
    };

    std::map<std::pair<size_t, int>, Path> paths;  // by pair and track
    std::map<int, Shown> shown;                    // by track
    std::vector<std::vector<double>> measured;     // metres a second, for each pair
    double now = 0;
};

#endif // SPEEDMETER_H
