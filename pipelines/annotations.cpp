/*
 * Draws a recognition's marks onto a picture in place: plain green boxes, an id number beside its
 * box, an object's trail as a polyline, and translucent tints over the scene regions. Number and
 * trail sizes come from fontScale and lineThickness of the picture's size.
 */
#include "annotations.h"

#include "picturemarks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

void drawBoxes(cv::Mat &image, const std::vector<cv::Rect> &boxes)
{
    for (const cv::Rect &box : boxes)
        cv::rectangle(image, box, cv::Scalar(0, 255, 0), 1, cv::LINE_8, 0);
}

void drawNumber(cv::Mat &image, const cv::Rect &box, int number, const cv::Scalar &colour)
{
    const std::string text = std::to_string(number);
    const double scale = fontScale(image.size());
    const int thickness = lineThickness(image.size());
    int baseline = 0;
    const cv::Size extent = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    const int margin = thickness + 1;
    cv::Point origin(box.x, box.y - margin);
    // When the text would rise above row 0 it moves below the box. For example, with box.y 5,
    // margin 2 and text height 12, origin.y is 3, and 3 − 12 < 0, so the text goes to the box's
    // bottom + 12 + 2.
    if (origin.y - extent.height < 0)
        origin.y = box.y + box.height + extent.height + margin;  // below the box, at the top of the picture
    drawLabel(image, text, origin, colour);
}

void drawTrail(cv::Mat &image, const std::vector<cv::Point> &trail, const cv::Scalar &colour)
{
    // One point or none makes no line, so nothing is drawn.
    if (trail.size() >= 2)
        cv::polylines(image, trail, false, colour, lineThickness(image.size()), cv::LINE_AA);
}

void drawRegions(cv::Mat &image, const SceneAnalysis &analysis)
{
    if (analysis.regions().empty())
        return;
    cv::Mat tinted = image.clone();
    for (const SceneRegion &region : analysis.regions())
        cv::fillPoly(tinted, std::vector<std::vector<cv::Point>>{region.corners},
                     region.kind == SceneRegion::Ignore ? cv::Scalar(128, 128, 128) : cv::Scalar(0, 220, 255));
    // Blends the tinted copy at 35% over the original at 65%. Pixels outside every region are
    // equal in both copies, so they keep their colour.
    cv::addWeighted(tinted, 0.35, image, 0.65, 0, image);
}
