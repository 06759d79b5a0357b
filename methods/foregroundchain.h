#ifndef FOREGROUNDCHAIN_H
#define FOREGROUNDCHAIN_H

#include "detector.h"
#include "sizeband.h"

#include <opencv2/video/background_segm.hpp>

// The automatic recognition's detector as it always was: a background model, its mask
// thresholded, eroded and dilated, and a box around every outer contour whose convex
// hull's area is in the size band.
class ForegroundChain : public Detector
{
public:
    ForegroundChain(cv::Ptr<cv::BackgroundSubtractor> model, const SizeBand &band);

    void learn(const cv::Mat &frame, LearntFrame &learnt) override;
    std::vector<Detection> detect(LearntFrame &learnt, const cv::Mat &lookAt) override;
    void holdStill(const std::vector<cv::Rect> &boxes) override;

private:
    cv::Ptr<cv::BackgroundSubtractor> model;
    SizeBand band;
};

// Learns `frame` into `model`, leaving in `foreground` its mask of moving pixels as 0 and
// 255, eroded and dilated.
void learnForeground(const cv::Mat &frame, cv::BackgroundSubtractor &model, cv::Mat &foreground);
// The boxes of the objects in a mask learnForeground left, cleared first where `lookAt`
// (if any) is 0.
std::vector<cv::Rect> findObjectsInForeground(cv::Mat &foreground, const SizeBand &band = SizeBand(),
                                              const cv::Mat &lookAt = cv::Mat());
// The boxes of the outer contours of the binary `mask` whose convex hull's area is in `band`.
std::vector<cv::Rect> findMiddlingContours(const cv::Mat &mask, const SizeBand &band = SizeBand());

#endif // FOREGROUNDCHAIN_H
