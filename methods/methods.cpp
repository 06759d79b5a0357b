/*
 * Maps the lower-case method names used by the command line and the settings to OpenCV background
 * models, trackers and the program's own detectors, along with their display names, descriptions
 * and memory estimates. Two static tables drive it: detectors, where each entry has a factory, a
 * per-pixel memory figure and the class it tells apart, and trackers, which only pairs names.
 * Every lookup walks a table by exact name. MethodChoice stores the user's choice in QSettings and
 * reads it back, keeping the default for any stored value the tables or validity checks reject.
 */
#include "methods.h"

#include "foregroundchain.h"
#include "mog2model.h"
#include "peopledetector.h"

#include <QCoreApplication>
#include <QSettings>

#include <opencv2/bgsegm.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

namespace {

// A tracker's entry: its command-line name and its name for display.
struct Method
{
    const char *name;
    const char *displayName;
};

// The automatic recognition's detectors: a new one is a class and a line here.
struct DetectorMethod
{
    const char *name;
    const char *displayName;
    const char *finds;  // a line for the status bar
    // Either foregroundChain for the background-subtraction methods or bandless for detectors that
    // ignore the band; summary() compares this pointer with foregroundChain to decide whether to
    // show the area.
    std::unique_ptr<Detector> (*create)(const QString &name, const SizeBand &band);
    // Its memory at its peak, the frames it works on included, in bytes a pixel: measured
    // on 1080p and 540p, a quarter added.
    int bytesPerPixel;
    // detectorsTelling matches this exactly, so asking for anyObject yields every detector that
    // was given no class.
    int tellsApart = Detection::anyObject;  // the class it gives its detections, if any
};

// The classes detectors tell apart, by the names the command line gives them.
const std::pair<const char *, int> classes[] = {{"people", Detection::pedestrian}};

// Wraps the background model that createDetector builds for the same name in a ForegroundChain
// limited to the band.
std::unique_ptr<Detector> foregroundChain(const QString &name, const SizeBand &band)
{
    return std::make_unique<ForegroundChain>(createDetector(name), band);
}

// Ignores the name and the band and default-constructs the detector.
template <class Kind>
std::unique_ptr<Detector> bandless(const QString &, const SizeBand &)
{
    return std::make_unique<Kind>();
}

// The order here is the order detectorNames() lists.
const DetectorMethod detectors[] = {
    {"mog2", "MOG2", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by MOG2"), foregroundChain, 120},
    {"knn", "KNN", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by KNN"), foregroundChain, 140},
    {"mog", "MOG", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by MOG"), foregroundChain, 220},
    {"gmg", "GMG", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by GMG"), foregroundChain, 680},
    {"cnt", "CNT", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by CNT"), foregroundChain, 56},
    {"gsoc", "GSOC", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by GSOC"), foregroundChain, 1700},
    {"lsbp", "LSBP", QT_TRANSLATE_NOOP("Detectors", "Moving objects in the size band, by LSBP"), foregroundChain, 1100},
    {"motion", "Motion",
     QT_TRANSLATE_NOOP("Detectors", "Every moving object of any size, its shadow left out"), bandless<MotionDetector>, 160},
    {"people", "People",
     QT_TRANSLATE_NOOP("Detectors", "Moving people, one box a person, found by their shape"), bandless<PeopleDetector>,
     160, Detection::pedestrian},
};
const Method trackers[] = {{"csrt", "CSRT"},   {"kcf", "KCF"},           {"mil", "MIL"},    {"mosse", "MOSSE"},
                           {"medianflow", "MedianFlow"}, {"boosting", "Boosting"}, {"tld", "TLD"}};

// Serves both tables, since each entry has a name; the count is deduced from the array's type.
template <class Entry, size_t count>
QStringList namesOf(const Entry (&methods)[count])
{
    QStringList names;
    for (const Entry &method : methods)
        names << method.name;
    return names;
}

// Exact, case-sensitive comparison; the pointer is into the static table and stays valid for the
// whole run.
const DetectorMethod *detectorNamed(const QString &name)
{
    for (const DetectorMethod &known : detectors)
        if (name == known.name)
            return &known;
    return nullptr;
}

} // namespace

QStringList detectorNames()
{
    return namesOf(detectors);
}

QStringList trackerNames()
{
    return namesOf(trackers);
}

// Detectors are searched before trackers; an unknown name comes back unchanged, so "foo" gives
// "foo".
QString displayName(const QString &method)
{
    if (const DetectorMethod *known = detectorNamed(method))
        return known->displayName;
    for (const Method &known : trackers)
        if (method == known.name)
            return known.displayName;
    return method;
}

QStringList classNames()
{
    QStringList names;
    for (const auto &[name, id] : classes)
        names << name;
    return names;
}

// An unknown name gives anyObject, the same id that unclassed detectors carry.
int classIdNamed(const QString &name)
{
    for (const auto &[known, id] : classes)
        if (name == known)
            return id;
    return Detection::anyObject;
}

QStringList detectorsTelling(int classId)
{
    QStringList names;
    for (const DetectorMethod &method : detectors)
        if (method.tellsApart == classId)
            names << method.name;
    return names;
}

cv::Ptr<cv::BackgroundSubtractorMOG2> createMovingObjectModel()
{
    // OpenCV's MOG2, with the same masks, several pixels at a time.
    return cv::makePtr<Mog2Model>(500, 16.0, false);
}

// Each branch returns the model the detectors table's foreground-chain entries rely on; "motion"
// and "people" fall through to null.
cv::Ptr<cv::BackgroundSubtractor> createDetector(const QString &name)
{
    namespace bg = cv::bgsegm;
    if (name == "mog2")
        return createMovingObjectModel();
    // Shadow detection is switched off here because KNN enables it by default, which would mark
    // shadows in the mask.
    if (name == "knn") {
        cv::Ptr<cv::BackgroundSubtractorKNN> knn = cv::createBackgroundSubtractorKNN();
        knn->setDetectShadows(false);
        return knn;
    }
    // The contrib module's methods have no shadow detection to turn off.
    if (name == "mog")
        return bg::createBackgroundSubtractorMOG();
    if (name == "gmg")
        return bg::createBackgroundSubtractorGMG();
    if (name == "cnt")
        return bg::createBackgroundSubtractorCNT();
    if (name == "gsoc")
        return bg::createBackgroundSubtractorGSOC();
    if (name == "lsbp")
        return bg::createBackgroundSubtractorLSBP();
    return nullptr;
}

// Null for a name not in the detectors table; otherwise the entry's own factory decides whether
// the band is used.
std::unique_ptr<Detector> createObjectDetector(const QString &name, const SizeBand &band)
{
    const DetectorMethod *known = detectorNamed(name);
    return known ? known->create(name, band) : nullptr;
}

QString detectorDescription(const QString &name)
{
    const DetectorMethod *known = detectorNamed(name);
    return known ? QCoreApplication::translate("Detectors", known->finds) : QString();
}

// For "mog2" at 1920×1080, 2,073,600 pixels × 120 + 33,554,432 = 282,386,432 bytes. An unknown
// name such as a tracker's uses 32 per pixel, giving 99,909,632. Negative sides clamp to zero,
// leaving only the fixed 32 MiB.
std::uint64_t memoryOfRun(const QString &detector, cv::Size size)
{
    // A tracker keeps its object's patch, not the frame: what it takes is the frames'.
    constexpr int trackerBytesPerPixel = 32;
    // A fixed 32 MiB (33,554,432 bytes) per run, whatever the frame size.
    constexpr std::uint64_t eachRun = 32u << 20;
    const DetectorMethod *known = detectorNamed(detector);
    // Widened to 64 bits before multiplying, so large frames do not overflow an int.
    const std::uint64_t pixels = std::uint64_t(std::max(0, size.width)) * std::uint64_t(std::max(0, size.height));
    return eachRun + pixels * (known ? known->bytesPerPixel : trackerBytesPerPixel);
}

// The legacy trackers are wrapped by upgradeTrackingAPI to expose the cv::Tracker interface that
// the others return directly.
cv::Ptr<cv::Tracker> createTracker(const QString &name)
{
    namespace legacy = cv::legacy;
    if (name == "csrt")
        return cv::TrackerCSRT::create(cv::TrackerCSRT::Params());
    if (name == "kcf")
        return cv::TrackerKCF::create();
    if (name == "mil")
        return cv::TrackerMIL::create();
    if (name == "mosse")
        return legacy::upgradeTrackingAPI(legacy::TrackerMOSSE::create());
    if (name == "medianflow")
        return legacy::upgradeTrackingAPI(legacy::TrackerMedianFlow::create());
    if (name == "boosting")
        return legacy::upgradeTrackingAPI(legacy::TrackerBoosting::create());
    if (name == "tld")
        return legacy::upgradeTrackingAPI(legacy::TrackerTLD::create());
    return nullptr;
}

// Each part is checked on its own: one bad value resets only that part. A missing key reads as the
// default passed in, which then passes its own check.
MethodChoice MethodChoice::stored()
{
    // What cannot be used (an edited file, a method from another version) falls back
    // to the default.
    QSettings settings;
    MethodChoice choice;
    const QString detector = settings.value("methods/detector").toString();
    if (detectorNames().contains(detector))
        choice.detector = detector;
    const QString tracker = settings.value("methods/tracker").toString();
    if (trackerNames().contains(tracker))
        choice.tracker = tracker;
    // Both bounds are read together and kept only if admitsSomething() accepts the pair; otherwise
    // choice keeps its own default band.
    SizeBand band;
    band.lower = settings.value("methods/minArea", band.lower).toInt();
    band.upper = settings.value("methods/maxArea", band.upper).toInt();
    if (band.admitsSomething())
        choice.band = band;
    choice.maskView = settings.value("methods/maskView", false).toBool();
    choice.identities = settings.value("methods/identities", false).toBool();
    choice.severalTargets = settings.value("methods/severalTargets", false).toBool();
    // All three track values are kept or dropped together according to isValid().
    TrackParameters tracks;
    tracks.framesToConfirm = settings.value("tracks/framesToConfirm", tracks.framesToConfirm).toInt();
    tracks.framesKeptUnmatched = settings.value("tracks/framesKeptUnmatched", tracks.framesKeptUnmatched).toInt();
    tracks.minimumOverlap = settings.value("tracks/minimumOverlap", tracks.minimumOverlap).toDouble();
    if (tracks.isValid())
        choice.tracks = tracks;
    return choice;
}

// Writes exactly the keys that stored() reads, so a round trip gives back the same choice.
void MethodChoice::store() const
{
    QSettings settings;
    settings.setValue("methods/detector", detector);
    settings.setValue("methods/tracker", tracker);
    settings.setValue("methods/minArea", band.lower);
    settings.setValue("methods/maxArea", band.upper);
    settings.setValue("methods/maskView", maskView);
    settings.setValue("methods/identities", identities);
    settings.setValue("methods/severalTargets", severalTargets);
    settings.setValue("tracks/framesToConfirm", tracks.framesToConfirm);
    settings.setValue("tracks/framesKeptUnmatched", tracks.framesKeptUnmatched);
    settings.setValue("tracks/minimumOverlap", tracks.minimumOverlap);
}

QString MethodChoice::summary() const
{
    const DetectorMethod *chosen = detectorNamed(detector);
    // The area appears when the detector is unknown or uses the size band; "people" and "motion"
    // omit it.
    const QString area = !chosen || chosen->create == foregroundChain
                             ? QCoreApplication::translate("MethodChoice", ", area %1–%2").arg(band.lower).arg(band.upper)
                             : QString();
    // The two-argument arg() fills %1 and %2 in one call; then %3 mask, %4 identities, %5 tracker
    // and %6 several targets follow in order, each empty when its flag is off.
    return QCoreApplication::translate("MethodChoice", "%1%2%3%4 · %5%6")
        .arg(displayName(detector), area)
        .arg(maskView ? QCoreApplication::translate("MethodChoice", ", mask") : QString())
        .arg(identities ? QCoreApplication::translate("MethodChoice", ", identities") : QString())
        .arg(displayName(tracker))
        .arg(severalTargets ? QCoreApplication::translate("MethodChoice", ", several targets") : QString());
}
