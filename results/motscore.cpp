/*
 * Reads MOT Challenge ground truth and results into boxes, and scores the results against the
 * truth with the CLEAR, identity and HOTA measures. readRows parses each line's numbers, and
 * readGroundTruth gives each box a role from its mark and class. scoreAgainst first builds frames
 * with framesOf, which drops results matched to distractors, keeps only scored truth and numbers
 * ids from 0. It then runs scoreClear, scoreIdentities and scoreHota on those frames; the last two
 * share tallies kept per pair of ids. MotScore keeps only counts and sums, from which its methods
 * compute the rates.
 */
#include "motscore.h"

#include "assignment.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

namespace {

// The references compare overlaps with numpy's float epsilon to spare.
constexpr double epsilon = std::numeric_limits<double>::epsilon();
// The IoU a truth and a result need in order to count as a match in the CLEAR, distractor and
// identity matching.
constexpr double matchingOverlap = 0.5;
// A CLEAR match kept from the frame before outweighs any number of new ones.
constexpr double continuationBonus = 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("MotScore", text);
}

double threshold(int index)
{
    // HOTA's thresholds: index a gives 0.05 + 0.05a, so index 0 gives 0.05 and index 9 gives 0.5.
    return 0.05 + 0.05 * index;
}

// Intersection over union, as TrackEval computes it: nothing where either box has no area.
double overlap(const cv::Rect2d &a, const cv::Rect2d &b)
{
    // For example, (0,0,10,10) and (5,0,10,10) overlap 5 by 10: shared is 50, the union is 100 +
    // 100 − 50 = 150, and the IoU is 1/3. Disjoint boxes get a negative width, which is clamped to
    // 0.
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    const double shared = std::max(width, 0.0) * std::max(height, 0.0);
    const double areaA = a.width * a.height, areaB = b.width * b.height;
    const double all = areaA + areaB - shared;
    if (areaA <= epsilon || areaB <= epsilon || all <= epsilon)
        return 0;
    return shared / all;
}

// One row of a MOT Challenge file, its fields as numbers.
struct Row
{
    // The line in the file, counted from 1, for error messages.
    int line;
    std::vector<double> fields;
};

// The rows of `path`: fields split by commas or white space. False, with `error`
// naming the line, where a row has fewer than `fewestFields` numbers.
bool readRows(const QString &path, const QString &what, size_t fewestFields, std::vector<Row> *rows, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("Cannot read the %1 %2: %3.").arg(what, path, file.errorString());
        return false;
    }
    // The whole file is read at once and walked line by line; a last line without '\n' ends at the
    // end of the data.
    const QByteArray data = file.readAll();
    const char *at = data.constData(), *end = at + data.size();
    int lineNumber = 0;
    while (at < end) {
        const char *lineEnd = std::find(at, end, '\n');
        ++lineNumber;
        Row row{lineNumber, {}};
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        bool ok = true;
        const char *field = at;
        // Each number may be followed by spaces and one comma. "1, 2 3,4" reads four numbers, and
        // "1,2," reads two, the trailing comma ending the line. "1,,2" and "1;2" fail.
        while (ok) {
            while (field < lineEnd && isSpace(*field))
                ++field;
            if (field == lineEnd)
                break;
            double value = 0;
            // from_chars takes no '+', which some writers put before a number.
            const auto [next, problem] = std::from_chars(field + (*field == '+'), lineEnd, value);
            // A value that fails to parse, or is infinite or NaN, is still pushed, but ok becomes
            // false, which ends the loop and refuses the line.
            ok = problem == std::errc() && std::isfinite(value);
            row.fields.push_back(value);
            // Fields are parted by a comma, by white space, or by both.
            field = next;
            const char *afterNumber = field;
            while (field < lineEnd && isSpace(*field))
                ++field;
            if (field < lineEnd && *field == ',')
                ++field;
            else
                ok = ok && (field == lineEnd || field > afterNumber);
        }
        // A line of only white space is skipped; a line with any bad field fails.
        const bool blank = row.fields.empty() && ok;
        ok = ok && (blank || row.fields.size() >= fewestFields);
        if (ok && !blank)
            ok = row.fields[0] >= 1 && row.fields[0] == std::floor(row.fields[0]) && row.fields[0] < 1e9
                && row.fields[1] == std::floor(row.fields[1]) && std::abs(row.fields[1]) < 2e9;
        if (!ok) {
            *error = tr("Cannot read the %1 %2: line %3 is not a row of the MOT Challenge "
                        "(frame,id,left,top,width,height,conf,class,visibility).")
                         .arg(what, path)
                         .arg(lineNumber);
            return false;
        }
        if (!blank)
            rows->push_back(std::move(row));
        at = lineEnd + 1;
    }
    return true;
}

// The MOT16/17/20 class column: every row holds a class from 1 to 12 as its eighth
// field, and a visibility from 0 to 1 as its ninth, where it has one.
bool holdsMotClasses(const std::vector<Row> &rows)
{
    // An empty list, or a single row without a valid class, makes the whole file read as plain
    // rows, where only the mark decides.
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const Row &row) {
        const std::vector<double> &f = row.fields;
        return f.size() >= 8 && f[7] >= 1 && f[7] <= 12 && f[7] == std::floor(f[7])
            && (f.size() < 9 || (f[8] >= 0 && f[8] <= 1));
    });
}

MotBox::Role roleOf(const Row &row, bool motClasses, bool mot20)
{
    // The seventh field marks a row to score when it is nonzero.
    const bool marked = row.fields[6] != 0;
    if (!motClasses)
        return marked ? MotBox::Scored : MotBox::Distractor;
    enum { Pedestrian = 1, PersonOnVehicle = 2, NonMotorisedVehicle = 6, StaticPerson = 7, Distractor = 8,
           Reflection = 12 };
    // For example, a marked pedestrian is Scored and an unmarked one is a Distractor; class 6 is a
    // Distractor only for MOT20, and any class not named here is Dropped.
    switch (static_cast<int>(row.fields[7])) {
    case Pedestrian:
        return marked ? MotBox::Scored : MotBox::Distractor;
    case PersonOnVehicle:
    case StaticPerson:
    case Distractor:
    case Reflection:
        return MotBox::Distractor;
    case NonMotorisedVehicle:
        return mot20 ? MotBox::Distractor : MotBox::Dropped;
    default:
        return MotBox::Dropped;
    }
}

// The line of a row whose id stands twice in its frame, or 0.
int repeatedId(const std::vector<MotBox> &boxes, const std::vector<Row> &rows)
{
    // Sorting indices by (frame, id) brings repeats side by side. boxes must match rows one to
    // one, as the readers build them; the later of the two rows in the file is the one named.
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&boxes](size_t a, size_t b) {
        return std::make_pair(boxes[a].frame, boxes[a].id) < std::make_pair(boxes[b].frame, boxes[b].id);
    });
    for (size_t i = 1; i < order.size(); ++i)
        if (boxes[order[i]].frame == boxes[order[i - 1]].frame && boxes[order[i]].id == boxes[order[i - 1]].id)
            return rows[std::max(order[i], order[i - 1])].line;
    return 0;
}

// A frame's boxes, their ids made indices from 0, and the overlap of each pair.
struct Frame
{
    std::vector<int> truth, results;
    std::vector<double> overlaps;  // truth-major
    // Truth-major: with 3 results, at(1, 2) is overlaps[5].
    double at(size_t t, size_t r) const { return overlaps[t * results.size() + r]; }
};

// What a sequence's scoring keeps of a pair of ids.
struct PairTally
{
    double alignment = 0;  // HOTA's potential matches, then its global alignment score
    int framesOverlapping = 0;  // at IoU 0.5 or more: IDF1's
    // matched[a] counts the frames in which scoreHota matched the pair at threshold a.
    std::array<int, MotScore::thresholds> matched{};
};

uint64_t pairKey(int truth, int result)
{
    // The truth index goes in the high 32 bits and the result index in the low; scoreIdentities
    // and scoreHota take them apart with >> 32 and the mask.
    return uint64_t(uint32_t(truth)) << 32 | uint32_t(result);
}

// The frames of a sequence, boxes matched to distractors taken out, ids made indices.
std::vector<Frame> framesOf(const std::vector<MotBox> &truth, const std::vector<MotBox> &boxes, int *truthIds,
                            int *resultIds)
{
    // std::map orders the frames by number. A frame in which neither side has a row does not
    // appear, and a frame with results only keeps them, to count as false positives.
    std::map<int, std::pair<std::vector<const MotBox *>, std::vector<const MotBox *>>> byFrame;
    for (const MotBox &object : truth)
        byFrame[object.frame].first.push_back(&object);
    for (const MotBox &box : boxes)
        byFrame[box.frame].second.push_back(&box);

    std::unordered_map<int, int> truthIndex, resultIndex;
    auto indexOf = [](std::unordered_map<int, int> &index, int id) {
        // emplace leaves an id already seen as it is, so ids get 0, 1, … in the order they first
        // appear.
        return index.emplace(id, static_cast<int>(index.size())).first->second;
    };
    std::vector<Frame> frames;
    frames.reserve(byFrame.size());
    for (auto &[number, both] : byFrame) {
        auto &[objects, results] = both;
        const bool distractors = std::any_of(objects.begin(), objects.end(),
                                             [](const MotBox *object) { return object->role == MotBox::Distractor; });
        // Only frames with both a distractor and results do this matching. Results matched, at IoU
        // 0.5 or more, to a distractor leave; those matched to scored or dropped truth, or not
        // matched, stay.
        if (distractors && !results.empty()) {
            // All the frame's rows matched at once; what a distractor took leaves.
            std::vector<WeightedPair> pairs;
            for (size_t t = 0; t < objects.size(); ++t)
                for (size_t r = 0; r < results.size(); ++r) {
                    const double shared = overlap(objects[t]->box, results[r]->box);
                    if (shared >= matchingOverlap - epsilon)
                        pairs.push_back({int(t), int(r), shared});
                }
            std::vector<bool> leaves(results.size(), false);
            for (size_t i : heaviestMatching(pairs))
                leaves[pairs[i].column] = objects[pairs[i].row]->role == MotBox::Distractor;
            size_t kept = 0;
            for (size_t r = 0; r < results.size(); ++r)
                if (!leaves[r])
                    results[kept++] = results[r];
            results.resize(kept);
        }
        // Only Scored truth stays, so truthIds counts scored ids alone, while resultIds counts
        // only the results that stayed.
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [](const MotBox *object) { return object->role != MotBox::Scored; }),
                      objects.end());

        Frame frame;
        for (const MotBox *object : objects)
            frame.truth.push_back(indexOf(truthIndex, object->id));
        for (const MotBox *result : results)
            frame.results.push_back(indexOf(resultIndex, result->id));
        frame.overlaps.reserve(objects.size() * results.size());
        for (const MotBox *object : objects)
            for (const MotBox *result : results)
                frame.overlaps.push_back(overlap(object->box, result->box));
        frames.push_back(std::move(frame));
    }
    *truthIds = static_cast<int>(truthIndex.size());
    *resultIds = static_cast<int>(resultIndex.size());
    return frames;
}

void scoreClear(const std::vector<Frame> &frames, MotScore *score)
{
    const int ids = score->truthIds;
    std::vector<int> framesSeen(ids, 0), framesMatched(ids, 0), timesFound(ids, 0);
    std::vector<int> lastMatch(ids, -1);  // the result each object was last matched to
    std::vector<int> matchBefore(ids, -1);  // … in the frame before
    std::vector<int> trackedBefore;
    for (const Frame &frame : frames) {
        // With no truth, every result is a false positive, and with no results, every truth is a
        // miss; neither kind of frame changes lastMatch or matchBefore.
        if (frame.truth.empty()) {
            score->falsePositives += static_cast<int>(frame.results.size());
            continue;
        }
        for (int object : frame.truth)
            ++framesSeen[object];
        if (frame.results.empty()) {
            score->misses += static_cast<int>(frame.truth.size());
            continue;
        }
        std::vector<WeightedPair> pairs;
        for (size_t t = 0; t < frame.truth.size(); ++t)
            for (size_t r = 0; r < frame.results.size(); ++r)
                if (frame.at(t, r) >= matchingOverlap - epsilon)
                    pairs.push_back({int(t), int(r),
                                     frame.at(t, r)
                                         + (matchBefore[frame.truth[t]] == frame.results[r] ? continuationBonus : 0)});
        const std::vector<size_t> matched = heaviestMatching(pairs);
        std::vector<int> tracked;
        for (size_t i : matched) {
            const int object = frame.truth[pairs[i].row], result = frame.results[pairs[i].column];
            // A switch is counted whenever an object is matched to a result other than its last,
            // even with unmatched frames in between.
            if (lastMatch[object] >= 0 && lastMatch[object] != result)
                ++score->idSwitches;
            // timesFound counts the runs of frames in which the object was matched. Matched in
            // frames 1–3 and 5–6, and left unmatched in frame 4 where there were results, it is
            // found twice, which gives one fragmentation.
            if (matchBefore[object] < 0)
                ++timesFound[object];
            lastMatch[object] = result;
            ++framesMatched[object];
            score->matchedOverlap += frame.at(pairs[i].row, pairs[i].column);
            tracked.push_back(object);
        }
        // After this, matchBefore holds only the matches of this frame.
        for (int object : trackedBefore)
            matchBefore[object] = -1;
        for (int object : tracked)
            matchBefore[object] = lastMatch[object];
        trackedBefore = std::move(tracked);
        const int count = static_cast<int>(matched.size());
        score->matches += count;
        score->misses += static_cast<int>(frame.truth.size()) - count;
        score->falsePositives += static_cast<int>(frame.results.size()) - count;
    }
    for (int object = 0; object < ids; ++object) {
        if (framesSeen[object] == 0)
            continue;
        // Of 10 frames seen, 9 matched is 0.9, mostly tracked; 2 matched is 0.2, partly tracked; 1
        // matched is mostly lost, which is counted as the remainder below.
        const double ratio = double(framesMatched[object]) / framesSeen[object];
        if (ratio > 0.8)
            ++score->mostlyTracked;
        else if (ratio >= 0.2)
            ++score->partlyTracked;
        score->fragmentations += std::max(0, timesFound[object] - 1);
    }
    score->mostlyLost = ids - score->mostlyTracked - score->partlyTracked;
}

void scoreIdentities(const std::vector<Frame> &frames, std::unordered_map<uint64_t, PairTally> &tallies,
                     MotScore *score)
{
    int truthBoxes = 0, resultBoxes = 0;
    for (const Frame &frame : frames) {
        truthBoxes += static_cast<int>(frame.truth.size());
        resultBoxes += static_cast<int>(frame.results.size());
        // IDF1 counts, for each pair of ids, the frames in which they overlap by 0.5 or more, then
        // matches ids one to one for the most frames in all. Say truth A overlaps result 1 in 10
        // frames and result 2 in 3, and truth B overlaps result 1 in 5. A–1 (10) beats A–2 plus
        // B–1 (8), so 10 boxes are identified.
        for (size_t t = 0; t < frame.truth.size(); ++t)
            for (size_t r = 0; r < frame.results.size(); ++r)
                if (frame.at(t, r) >= matchingOverlap)
                    ++tallies[pairKey(frame.truth[t], frame.results[r])].framesOverlapping;
    }
    std::vector<WeightedPair> pairs;
    for (const auto &[key, tally] : tallies)
        if (tally.framesOverlapping > 0)
            pairs.push_back({int(key >> 32), int(key & 0xffffffffu), double(tally.framesOverlapping)});
    int identified = 0;
    for (size_t i : heaviestMatching(pairs))
        identified += static_cast<int>(pairs[i].weight);
    score->idTruePositives = identified;
    score->idFalseNegatives = truthBoxes - identified;
    score->idFalsePositives = resultBoxes - identified;
}

void scoreHota(const std::vector<Frame> &frames, std::unordered_map<uint64_t, PairTally> &tallies, MotScore *score)
{
    // How well each pair of ids aligns over the whole sequence, each frame's overlaps
    // shared out among the boxes they compete for.
    std::vector<int> truthCount(score->truthIds, 0), resultCount(score->resultIds, 0);
    // Each frame's overlap for a pair is divided by the sum of its truth's row and its result's
    // column, less the overlap itself. A result that overlaps only one truth, by 0.6, gives 0.6 /
    // (0.6 + 0.6 − 0.6) = 1.
    for (const Frame &frame : frames) {
        const size_t rows = frame.truth.size(), columns = frame.results.size();
        std::vector<double> rowSum(rows, 0), columnSum(columns, 0);
        for (size_t t = 0; t < rows; ++t)
            for (size_t r = 0; r < columns; ++r) {
                rowSum[t] += frame.at(t, r);
                columnSum[r] += frame.at(t, r);
            }
        for (size_t t = 0; t < rows; ++t)
            for (size_t r = 0; r < columns; ++r) {
                const double shared = frame.at(t, r);
                const double all = rowSum[t] + columnSum[r] - shared;
                if (shared > 0 && all > epsilon)
                    tallies[pairKey(frame.truth[t], frame.results[r])].alignment += shared / all;
            }
        for (int object : frame.truth)
            ++truthCount[object];
        for (int result : frame.results)
            ++resultCount[result];
    }
    // The summed frame values become a Jaccard over frames: a sum of 4, with the truth in 5 frames
    // and the result in 6, gives 4 / (5 + 6 − 4) = 4/7.
    for (auto &[key, tally] : tallies)
        if (tally.alignment > 0)
            tally.alignment /= truthCount[key >> 32] + resultCount[key & 0xffffffffu] - tally.alignment;

    for (const Frame &frame : frames) {
        const double truthBoxes = double(frame.truth.size()), resultBoxes = double(frame.results.size());
        // A frame with one side empty adds all its boxes as misses or false positives at every
        // threshold, without matching.
        if (frame.truth.empty() || frame.results.empty()) {
            for (int a = 0; a < MotScore::thresholds; ++a) {
                score->hotaFalsePositives[a] += resultBoxes;
                score->hotaFalseNegatives[a] += truthBoxes;
            }
            continue;
        }
        std::vector<WeightedPair> pairs;
        std::vector<PairTally *> pairTallies;
        for (size_t t = 0; t < frame.truth.size(); ++t)
            for (size_t r = 0; r < frame.results.size(); ++r) {
                if (frame.at(t, r) <= 0)
                    continue;
                PairTally &tally = tallies[pairKey(frame.truth[t], frame.results[r])];
                // The weight favours pairs that align over the whole sequence, and then the better
                // overlap in this frame; pairs with no overlap are left out.
                pairs.push_back({int(t), int(r), tally.alignment * frame.at(t, r)});
                pairTallies.push_back(&tally);
            }
        const std::vector<size_t> matched = heaviestMatching(pairs);
        // One matching serves every threshold; a matched pair below a threshold counts at that
        // threshold as a miss and a false positive.
        for (int a = 0; a < MotScore::thresholds; ++a) {
            int count = 0;
            for (size_t i : matched) {
                const double shared = frame.at(pairs[i].row, pairs[i].column);
                if (shared < threshold(a) - epsilon)
                    continue;
                ++count;
                score->localisationSum[a] += shared;
                ++pairTallies[i]->matched[a];
            }
            score->hotaTruePositives[a] += count;
            score->hotaFalseNegatives[a] += truthBoxes - count;
            score->hotaFalsePositives[a] += resultBoxes - count;
        }
    }
    // For each pair and threshold this adds matches² / (truth frames + result frames − matches),
    // that is, each true positive weighted by its pair's association Jaccard; AssA divides the sum
    // by the true positives.
    for (const auto &[key, tally] : tallies)
        for (int a = 0; a < MotScore::thresholds; ++a) {
            const double matches = tally.matched[a];
            if (matches > 0)
                score->associationSum[a] += matches * matches
                    / std::max(1.0, truthCount[key >> 32] + resultCount[key & 0xffffffffu] - matches);
        }
}

template <typename Rate>
double meanOverThresholds(const MotScore &score, Rate rate)
{
    double sum = 0;
    for (int a = 0; a < MotScore::thresholds; ++a)
        sum += rate(score, a);
    return sum / MotScore::thresholds;
}

double detAAt(const MotScore &s, int a)
{
    // DetA at a threshold is TP / (TP + FN + FP), with the denominator at least 1, so a threshold
    // with no boxes gives 0.
    return s.hotaTruePositives[a]
        / std::max(1.0, s.hotaTruePositives[a] + s.hotaFalseNegatives[a] + s.hotaFalsePositives[a]);
}

double assAAt(const MotScore &s, int a)
{
    return s.associationSum[a] / std::max(1.0, s.hotaTruePositives[a]);
}

} // namespace

double MotScore::mota() const
{
    // MOTA can go below 0. For example, 80 matches, 20 misses, 30 false positives and 2 switches
    // give (80 − 30 − 2) / 100 = 0.48; more false positives than matches give a negative.
    return double(matches - falsePositives - idSwitches) / std::max(1, matches + misses);
}

double MotScore::motp() const
{
    // The mean IoU of the CLEAR matches.
    return matchedOverlap / std::max(1, matches);
}

double MotScore::recall() const
{
    return double(matches) / std::max(1, matches + misses);
}

double MotScore::precision() const
{
    return double(matches) / std::max(1, matches + falsePositives);
}

double MotScore::idf1() const
{
    // This is 2·IDTP / (2·IDTP + IDFP + IDFN), with top and bottom halved.
    return idTruePositives / std::max(1.0, idTruePositives + 0.5 * idFalsePositives + 0.5 * idFalseNegatives);
}

double MotScore::idPrecision() const
{
    return double(idTruePositives) / std::max(1, idTruePositives + idFalsePositives);
}

double MotScore::idRecall() const
{
    return double(idTruePositives) / std::max(1, idTruePositives + idFalseNegatives);
}

double MotScore::hota() const
{
    // The square root is taken at each threshold and then averaged, rather than taken of the
    // product of DetA and AssA.
    return meanOverThresholds(*this, [](const MotScore &s, int a) { return std::sqrt(detAAt(s, a) * assAAt(s, a)); });
}

double MotScore::detA() const
{
    return meanOverThresholds(*this, detAAt);
}

double MotScore::assA() const
{
    return meanOverThresholds(*this, assAAt);
}

double MotScore::locA() const
{
    return meanOverThresholds(*this, [](const MotScore &s, int a) {
        // With no true positives, a threshold gives 1e-10 / 1e-10 = 1.
        return std::max(1e-10, s.localisationSum[a]) / std::max(1e-10, s.hotaTruePositives[a]);
    });
}

MotScore &MotScore::operator+=(const MotScore &other)
{
    // Only counts and sums are added, so the rates of a sum are computed from the totals rather
    // than averaged; the ids of each sequence are counted apart.
    matches += other.matches;
    misses += other.misses;
    falsePositives += other.falsePositives;
    idSwitches += other.idSwitches;
    fragmentations += other.fragmentations;
    mostlyTracked += other.mostlyTracked;
    partlyTracked += other.partlyTracked;
    mostlyLost += other.mostlyLost;
    matchedOverlap += other.matchedOverlap;
    idTruePositives += other.idTruePositives;
    idFalsePositives += other.idFalsePositives;
    idFalseNegatives += other.idFalseNegatives;
    truthIds += other.truthIds;
    resultIds += other.resultIds;
    for (int a = 0; a < thresholds; ++a) {
        hotaTruePositives[a] += other.hotaTruePositives[a];
        hotaFalseNegatives[a] += other.hotaFalseNegatives[a];
        hotaFalsePositives[a] += other.hotaFalsePositives[a];
        associationSum[a] += other.associationSum[a];
        localisationSum[a] += other.localisationSum[a];
    }
    return *this;
}

QString MotScore::line() const
{
    // Rates are shown with 3 decimals as fractions, and counts as they are.
    return QString("MOTA %1 IDF1 %2 HOTA %3 IDSW %4 FP %5 FN %6")
        .arg(mota(), 0, 'f', 3)
        .arg(idf1(), 0, 'f', 3)
        .arg(hota(), 0, 'f', 3)
        .arg(idSwitches)
        .arg(falsePositives)
        .arg(misses);
}

bool readGroundTruth(const QString &path, std::vector<MotBox> *truth, QString *error, bool mot20)
{
    std::vector<Row> rows;
    truth->clear();
    // At least seven fields, since roleOf reads the seventh; it reads the eighth only when
    // holdsMotClasses found one in every row.
    if (!readRows(path, tr("ground truth"), 7, &rows, error))
        return false;
    // A truth with no rows is an error, unlike results.
    if (rows.empty()) {
        *error = tr("Cannot read the ground truth %1: it holds no boxes.").arg(path);
        return false;
    }
    const bool motClasses = holdsMotClasses(rows);
    truth->reserve(rows.size());
    for (const Row &row : rows) {
        const std::vector<double> &f = row.fields;
        // Width and height must be above 0; results are not checked this way.
        if (f[4] <= 0 || f[5] <= 0) {
            *error = tr("Cannot read the ground truth %1: line %2 has a box without width or height.")
                         .arg(path)
                         .arg(row.line);
            return false;
        }
        // Dropped and Distractor boxes are kept here and sorted out in framesOf.
        truth->push_back({int(f[0]), int(f[1]), cv::Rect2d(f[2], f[3], f[4], f[5]), roleOf(row, motClasses, mot20)});
    }
    // Repeats are looked for among boxes of every role.
    if (const int line = repeatedId(*truth, rows)) {
        *error = tr("Cannot read the ground truth %1: line %2 gives an id a second box in its frame.").arg(path).arg(line);
        return false;
    }
    return true;
}

bool readResults(const QString &path, std::vector<MotBox> *boxes, QString *error, int lastFrame)
{
    std::vector<Row> rows;
    boxes->clear();
    if (!readRows(path, tr("results"), 6, &rows, error))
        return false;
    boxes->reserve(rows.size());
    for (const Row &row : rows) {
        const std::vector<double> &f = row.fields;
        // A lastFrame of 0 skips this check.
        if (lastFrame > 0 && f[0] > lastFrame) {
            *error = tr("Cannot read the results %1: line %2 is of frame %3, but the sequence ends at frame %4.")
                         .arg(path)
                         .arg(row.line)
                         .arg(f[0])
                         .arg(lastFrame);
            return false;
        }
        boxes->push_back({int(f[0]), int(f[1]), cv::Rect2d(f[2], f[3], f[4], f[5])});
    }
    if (const int line = repeatedId(*boxes, rows)) {
        *error = tr("Cannot read the results %1: line %2 gives an id a second box in its frame.").arg(path).arg(line);
        return false;
    }
    return true;
}

MotScore scoreAgainst(const std::vector<MotBox> &truth, const std::vector<MotBox> &boxes)
{
    MotScore score;
    // framesOf sets truthIds and resultIds, which size the per-id tables of the scoring steps
    // after it, so it has to run first.
    const std::vector<Frame> frames = framesOf(truth, boxes, &score.truthIds, &score.resultIds);
    std::unordered_map<uint64_t, PairTally> tallies;
    scoreClear(frames, &score);
    scoreIdentities(frames, tallies, &score);
    scoreHota(frames, tallies, &score);
    return score;
}
