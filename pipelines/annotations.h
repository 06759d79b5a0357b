#ifndef ANNOTATIONS_H
#define ANNOTATIONS_H

#include "picturemarks.h"
#include "sceneanalysis.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// What the recognitions draw beside their boxes: numbers and trails, in lines and
// letters that grow with the picture, so that they read as well at 320 × 240 as at
// 1920 × 1080.

// The automatic recognition's boxes, as it has always drawn them: green, one pixel wide.
void drawBoxes(cv::Mat &image, const std::vector<cv::Rect> &boxes);

// `number` above the top left corner of `box` (inside the picture where that is off
// it), in `colour` on a dark outline.
void drawNumber(cv::Mat &image, const cv::Rect &box, int number, const cv::Scalar &colour);

// The centres an object has passed through, as one line.
void drawTrail(cv::Mat &image, const std::vector<cv::Point> &trail, const cv::Scalar &colour);

// The regions, translucent: ignored ones grey, watched ones yellow.
void drawRegions(cv::Mat &image, const SceneAnalysis &analysis);

#endif // ANNOTATIONS_H
