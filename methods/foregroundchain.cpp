#include "foregroundchain.h"

#include "mog2model.h"

#include <opencv2/imgproc.hpp>

ForegroundChain::ForegroundChain(cv::Ptr<cv::BackgroundSubtractor> model, const SizeBand &band)
    : model(std::move(model))
    , band(band)
{
}

void ForegroundChain::learn(const cv::Mat &frame, LearntFrame &learnt)
{
    learnForeground(frame, *model, learnt.mask);
}

void ForegroundChain::holdStill(const std::vector<cv::Rect> &boxes)
{
    if (auto *ours = dynamic_cast<Mog2Model *>(model.get()))
        ours->holdNextFrame(boxes);
}

std::vector<Detection> ForegroundChain::detect(LearntFrame &learnt, const cv::Mat &lookAt)
{
    std::vector<Detection> found;
    for (const cv::Rect &box : findObjectsInForeground(learnt.mask, band, lookAt))
        found.push_back({box, Detection::anyObject, 1.0});
    return found;
}

void learnForeground(const cv::Mat &frame, cv::BackgroundSubtractor &model, cv::Mat &foreground)
{
    model.apply(frame, foreground, 0.03);
    // A MOG2 mask without shadows holds only 0 and 255 already: the threshold would
    // change nothing, and costs 2 to 5 % of a frame.
    const auto *mog2 = dynamic_cast<const cv::BackgroundSubtractorMOG2 *>(&model);
    if (!mog2 || mog2->getDetectShadows())
        cv::threshold(foreground, foreground, 25, 255, cv::THRESH_BINARY);

    // Erode away speckle, then dilate more than was eroded to join the pieces of one object.
    cv::Mat kernel_erode = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5), cv::Point(-1, -1));
    cv::Mat kernel_dilate = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(11, 11), cv::Point(-1, -1));
    cv::erode(foreground, foreground, kernel_erode, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
    cv::dilate(foreground, foreground, kernel_dilate, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
}

std::vector<cv::Rect> findObjectsInForeground(cv::Mat &foreground, const SizeBand &band, const cv::Mat &lookAt)
{
    // What lies in an ignored region, or outside the watched ones, makes no blob.
    if (!lookAt.empty())
        cv::bitwise_and(foreground, lookAt, foreground);

    return findMiddlingContours(foreground, band);
}

std::vector<cv::Rect> findMiddlingContours(const cv::Mat &mask, const SizeBand &band)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));

    std::vector<cv::Rect> boxes;
    std::vector<cv::Point> hull;
    for (size_t i = 0; i < contours.size(); ++i) {
        // Judge the size by the hull, so that a ragged outline counts as the object it encloses,
        // but box the contour itself.
        cv::convexHull(contours[i], hull, false, true);
        const double area = cv::contourArea(hull, false);
        if (band.admits(area))
            boxes.push_back(cv::boundingRect(contours[i]));
    }
    return boxes;
}
