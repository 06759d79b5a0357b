#ifndef ZONECOUNTER_H
#define ZONECOUNTER_H

#include "analysis.h"

#include <map>
#include <vector>

// Who is in each zone, for how long, and who loiters there. An object is in a zone when
// the bottom centre of its box, where it stands, is inside the polygon. A row
// "frame,time,zone,class,count" each time a zone's count of a class changes, and a row
// "zone,track,class,enter_frame,leave_frame,enter_time,leave_time,seconds" each time an
// object leaves a zone, in the first frame that does not show it inside; when the run
// ends with it inside, in the last frame. An object that goes unseen inside (it stood
// still, or was hidden) stays for a while: if it comes back inside, it never left; if
// not, it left when it was first missed, and its rows say so as soon as that is known.
class ZoneCounter : public Analysis
{
public:
    static const AnalysisTable occupancyRows;
    static const AnalysisTable dwellRows;

    std::vector<const AnalysisTable *> tables() const override { return {&occupancyRows, &dwellRows}; }
    void observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) override;
    void forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows) override;
    void finish(const AnalysedFrame &last, std::vector<AnalysisRow> &rows) override;
    // Each zone outlined, with its name and how many are in it now.
    void drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const override;
    // The loiterers' boxes, in red.
    void drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const override;
    QJsonValue summary(const SceneAnalysis &scene) const override;

private:
    struct Stay
    {
        int classId = 0;
        int enterFrame = 0;
        double enterTime = 0;
        bool loitering = false;
        bool missed = false;  // not seen inside since `missedFrame`
        int missedFrame = 0;
        double missedTime = 0;
    };
    struct Loiterer
    {
        int track = 0;
        int classId = 0;
        int enterFrame = 0;
        double enterTime = 0;
        double seconds = 0;  // in the zone so far, or in all
    };
    struct Zone
    {
        std::map<int, Stay> stays;  // by track
        std::map<int, int> counts;  // by class, now (the stays)
        std::map<int, int> peaks;   // by class, the most at once
        std::map<int, int> entries; // by class
        int peak = 0;               // of all classes at once
        std::vector<Loiterer> loiterers;
    };

    // A change of a zone's count of a class, dated: the rows of a frame say each class once.
    struct Change
    {
        int frame;
        double time;
        int classId;
        int before;  // the count before it
        int delta;   // +1 in, −1 out
    };

    void enter(size_t zone, const IdentifiedObject &object, const AnalysedFrame &frame, std::vector<Change> &changes);
    void leave(size_t zone, int track, int frame, double time, std::vector<Change> &changes,
               std::vector<AnalysisRow> &rows);
    void leaveAll(size_t zone, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows);
    void writeChanges(size_t zone, const std::vector<Change> &changes, std::vector<AnalysisRow> &rows);

    // How long an object missed inside is still taken to be there: as long as the
    // identities keep a track that finds no box, at their usual rates.
    static constexpr double secondsMissed = 2;

    std::vector<Zone> zones;
    std::vector<int> loiteringTracks;  // in this frame, in any zone
};

#endif // ZONECOUNTER_H
