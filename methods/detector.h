#ifndef DETECTOR_H
#define DETECTOR_H

#include <opencv2/core.hpp>

#include <vector>

// Something found in a frame.
struct Detection
{
    // The classes as the MOT Challenge numbers them; 0 for a moving object of any kind.
    static constexpr int anyObject = 0;
    static constexpr int pedestrian = 1;

    cv::Rect box;
    int classId = anyObject;
    double score = 1.0;  // how sure the detector is; comparable within one detector only
};

// What a detector learnt of one frame: its foreground mask, 0 and 255 (empty for a
// detector without one), and what it found there before the regions were applied.
struct LearntFrame
{
    cv::Mat mask;
    std::vector<Detection> found;
};

// Turns each frame of a video, in order, into detections. A frame is learnt first (the
// heavy part, which may run on a thread of its own while the frame before is detected),
// then detected, where the regions let objects be.
class Detector
{
public:
    virtual ~Detector() = default;

    // Learns `frame` into the detector's models, leaving in `learnt` what detect() needs.
    virtual void learn(const cv::Mat &frame, LearntFrame &learnt) = 0;
    // The detections of a learnt frame outside the places where `lookAt` (if not empty)
    // is 0; its mask is cleared there.
    virtual std::vector<Detection> detect(LearntFrame &learnt, const cv::Mat &lookAt) = 0;
    // The pixels in `boxes` are not learnt from the next frame learnt, so that what stands
    // there stays found. Not every detector can; those that cannot learn as ever.
    virtual void holdStill(const std::vector<cv::Rect> &boxes) { (void)boxes; }
    // True when an object may go undetected while its pixels still move (a person half
    // hidden): the mask then helps to follow it.
    virtual bool missesWhatStillMoves() const { return false; }
};

#endif // DETECTOR_H
