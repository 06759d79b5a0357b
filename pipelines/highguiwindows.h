#ifndef HIGHGUIWINDOWS_H
#define HIGHGUIWINDOWS_H

#include <opencv2/core.hpp>

#include <functional>
#include <string>

// The HighGUI windows a recognition opens ("output"), as the program serves them:
// shown so that the waits which serve HighGUI know of them, and destroyed only once
// the HighGUI call under way has returned, since destroying a window from inside its
// own callback crashes some HighGUI back ends.
class HighGuiWindows
{
public:
    // The program's own, which the region selection's mouse callback shows "output"
    // through: null in a program without windows.
    static HighGuiWindows *current() { return installed; }

    virtual void show(const std::string &name, const cv::Mat &image) = 0;
    virtual void destroyLater(const std::string &name) = 0;

protected:
    // The window's bridge, once made, serves every HighGUI window of the process.
    static void install(HighGuiWindows *windows) { installed = windows; }
    ~HighGuiWindows() = default;

private:
    inline static HighGuiWindows *installed = nullptr;
};

// Runs a piece of work outside any HighGUI call: the window's menus and dialogs hand it
// what they open or start, since a dialog or a run must not nest inside HighGUI's wait.
using OutsideHighGui = std::function<void(const std::function<void()> &)>;

#endif // HIGHGUIWINDOWS_H
