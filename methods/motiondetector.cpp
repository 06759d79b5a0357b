/*
 * Each frame is learnt into the MOG2 model, giving a mask with shadows removed, cleaned by erosion
 * then dilation at kernel sizes scaled with the frame's height, and with its outer outlines
 * filled. learn must run before detect on the same LearntFrame, which then boxes the mask's blobs;
 * holdStill only affects the model's next learnt frame.
 */
#include "motiondetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// The cleaning and the smallest object are set for a picture 576 rows high and scaled
// with the picture's height.
constexpr double referenceHeight = 576;
constexpr double smallestArea = 150;

int oddSize(double size, int least)
{
    // Rounds to nearest, never below `least`, then sets the low bit so the kernel is odd: at 1080
    // rows, 3 × 1.875 = 5.625 gives 6, then 7.
    const int whole = std::max(least, static_cast<int>(size + 0.5));
    return whole | 1;
}

} // namespace

MotionDetector::MotionDetector()
    : model(500, 16, true)
{
}

void MotionDetector::learn(const cv::Mat &frame, LearntFrame &learnt)
{
    cv::Mat &mask = learnt.mask;
    // A negative rate picks the model's automatic rate.
    model.apply(frame, mask, -1);
    // Shadows are marked 127, and are not objects.
    cv::threshold(mask, mask, 200, 255, cv::THRESH_BINARY);

    const double scale = frame.rows / referenceHeight;
    const int erosion = oddSize(3 * scale, 3);
    const int dilation = oddSize(5 * scale, 5);
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(erosion, erosion)));
    cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(dilation, dilation)));

    // An object is solid: what its outline encloses moves with it.
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::drawContours(mask, outlines, -1, cv::Scalar(255), cv::FILLED);
    // This detector leaves `found` empty; its boxes come from detect.
    learnt.found.clear();
}

void MotionDetector::holdStill(const std::vector<cv::Rect> &boxes)
{
    model.holdNextFrame(boxes);
}

std::vector<Detection> MotionDetector::detect(LearntFrame &learnt, const cv::Mat &lookAt)
{
    // An empty lookAt keeps the whole mask.
    if (!lookAt.empty())
        cv::bitwise_and(learnt.mask, lookAt, learnt.mask);
    std::vector<Detection> found;
    for (const std::vector<cv::Point> &blob : blobsOf(learnt.mask))
        found.push_back({cv::boundingRect(blob), Detection::anyObject, 1.0});
    return found;
}

std::vector<std::vector<cv::Point>> MotionDetector::blobsOf(const cv::Mat &mask)
{
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const double scale = mask.rows / referenceHeight;
    // Area scales with height squared: at 1080 rows, 150 × 1.875² ≈ 527 pixels.
    const double least = smallestArea * scale * scale;
    outlines.erase(std::remove_if(outlines.begin(), outlines.end(),
                                  [least](const std::vector<cv::Point> &outline) {
                                      return cv::contourArea(outline) < least;
                                  }),
                   outlines.end());
    return outlines;
}
