/*
 * Accumulates where objects stand into a float heat image the size of the frames. It also keeps a
 * slow background average, so the final picture shows the scene mostly without passers-by. observe
 * does both on each frame, drawBeneath tints the live image, and pictures draws the heat over the
 * background when the run ends.
 */
#include "heatmap.h"

#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <algorithm>

void HeatMap::observe(const SceneAnalysis &, const AnalysedFrame &frame, std::vector<AnalysisRow> &)
{
    const cv::Mat &picture = *frame.picture;
    // A change of frame size throws both images away, since their pixels no longer line up.
    if (heat.size() != picture.size()) {
        heat = cv::Mat::zeros(picture.size(), CV_32F);
        background.release();
    }
    // The background: an average of a frame now and then, in which passers-by fade.
    if (background.empty())
        picture.convertTo(background, CV_32FC3);
    else if (frames % 32 == 0)
        cv::accumulateWeighted(picture, background, 0.1);
    ++frames;

    const cv::Rect whole(cv::Point(), picture.size());
    for (const IdentifiedObject &object : *frame.objects) {
        const cv::Point foot(object.box.x + object.box.width / 2, object.box.y + object.box.height);
        // A box 60 pixels wide gives half-axes of 30 by 10 pixels, centred at the bottom middle of
        // the box.
        const cv::Size axes(std::max(1, object.box.width / 2), std::max(1, object.box.width / 6));
        const cv::Rect around = cv::Rect(foot - cv::Point(axes), foot + cv::Point(axes) + cv::Point(1, 1)) & whole;
        int pixels = 0;
        cv::Mat footprint;
        if (!around.empty()) {
            footprint = cv::Mat::zeros(around.size(), CV_8U);
            cv::ellipse(footprint, foot - around.tl(), axes, 0, 0, 360, cv::Scalar(255), cv::FILLED);
            pixels = cv::countNonZero(footprint);
        }
        if (pixels > 0) {
            cv::Mat part = heat(around);
            // Each pixel of the footprint that lies inside the picture gets 1/pixels. So an object
            // adds exactly one unit, however large or clipped its footprint.
            cv::add(part, cv::Scalar(1.0 / pixels), part, footprint);
        } else {
            // Standing off the picture: its unit goes to the nearest pixel.
            heat.at<float>(std::clamp(foot.y, 0, heat.rows - 1), std::clamp(foot.x, 0, heat.cols - 1)) += 1.0f;
        }
        ++objectFrames;
    }
}

void HeatMap::drawHeat(cv::Mat &picture, const cv::Mat &heat)
{
    double hottest = 0;
    cv::minMaxLoc(heat, nullptr, &hottest);
    if (hottest <= 0 || heat.size() != picture.size())
        return;
    cv::Mat level, colours;
    // A pixel with a quarter of the hottest heat is shown at about half level.
    cv::sqrt(heat / hottest, level);  // so that a path walked once still shows
    level.convertTo(level, CV_8U, 255);
    cv::applyColorMap(level, colours, cv::COLORMAP_JET);
    cv::Mat blended;
    cv::addWeighted(picture, 0.4, colours, 0.6, 0, blended);
    // Only pixels whose level is above 0 are blended; the rest of the picture keeps its own
    // colours.
    blended.copyTo(picture, level > 0);
}

void HeatMap::drawBeneath(cv::Mat &image, const SceneAnalysis &) const
{
    drawHeat(image, heat);
}

QJsonValue HeatMap::summary(const SceneAnalysis &) const
{
    return QJsonObject{{"objectFrames", objectFrames}, {"heat", heat.empty() ? 0.0 : cv::sum(heat)[0]}};
}

std::vector<AnalysisPicture> HeatMap::pictures() const
{
    // No frame was observed, so there is no background to draw on.
    if (background.empty())
        return {};
    cv::Mat picture;
    background.convertTo(picture, CV_8UC3);
    drawHeat(picture, heat);
    return {{".heatmap.png", picture}};
}
