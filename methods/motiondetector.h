#ifndef MOTIONDETECTOR_H
#define MOTIONDETECTOR_H

#include "detector.h"
#include "mog2model.h"

// Every moving object, for analysis: MOG2 with shadow detection, its shadows removed, at
// the automatic learning rate, which settles on the model's history and so suits long
// scenes; the mask lightly cleaned at a size fit for the picture, and its holes filled.
// Anything larger than a speck is boxed: there is no size band.
class MotionDetector : public Detector
{
public:
    MotionDetector();

    void learn(const cv::Mat &frame, LearntFrame &learnt) override;
    std::vector<Detection> detect(LearntFrame &learnt, const cv::Mat &lookAt) override;
    void holdStill(const std::vector<cv::Rect> &boxes) override;

    // The outer contours of a mask that are more than a speck in a picture of its size.
    static std::vector<std::vector<cv::Point>> blobsOf(const cv::Mat &mask);

private:
    Mog2Model model;
};

#endif // MOTIONDETECTOR_H
