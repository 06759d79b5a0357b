#ifndef PICTUREMARKS_H
#define PICTUREMARKS_H

#include <opencv2/core.hpp>

#include <string>

// Lines and letters that grow with the picture, so that they read as well at 320 × 240
// as at 1920 × 1080.

// The thickness of a line on a picture of `size`: 1 pixel up to about 540 rows.
int lineThickness(const cv::Size &size);

// The scale of letters on a picture of `size`.
double fontScale(const cv::Size &size);

// `text` with its baseline's left end at `origin`, moved inside the picture, in
// `colour` on a dark outline.
void drawLabel(cv::Mat &image, const std::string &text, cv::Point origin, const cv::Scalar &colour);

#endif // PICTUREMARKS_H
