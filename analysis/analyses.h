#ifndef ANALYSES_H
#define ANALYSES_H

#include "analysis.h"
#include "linecounter.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <vector>

// A command-line option that asks a scene for an analysis, as the settings kept for each
// source keep it too.
struct AnalysisOption
{
    const char *name;         // "zone": --zone
    const char *valueName;    // "X1,Y1,X2,Y2,X3,Y3[,…]", or null for a switch
    const char *description;  // in the "RunOptions" context of the translations
    const char *settingKey;   // "zones"
    // Adds what `text` says (a switch's is ignored) to `scene`, or says why it cannot.
    bool (*add)(SceneAnalysis &scene, const QString &text, QString *problem);
    // What `scene` holds of it, as texts that `add` reads back.
    QStringList (*texts)(const SceneAnalysis &scene);
};

// An analysis that a run can make: one line of the table in analyses.cpp.
struct AnalysisKind
{
    QString key;           // its part of summary.json, and its column in summary.csv
    std::vector<AnalysisOption> options;
    QStringList suffixes;  // the files it keeps beside the others
    bool (*asked)(const SceneAnalysis &scene);
    std::unique_ptr<Analysis> (*make)();
    // Its summary part in a few words, for the table of summaries.
    QString (*column)(const QJsonValue &part);
};

// The table of analyses, in the order they are made, drawn and summed up.
const std::vector<AnalysisKind> &analysisKinds();

// The analyses of one run: each made once its scene asks for it (the window may add
// lines or zones during the run), then fed every frame.
class Analyses
{
public:
    // The files of the analyses that `scene` asks for now.
    static std::vector<const AnalysisTable *> tablesFor(const SceneAnalysis &scene);

    void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows);
    void forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows);
    void finish(const AnalysedFrame &last, std::vector<AnalysisRow> &rows);
    // What the scene asks for is drawn at once, even before a frame has been observed
    // with it (a line drawn on a paused picture).
    void drawBeneath(cv::Mat &image, const SceneAnalysis &scene);
    void drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const;
    // The parts of the summary, by key, of the analyses made or asked for.
    QJsonObject summary(const SceneAnalysis &scene) const;
    std::vector<AnalysisPicture> pictures() const;
    // The counts at the lines so far, for the window's status bar.
    std::vector<LineCount> lineCounts() const;

private:
    void makeAsked(const SceneAnalysis &scene);

    std::vector<std::unique_ptr<Analysis>> made;  // one for each kind, or none
};

#endif // ANALYSES_H
