#ifndef ANALYSIS_H
#define ANALYSIS_H

#include "identitytracker.h"
#include "sceneanalysis.h"

#include <QJsonValue>
#include <QString>

#include <opencv2/core.hpp>

#include <vector>

// One frame as the analyses see it: the objects followed in it, and when it is shown.
struct AnalysedFrame
{
    int number = 0;  // the source's frame number, from 1
    double time = 0; // seconds from the source's start
    const cv::Mat *picture = nullptr;  // the frame itself, before anything is drawn on it
    const std::vector<IdentifiedObject> *objects = nullptr;
};

// A file of rows that an analysis keeps beside the others: NAME + suffix, its header first.
struct AnalysisTable
{
    QString suffix;  // ".zones.csv", …
    QString header;  // "frame,time,zone,class,count"
};

// A row for one of those files.
struct AnalysisRow
{
    const AnalysisTable *table;
    QString text;  // without its line end
};

// A picture that an analysis keeps when the run ends: NAME + suffix.
struct AnalysisPicture
{
    QString suffix;  // ".heatmap.png"
    cv::Mat picture;
};

// A question asked of a scene, answered from the objects followed frame by frame: it
// draws its answer on the picture, writes its rows as they come, and gives its part of
// the run's summary. Each reads what it is asked from the scene at every frame, since
// the window may change it during a run.
class Analysis
{
public:
    virtual ~Analysis() = default;

    // The files its rows go to, even when it writes none.
    virtual std::vector<const AnalysisTable *> tables() const { return {}; }
    // The next frame; its rows are added to `rows`.
    virtual void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) = 0;
    // The objects' numbers start again (a seek): what is under way ends at `frame`.
    virtual void forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
    {
        (void)frame;
        (void)rows;
    }
    // The run ends after `last`: what is under way is written.
    virtual void finish(const AnalysedFrame &last, std::vector<AnalysisRow> &rows)
    {
        (void)last;
        (void)rows;
    }
    // Drawn beneath the objects' boxes, and over them.
    virtual void drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const
    {
        (void)image;
        (void)scene;
    }
    virtual void drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const
    {
        (void)image;
        (void)objects;
    }
    // Its part of the summary, under its key in the analyses' table.
    virtual QJsonValue summary(const SceneAnalysis &scene) const = 0;
    virtual std::vector<AnalysisPicture> pictures() const { return {}; }
};

#endif // ANALYSIS_H
