/*
 * Keeps, for each track, where its foot last stood and since when. hold returns the boxes of
 * tracks that have not stood still for more than parkedSeconds.
 */
#include "standingobjects.h"

#include <algorithm>

std::vector<cv::Rect> StandingObjects::hold(const std::vector<IdentifiedObject> &objects, double time)
{
    std::map<int, Still> seen;
    std::vector<cv::Rect> boxes;
    for (const IdentifiedObject &object : objects) {
        const cv::Point2d foot(object.box.x + object.box.width / 2.0, object.box.y + object.box.height);
        // Moved by more than a tenth of its height: it is not parked.
        const auto known = still.find(object.id);
        // A track that moves less than the larger of 2 pixels and a tenth of its height keeps its
        // old spot and time; a 150-pixel box may drift 15.
        Still here = known != still.end() && cv::norm(known->second.at - foot) <= std::max(2.0, object.box.height / 10.0)
            ? known->second
            : Still{foot, time};
        seen[object.id] = here;
        if (time - here.since <= parkedSeconds)
            boxes.push_back(object.box);
    }
    // Tracks that are absent from this frame are dropped here.
    still.swap(seen);
    return boxes;
}
