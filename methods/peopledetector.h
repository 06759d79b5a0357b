#ifndef PEOPLEDETECTOR_H
#define PEOPLEDETECTOR_H

#include "motiondetector.h"

#include <opencv2/objdetect.hpp>

// Moving people: the moving objects of MotionDetector, each looked at closely by OpenCV's
// HOG people detector (64×128), at the scales that fit it. What moves but is no person
// (a shadow, a car, noise) gives nothing; a group the mask joins gives a box a person.
class PeopleDetector : public Detector
{
public:
    PeopleDetector();

    void learn(const cv::Mat &frame, LearntFrame &learnt) override;
    std::vector<Detection> detect(LearntFrame &learnt, const cv::Mat &lookAt) override;
    bool missesWhatStillMoves() const override { return true; }
    void holdStill(const std::vector<cv::Rect> &boxes) override { motion.holdStill(boxes); }

    // The people the classifier finds around the moving blobs of `mask`, one box each.
    std::vector<Detection> peopleMoving(const cv::Mat &frame, const cv::Mat &mask);
    // The classifier's boxes over a whole picture, at every scale it uses around the blobs
    // (the picture enlarged as the smallest blob's surroundings are), in its pixels: what
    // looking only around motion saves.
    std::vector<cv::Rect> classifierBoxesOver(const cv::Mat &frame);

private:
    std::vector<Detection> peopleAround(const cv::Mat &frame, const cv::Mat &mask, const cv::Rect &blob);
    // `box` with its top and bottom where the person's moving pixels are, if that is near.
    static cv::Rect fitToMovingPixels(const cv::Rect &box, const cv::Mat &mask);

    MotionDetector motion;
    cv::HOGDescriptor classifier;
};

#endif // PEOPLEDETECTOR_H
