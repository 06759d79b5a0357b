/*
 * Sizes marks by the picture's smaller side and draws labels kept inside it: a black pass two
 * pixels thicker goes down first, then the colour over it, which gives the outline.
 */
#include "picturemarks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

double fontScale(const cv::Size &size)
{
    // 240 rows give the floor of 0.4; 1080 rows give 1.8.
    return std::max(0.4, std::min(size.width, size.height) / 600.0);
}

int lineThickness(const cv::Size &size)
{
    // Rounds the smaller side to the nearest 360: 539 rows give 1, 540 give 2, 1080 give 3.
    return std::max(1, (std::min(size.width, size.height) + 180) / 360);
}

void drawLabel(cv::Mat &image, const std::string &text, cv::Point origin, const cv::Scalar &colour)
{
    const double scale = fontScale(image.size());
    const int thickness = lineThickness(image.size());
    int baseline = 0;
    const cv::Size extent = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    origin.x = std::clamp(origin.x, 0, std::max(0, image.cols - extent.width));
    origin.y = std::clamp(origin.y, extent.height, std::max(extent.height, image.rows - baseline));
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0), thickness + 2, cv::LINE_AA);
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, colour, thickness, cv::LINE_AA);
}
