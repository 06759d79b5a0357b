#ifndef MOTSCORE_H
#define MOTSCORE_H

#include <QString>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// A box of a MOT Challenge file: the ground truth's, or a run's.
struct MotBox
{
    // What a ground-truth row is to the score.
    enum Role {
        Scored,      // an object to be found
        Distractor,  // not scored, and a box matched to it is left out: a distractor
                     // class of MOT16/17/20, or a person marked with confidence 0
        Dropped,     // not scored, and a box on it is scored as any other: another class
    };

    int frame;  // from 1
    int id;
    cv::Rect2d box;
    Role role = Scored;
};

// How well a run's boxes follow the ground truth, as the MOT Challenge's devkit and
// TrackEval count it. A sequence's counts; sequences combine by adding them.
struct MotScore
{
    // HOTA is taken at the localisation thresholds 0.05, 0.10, … 0.95.
    static constexpr int thresholds = 19;
    using PerThreshold = std::array<double, thresholds>;

    // CLEAR MOT: boxes matched at an overlap (IoU) of 0.5 or more.
    int matches = 0;
    int misses = 0;
    int falsePositives = 0;
    int idSwitches = 0;
    int fragmentations = 0;
    int mostlyTracked = 0;  // matched in more than 80 % of its frames
    int partlyTracked = 0;
    int mostlyLost = 0;     // matched in less than 20 % of its frames
    double matchedOverlap = 0;  // the sum of the matches' overlaps

    // Identities: boxes of the best one-to-one map between the ids.
    int idTruePositives = 0;
    int idFalsePositives = 0;
    int idFalseNegatives = 0;

    int truthIds = 0;
    int resultIds = 0;

    // HOTA's counts at each threshold; the association and localisation scores summed
    // over its true positives.
    PerThreshold hotaTruePositives{};
    PerThreshold hotaFalseNegatives{};
    PerThreshold hotaFalsePositives{};
    PerThreshold associationSum{};
    PerThreshold localisationSum{};

    int objects() const { return matches + misses; }
    double mota() const;
    double motp() const;
    double recall() const;
    double precision() const;
    double idf1() const;
    double idPrecision() const;
    double idRecall() const;
    // Means over the thresholds, HOTA of √(DetA·AssA) at each.
    double hota() const;
    double detA() const;
    double assA() const;
    double locA() const;

    MotScore &operator+=(const MotScore &other);

    // "MOTA 0.873 IDF1 0.912 HOTA 0.701 IDSW 2 FP 40 FN 110"
    QString line() const;
};

// Reads a MOT Challenge ground-truth file (frame,id,left,top,width,height,conf,class,
// visibility; the last two may be left out, or be world coordinates as in 2D MOT 2015).
// Rows with confidence 0 are not scored. Where the class column holds the MOT16/17/20
// classes, only pedestrians are scored, and distractors take boxes out of the score;
// `mot20` adds the MOT20 benchmark's non-motorised vehicles to the distractors. False,
// with `error` naming the file and the line, when it cannot be read.
bool readGroundTruth(const QString &path, std::vector<MotBox> *truth, QString *error, bool mot20 = false);

// Reads a tracker's results in the same rows (frame,id,left,top,width,height,…).
// `lastFrame`, where it is known, is the sequence's last frame: a row beyond it is an
// error, as is an id found twice in one frame.
bool readResults(const QString &path, std::vector<MotBox> *boxes, QString *error, int lastFrame = 0);

// The score of `boxes` against `truth`.
// - CLEAR MOT keeps an object's match from the frame before wherever it still holds,
//   and matches the rest of each frame for the greatest overlap; a switch is counted
//   against the id an object was last matched to.
// - IDF1 comes from the best one-to-one map between the ids: every frame in which two
//   boxes overlap at 0.5 or more counts towards it.
// - HOTA matches each frame for the greatest overlap weighted by each pair of ids'
//   alignment over the whole sequence.
MotScore scoreAgainst(const std::vector<MotBox> &truth, const std::vector<MotBox> &boxes);

#endif // MOTSCORE_H
