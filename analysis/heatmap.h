#ifndef HEATMAP_H
#define HEATMAP_H

#include "analysis.h"

// Where the objects have been: each object in each frame adds one unit of heat, spread
// evenly over its footprint, a flat ellipse as wide as its box around where it stands.
// So the heat of the whole picture is the object-frames seen. Kept as NAME.heatmap.png,
// the heat over the scene's background.
class HeatMap : public Analysis
{
public:
    void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) override;
    void drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const override;
    QJsonValue summary(const SceneAnalysis &scene) const override;
    std::vector<AnalysisPicture> pictures() const override;

    // The heat drawn over `picture`: colder blue to hotter red, the coldest not at all.
    static void drawHeat(cv::Mat &picture, const cv::Mat &heat);

private:
    cv::Mat heat;        // CV_32F, the picture's size
    cv::Mat background;  // CV_32FC3, a slow average of the frames
    int frames = 0;
    long long objectFrames = 0;
};

#endif // HEATMAP_H
