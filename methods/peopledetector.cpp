#include "peopledetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numeric>

namespace {

// The classifier finds people about 96 pixels tall in its window; a blob is enlarged
// until the people in it are at least that, and the search goes down from there.
constexpr double enlargedBlobHeight = 200;
constexpr double largestEnlargement = 2;
// How the classifier searches: its window's step, the margin it adds round the picture,
// the step from one scale to the next, and how many boxes make a person.
const cv::Size winStride(8, 8);
const cv::Size padding(16, 16);
constexpr double scaleStep = 1.05;
constexpr int groupThreshold = 3;
// Of a box the classifier gives, the person: the window holds a margin around them, wider
// at the sides.
constexpr double personWidth = 0.6;
constexpr double personHeight = 0.8;
constexpr double personTop = 0.07;
// A person moves: this much of their box is foreground.
constexpr double leastForeground = 0.15;
// The classifier's scales and steps are coarse: the top and bottom of a person are where
// their moving pixels begin and end, in the middle half of the box, when that is near.
constexpr double fitReach = 0.15;      // of the box's height, beyond its top and bottom
constexpr double fitLeastLength = 0.5;  // the moving pixels span at least this much of it
// Two boxes are one person when they overlap this much (intersection over union), or the
// smaller lies this much inside the larger.
constexpr double sameOverlap = 0.3;
constexpr double sameInside = 0.7;

double intersection(const cv::Rect &a, const cv::Rect &b)
{
    return (a & b).area();
}

// The surest boxes, leaving out any that is the same person as a surer one.
std::vector<Detection> surestApart(std::vector<Detection> found)
{
    std::sort(found.begin(), found.end(), [](const Detection &a, const Detection &b) { return a.score > b.score; });
    std::vector<Detection> kept;
    for (const Detection &candidate : found) {
        const bool same = std::any_of(kept.begin(), kept.end(), [&candidate](const Detection &other) {
            const double shared = intersection(candidate.box, other.box);
            const double united = candidate.box.area() + other.box.area() - shared;
            return shared > sameOverlap * united
                || shared > sameInside * std::min(candidate.box.area(), other.box.area());
        });
        if (!same)
            kept.push_back(candidate);
    }
    return kept;
}

} // namespace

PeopleDetector::PeopleDetector()
{
    classifier.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
}

void PeopleDetector::learn(const cv::Mat &frame, LearntFrame &learnt)
{
    motion.learn(frame, learnt);
    learnt.found = peopleMoving(frame, learnt.mask);
}

std::vector<Detection> PeopleDetector::peopleMoving(const cv::Mat &frame, const cv::Mat &mask)
{
    std::vector<Detection> found;
    for (const std::vector<cv::Point> &blob : MotionDetector::blobsOf(mask)) {
        const std::vector<Detection> people = peopleAround(frame, mask, cv::boundingRect(blob));
        found.insert(found.end(), people.begin(), people.end());
    }
    return surestApart(found);
}

std::vector<cv::Rect> PeopleDetector::classifierBoxesOver(const cv::Mat &frame)
{
    const double enlargement = largestEnlargement;
    cv::Mat view;
    cv::resize(frame, view, cv::Size(), enlargement, enlargement, cv::INTER_LINEAR);
    std::vector<cv::Rect> boxes;
    std::vector<double> weights;
    classifier.detectMultiScale(view, boxes, weights, 0, winStride, padding, scaleStep, groupThreshold);
    for (cv::Rect &box : boxes)
        box = cv::Rect(cv::Rect2d(box.x / enlargement, box.y / enlargement, box.width / enlargement,
                                  box.height / enlargement));
    return boxes;
}

std::vector<Detection> PeopleDetector::peopleAround(const cv::Mat &frame, const cv::Mat &mask, const cv::Rect &blob)
{
    // Around the blob, room for a whole person beside or above the part that moves.
    const int margin = std::max(blob.height, 40) / 2;
    const cv::Rect picture(0, 0, frame.cols, frame.rows);
    const cv::Rect around = cv::Rect(blob.x - margin, blob.y - margin, blob.width + 2 * margin,
                                     blob.height + 2 * margin) & picture;
    const double enlargement = std::clamp(enlargedBlobHeight / blob.height, 1.0, largestEnlargement);
    cv::Mat view;
    cv::resize(frame(around), view, cv::Size(), enlargement, enlargement, cv::INTER_LINEAR);
    if (view.cols < classifier.winSize.width || view.rows < classifier.winSize.height)
        return {};

    std::vector<cv::Rect> boxes;
    std::vector<double> weights;
    classifier.detectMultiScale(view, boxes, weights, 0, winStride, padding, scaleStep, groupThreshold);
    std::vector<Detection> people;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const double width = boxes[i].width / enlargement, height = boxes[i].height / enlargement;
        const cv::Rect2d person(around.x + boxes[i].x / enlargement + width * (1 - personWidth) / 2,
                                around.y + boxes[i].y / enlargement + height * personTop, width * personWidth,
                                height * personHeight);
        const cv::Rect box = cv::Rect(person) & picture;
        if (box.empty() || cv::countNonZero(mask(box)) < leastForeground * box.area())
            continue;
        people.push_back({fitToMovingPixels(box, mask), Detection::pedestrian, i < weights.size() ? weights[i] : 0.0});
    }
    return people;
}

cv::Rect PeopleDetector::fitToMovingPixels(const cv::Rect &box, const cv::Mat &mask)
{
    const cv::Rect middle(box.x + box.width / 4, 0, std::max(1, box.width / 2), 1);
    const int reach = static_cast<int>(fitReach * box.height);
    const int from = std::max(0, box.y - reach), to = std::min(mask.rows, box.y + box.height + reach);
    int top = -1, bottom = -1;
    for (int y = from; y < to; ++y) {
        // Two pixels make a row of the person, not a speck.
        if (cv::countNonZero(mask(middle + cv::Point(0, y))) >= 2) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0 || bottom - top < fitLeastLength * box.height || top > box.y + box.height / 4
        || bottom < box.y + box.height * 3 / 4)
        return box;
    return cv::Rect(box.x, top, box.width, bottom + 1 - top);
}

std::vector<Detection> PeopleDetector::detect(LearntFrame &learnt, const cv::Mat &lookAt)
{
    if (lookAt.empty())
        return learnt.found;
    cv::bitwise_and(learnt.mask, lookAt, learnt.mask);
    // A person stands where their feet are.
    std::vector<Detection> found;
    for (const Detection &person : learnt.found) {
        const cv::Point feet(person.box.x + person.box.width / 2, person.box.y + person.box.height - 1);
        if (lookAt.at<uchar>(feet) != 0)
            found.push_back(person);
    }
    return found;
}
