#ifndef STANDINGOBJECTS_H
#define STANDINGOBJECTS_H

#include "identitytracker.h"

#include <map>
#include <vector>

// Where the objects followed stand, as pixels a background model should not learn: a
// person who stops for minutes stays found, rather than fading into the background
// within seconds. An object that has not moved for `parkedSeconds` is let go: a parked
// car becomes part of the scene.
class StandingObjects
{
public:
    static constexpr double parkedSeconds = 600;

    // The objects shown in a frame at `time`; returns the boxes to hold.
    std::vector<cv::Rect> hold(const std::vector<IdentifiedObject> &objects, double time);
    void forget() { still.clear(); }

private:
    struct Still
    {
        cv::Point2d at;  // where it stood when it last moved
        double since = 0;
    };
    std::map<int, Still> still;  // by track
};

#endif // STANDINGOBJECTS_H
