#include "standingobjects.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

cv::Mat StandingObjects::hold(const std::vector<IdentifiedObject> &objects, double time, const cv::Size &size)
{
    std::map<int, Still> seen;
    cv::Mat mask;
    for (const IdentifiedObject &object : objects) {
        const cv::Point2d foot(object.box.x + object.box.width / 2.0, object.box.y + object.box.height);
        // Moved by more than a tenth of its height: it is not parked.
        const auto known = still.find(object.id);
        Still here = known != still.end() && cv::norm(known->second.at - foot) <= std::max(2.0, object.box.height / 10.0)
            ? known->second
            : Still{foot, time};
        seen[object.id] = here;
        if (time - here.since > parkedSeconds)
            continue;
        const cv::Rect box = object.box & cv::Rect(cv::Point(), size);
        if (box.empty())
            continue;
        if (mask.empty())
            mask = cv::Mat::zeros(size, CV_8UC1);
        mask(box).setTo(255);
    }
    still.swap(seen);
    return mask;
}
