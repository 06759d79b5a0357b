// The MOG2 model's update of a row, a vector of pixels at a time, in OpenCV's universal
// intrinsics: included by a file for each instruction set it is compiled for, which
// names MOG2_LANES_FUNCTION. Each lane is a pixel. OpenCV's loop takes a path of its own
// for each pixel; here every lane goes every way, and a mask keeps what its path gives.
// The arithmetic is OpenCV's, operation for operation, and floating-point contraction
// is off for these files: the masks come out bit for bit the same.

#include "mog2rows.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace {

// The constants of a frame's step, in lanes.
struct Mog2StepLanes
{
    explicit Mog2StepLanes(const Mog2Step &step)
        : zero(cv::vx_setzero_f32()), one(cv::vx_setall_f32(1.f)), alphaT(cv::vx_setall_f32(step.alphaT)),
          alpha1(cv::vx_setall_f32(step.alpha1)), prune(cv::vx_setall_f32(step.prune)),
          minusPrune(cv::vx_setall_f32(-step.prune)), Tb(cv::vx_setall_f32(step.Tb)), TB(cv::vx_setall_f32(step.TB)),
          Tg(cv::vx_setall_f32(step.Tg)), varInit(cv::vx_setall_f32(step.varInit)),
          varMin(cv::vx_setall_f32(step.varMin)), varMax(cv::vx_setall_f32(step.varMax)),
          epsilon(cv::vx_setall_f32(FLT_EPSILON)), full(cv::vx_setall_f32(float(step.nmixtures))),
          tau(cv::vx_setall_f32(step.tau)), learns(step.alphaT > 0.f), shadows(step.shadows), nmixtures(step.nmixtures)
    {
    }
    cv::v_float32 zero, one, alphaT, alpha1, prune, minusPrune, Tb, TB, Tg, varInit, varMin, varMax, epsilon, full, tau;
    bool learns;
    bool shadows;
    int nmixtures;
};

// The common block, nineteen in twenty on a still camera: every pixel fits its
// strongest mode. Then no mode moves and none is added; of the others only the weights
// change, decayed and perhaps pruned. The same arithmetic as updateBlock's, without the
// paths no pixel takes and their masks: OpenCV 4.6's bgfg_gaussmix2.cpp lines 606-708
// where its first mode fits (lines 612-663; no sort, no new mode). Says whether the
// block was such a one.
template <int Most>
CV_ALWAYS_INLINE bool updateBlockFittingFirstMode(float *block, std::size_t modeStride, const cv::v_float32 data[3],
                                                  const cv::v_uint32 &used, const Mog2StepLanes &k,
                                                  cv::v_float32 &nmodesOut, cv::v_float32 &backgroundOut)
{
    using namespace cv;
    constexpr int lanes = v_float32::nlanes;
    auto at = [&](int m, int field) { return block + m * modeStride + field * lanes; };
    v_float32 nmodes = v_cvt_f32(v_reinterpret_as_s32(used));
    const v_float32 var0 = vx_load(at(0, 1));
    const v_float32 mean0 = vx_load(at(0, 2)), mean1 = vx_load(at(0, 3)), mean2 = vx_load(at(0, 4));
    const v_float32 d0 = mean0 - data[0], d1 = mean1 - data[1], d2 = mean2 - data[2];
    const v_float32 dist2 = d0 * d0 + d1 * d1 + d2 * d2;
    // (A fitted mode is pruned only where the complexity reduction is set very high.)
    const v_float32 fitted = (k.alpha1 * vx_load(at(0, 0)) + k.prune) + k.alphaT;
    if (!v_check_all((k.zero < nmodes) & (dist2 < k.Tg * var0) & ~(fitted < k.minusPrune)))
        return false;
    backgroundOut = (k.zero < k.TB) & (dist2 < k.Tb * var0);
    const v_float32 rate = k.alphaT / fitted;
    v_store(at(0, 2), mean0 - rate * d0);
    v_store(at(0, 3), mean1 - rate * d1);
    v_store(at(0, 4), mean2 - rate * d2);
    // OpenCV's MAX and MIN, the same bits as the selects for these values.
    v_store(at(0, 1), v_min(v_max(var0 + rate * (dist2 - var0), k.varMin), k.varMax));

    v_float32 w[Most];
    v_float32 totalWeight = fitted;  // 0 + fitted, as OpenCV sums them
#pragma GCC unroll 8
    for (int m = 1; m < Most; ++m) {
        const v_float32 active = vx_setall_f32(float(m)) < nmodes;
        const v_float32 before = vx_load(at(m, 0));
        const v_float32 weight = k.alpha1 * before + k.prune;
        const v_float32 pruned = active & (weight < k.minusPrune);
        nmodes = v_select(pruned, nmodes - k.one, nmodes);
        const v_float32 kept = v_select(pruned, k.zero, weight);
        w[m] = v_select(active, kept, before);
        totalWeight = v_select(active, totalWeight + kept, totalWeight);
    }
    const v_float32 invWeight = v_select(v_abs(totalWeight) > k.epsilon, k.one / totalWeight, k.zero);
    v_store(at(0, 0), fitted * invWeight);
#pragma GCC unroll 8
    for (int m = 1; m < Most; ++m)
        v_store(at(m, 0), v_select(vx_setall_f32(float(m)) < nmodes, w[m] * invWeight, w[m]));
    nmodesOut = nmodes;
    return true;
}

// One block of pixels whose most used modes are `Most`: with that known when it is
// compiled, every loop over the modes unrolls and the modes stay in registers. Inlined,
// so that the frame's values and the results stay there too. Its parts follow OpenCV
// 4.6's MOG2Invoker::operator() (modules/video/src/bgfg_gaussmix2.cpp), as updatePixel
// does one pixel: finding the fitting mode, lines 606-683; pruning and placing the
// weights, 685-693; renormalising, 698-708; adding a mode, 710-746.
template <int Most>
CV_ALWAYS_INLINE void updateBlock(float *block, std::size_t modeStride, const cv::v_float32 data[3],
                                  const cv::v_uint32 &used, const Mog2StepLanes &k, cv::v_float32 &nmodesOut,
                                  cv::v_float32 &backgroundOut)
{
    using namespace cv;
    constexpr int lanes = v_float32::nlanes;
    if constexpr (Most > 0) {
        if (updateBlockFittingFirstMode<Most>(block, modeStride, data, used, k, nmodesOut, backgroundOut))
            return;
    }
    // The modes some lane uses, and one more that a lane may add: no others are
    // touched. A mode's weights are read for every lane that uses it; its variance
    // and means only while a lane still looks for its mode, and they are written
    // only where they changed: OpenCV reads and writes no more.
    constexpr int Room = Most < mog2MaxModes ? Most + 1 : Most;
    const int touched = std::min(k.nmixtures, Most + 1);
    v_float32 w[Room], var[Room], mean[Room][3];
    bool weighed[Room] = {}, read[Room] = {}, changed[Room] = {};
    auto at = [&](int m, int field) { return block + m * modeStride + field * lanes; };
    auto weigh = [&](int m) {
        if (!weighed[m])
            w[m] = vx_load(at(m, 0));
        weighed[m] = true;
    };
    auto readModes = [&](int m) {
        if (read[m])
            return;
        var[m] = vx_load(at(m, 1));
        for (int c = 0; c < 3; ++c)
            mean[m][c] = vx_load(at(m, 2 + c));
        read[m] = true;
    };
    auto swapModes = [&](const v_float32 &where, int i) {
        const v_float32 wi = w[i], vi = var[i];
        w[i] = v_select(where, w[i - 1], wi);
        w[i - 1] = v_select(where, wi, w[i - 1]);
        var[i] = v_select(where, var[i - 1], vi);
        var[i - 1] = v_select(where, vi, var[i - 1]);
        for (int c = 0; c < 3; ++c) {
            const v_float32 mi = mean[i][c];
            mean[i][c] = v_select(where, mean[i - 1][c], mi);
            mean[i - 1][c] = v_select(where, mi, mean[i - 1][c]);
        }
        changed[i] = changed[i - 1] = true;
    };
#pragma GCC unroll 8
    for (int m = 0; m < Most; ++m)
        weigh(m);

    // Finding the fitting mode (lines 606-683): each lane decays its modes in turn, and
    // the first that fits moves towards the pixel.
    v_float32 nmodes = v_cvt_f32(v_reinterpret_as_s32(used));
    v_float32 background = k.zero, fits = k.zero, totalWeight = k.zero;
#pragma GCC unroll 8
    for (int m = 0; m < Most; ++m) {
        const v_float32 active = vx_setall_f32(float(m)) < nmodes;
        if (!v_check_any(active))
            break;
        v_float32 weight = k.alpha1 * w[m] + k.prune;

        // Not fitted yet: does the pixel belong to this mode?
        const v_float32 checking = active & ~fits;
        v_float32 fit = k.zero;
        if (v_check_any(checking)) {
            readModes(m);
            const v_float32 d0 = mean[m][0] - data[0], d1 = mean[m][1] - data[1], d2 = mean[m][2] - data[2];
            const v_float32 dist2 = d0 * d0 + d1 * d1 + d2 * d2;
            background = background | (checking & (totalWeight < k.TB) & (dist2 < k.Tb * var[m]));
            fit = checking & (dist2 < k.Tg * var[m]);
            if (v_check_any(fit)) {
                const v_float32 fitted = weight + k.alphaT;
                const v_float32 rate = k.alphaT / fitted;
                weight = v_select(fit, fitted, weight);
                mean[m][0] = v_select(fit, mean[m][0] - rate * d0, mean[m][0]);
                mean[m][1] = v_select(fit, mean[m][1] - rate * d1, mean[m][1]);
                mean[m][2] = v_select(fit, mean[m][2] - rate * d2, mean[m][2]);
                v_float32 varnew = var[m] + rate * (dist2 - var[m]);
                varnew = v_select(varnew < k.varMin, k.varMin, varnew);  // OpenCV's MAX
                varnew = v_select(varnew > k.varMax, k.varMax, varnew);  // and MIN
                var[m] = v_select(fit, varnew, var[m]);
                fits = fits | fit;
                changed[m] = true;
            }
        }

        // Pruning and placing (lines 685-693, and the sort of 665-679): the new weight
        // goes in the mode's place, pruned to nothing when it is too light, and a fitted
        // mode then goes up past the lighter ones above it, compared by its weight before
        // any pruning, as OpenCV compares it.
        const v_float32 pruned = active & (weight < k.minusPrune);
        nmodes = v_select(pruned, nmodes - k.one, nmodes);
        const v_float32 kept = v_select(pruned, k.zero, weight);
        w[m] = v_select(active, kept, w[m]);
        totalWeight = v_select(active, totalWeight + kept, totalWeight);
        v_float32 rising = fit;
#pragma GCC unroll 8
        for (int i = m; i > 0; --i) {
            rising = rising & ~(weight < w[i - 1]);
            if (!v_check_any(rising))
                break;
            swapModes(rising, i);
        }
    }

    // Renormalising (lines 698-708): weights that sum to one; none, where the pixel
    // fitted no mode.
    const v_float32 invWeight = v_select(v_abs(totalWeight) > k.epsilon, k.one / totalWeight, k.zero);
#pragma GCC unroll 8
    for (int m = 0; m < Most; ++m)
        w[m] = v_select(vx_setall_f32(float(m)) < nmodes, w[m] * invWeight, w[m]);

    // Adding a mode (lines 710-746): a new one where none fitted, in place of the weakest
    // when all are used, risen past the modes lighter than it.
    const v_float32 adding = ~fits;
    if (k.learns && v_check_any(adding)) {
        const v_float32 allUsed = nmodes == k.full;
        const v_float32 index = v_select(allUsed, k.full - k.one, nmodes);
        nmodes = v_select(adding & ~allUsed, nmodes + k.one, nmodes);
        const v_float32 alone = nmodes == k.one;
#pragma GCC unroll 8
        for (int m = 0; m < Room; ++m) {
            if (m >= touched)
                break;
            const v_float32 mode = vx_setall_f32(float(m));
            const v_float32 here = adding & (mode == index);
            if (v_check_any(here)) {
                weigh(m);
                readModes(m);
                w[m] = v_select(here, v_select(alone, k.one, k.alphaT), w[m]);
                for (int c = 0; c < 3; ++c)
                    mean[m][c] = v_select(here, data[c], mean[m][c]);
                var[m] = v_select(here, k.varInit, var[m]);
                changed[m] = true;
            }
            if (m < Most)
                w[m] = v_select(adding & ~alone & (mode < nmodes - k.one), w[m] * k.alpha1, w[m]);
        }
        v_float32 rising = adding;
#pragma GCC unroll 8
        for (int i = Room - 1; i > 0; --i) {
            if (i >= touched)
                continue;
            const v_float32 from = vx_setall_f32(float(i)) <= nmodes - k.one;
            const v_float32 swaps = rising & from & ~(k.alphaT < w[i - 1]);
            rising = rising & (~from | swaps);
            if (v_check_any(swaps))
                swapModes(swaps, i);
        }
    }

#pragma GCC unroll 8
    for (int m = 0; m < Room; ++m) {
        if (m >= touched)
            break;
        if (weighed[m])
            v_store(at(m, 0), w[m]);
        if (changed[m]) {
            v_store(at(m, 1), var[m]);
            for (int c = 0; c < 3; ++c)
                v_store(at(m, 2 + c), mean[m][c]);
        }
    }
    nmodesOut = nmodes;
    backgroundOut = background;
}

// Which of the `looking` lanes (foreground) are shadows on the background: darker along
// the colour of a background mode, by no more than the shadow threshold. As isShadow
// (mog2model.cpp) and OpenCV 4.6's detectShadowGMM, bgfg_gaussmix2.cpp lines 475-537, on
// the block as its update has left it: a lane leaves the loop where OpenCV's pixel returns.
CV_ALWAYS_INLINE cv::v_float32 shadowsOf(const float *block, std::size_t modeStride, const cv::v_float32 data[3],
                                         const cv::v_float32 &nmodes, const cv::v_float32 &looking,
                                         const Mog2StepLanes &k)
{
    using namespace cv;
    constexpr int lanes = v_float32::nlanes;
    auto at = [&](int m, int field) { return block + m * modeStride + field * lanes; };
    v_float32 undecided = looking, shadow = k.zero, totalWeight = k.zero;
    for (int m = 0; m < mog2MaxModes; ++m) {
        undecided = undecided & (vx_setall_f32(float(m)) < nmodes);
        if (!v_check_any(undecided))
            break;
        const v_float32 mean[3] = {vx_load(at(m, 2)), vx_load(at(m, 3)), vx_load(at(m, 4))};
        v_float32 numerator = k.zero, denominator = k.zero;
        for (int c = 0; c < 3; ++c) {
            numerator = numerator + data[c] * mean[c];
            denominator = denominator + mean[c] * mean[c];
        }
        undecided = undecided & ~(denominator == k.zero);
        const v_float32 darker = undecided & (numerator <= denominator) & (numerator >= k.tau * denominator);
        if (v_check_any(darker)) {
            const v_float32 a = numerator / denominator;
            v_float32 dist2a = k.zero;
            for (int c = 0; c < 3; ++c) {
                const v_float32 dD = a * mean[c] - data[c];
                dist2a = dist2a + dD * dD;
            }
            const v_float32 found = darker & (dist2a < k.Tb * vx_load(at(m, 1)) * a * a);
            shadow = shadow | found;
            undecided = undecided & ~found;
        }
        totalWeight = totalWeight + vx_load(at(m, 0));
        undecided = undecided & ~(totalWeight > k.TB);
    }
    return shadow;
}

} // namespace

int MOG2_LANES_COUNT_FUNCTION()
{
    return cv::v_float32::nlanes;
}

int MOG2_LANES_FUNCTION(const Mog2Row &row, const Mog2Step &step)
{
    using namespace cv;
    constexpr int lanes = v_float32::nlanes;
    CV_Assert(row.lanes == lanes);

    // The frame's row as a plane a channel; a block takes its pixels from there as floats.
    for (int x = 0; x + v_uint8::nlanes <= row.cols; x += v_uint8::nlanes) {
        v_uint8 b, g, r;
        v_load_deinterleave(row.pixels + 3 * x, b, g, r);
        v_store_aligned(row.channel[0] + x, b);
        v_store_aligned(row.channel[1] + x, g);
        v_store_aligned(row.channel[2] + x, r);
    }
    for (int x = row.cols / v_uint8::nlanes * v_uint8::nlanes; x < row.cols; ++x)
        for (int c = 0; c < 3; ++c)
            row.channel[c][x] = row.pixels[3 * x + c];
    auto channelOf = [&](int c, int x) {
        return v_cvt_f32(v_reinterpret_as_s32(vx_load_expand_q(row.channel[c] + x)));
    };
    const int blockFloats = lanes * mog2Fields;
    const Mog2StepLanes constants(step);
    // The most modes a block's pixels use, known a few blocks ahead: that block is then
    // on its way from memory meanwhile, all of its first mode, and the weights of the
    // others it used in the last frame, which are all that most blocks read of those.
    constexpr int ahead = std::max(1, 128 / lanes);
    const int fullBlocks = row.cols / lanes;
    auto modesOf = [&](int block) {
        // OpenCV's expanding load reads the counts as one int, which needs its alignment.
        alignas(8) unsigned char counts[lanes];
        std::memcpy(counts, row.modes + block * lanes, lanes);
        return vx_load_expand_q(counts);
    };
    auto mostModes = [&](int block) { return std::min(int(v_reduce_max(modesOf(block))), step.nmixtures); };
    int mostAhead[ahead];
    for (int b = 0; b < std::min(ahead, fullBlocks); ++b)
        mostAhead[b] = mostModes(b);

    int x = 0;
    for (; x + lanes <= row.cols; x += lanes) {
        const int index = x / lanes;
        const v_uint32 used = modesOf(index);
        const int most = mostAhead[index % ahead];
        float *block = row.model + std::size_t(index) * blockFloats;
        if (index + ahead < fullBlocks) {
            const int modesAhead = mostAhead[index % ahead] = mostModes(index + ahead);
            const float *aheadBlock = block + ahead * blockFloats;
            for (int line = 0; line < blockFloats; line += 16)
                __builtin_prefetch(aheadBlock + line, 1);
            for (int m = 1; m < modesAhead; ++m)
                __builtin_prefetch(aheadBlock + m * row.modeStride, 1);
        }
        // And the next row's pixels, a block's at a time: fewer than a cache line's.
        if (row.next)
            __builtin_prefetch(row.next + 3 * x);
        const v_float32 data[3] = {channelOf(0, x), channelOf(1, x), channelOf(2, x)};
        v_float32 nmodes, background;
        switch (most) {
        case 0: updateBlock<0>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 1: updateBlock<1>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 2: updateBlock<2>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 3: updateBlock<3>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 4: updateBlock<4>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 5: updateBlock<5>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 6: updateBlock<6>(block, row.modeStride, data, used, constants, nmodes, background); break;
        case 7: updateBlock<7>(block, row.modeStride, data, used, constants, nmodes, background); break;
        default: updateBlock<8>(block, row.modeStride, data, used, constants, nmodes, background); break;
        }
        static_assert(mog2MaxModes == 8, "a case for each count of modes");
        // The block's counts and masks, packed into bytes for the whole row below: the
        // background 0, a shadow its value, the rest all ones (255 once packed).
        v_uint32 value = ~v_reinterpret_as_u32(background);
        if (constants.shadows && !v_check_all(background)) {
            const v_float32 shadow = shadowsOf(block, row.modeStride, data, nmodes, ~background, constants);
            value = v_select(v_reinterpret_as_u32(shadow), vx_setall_u32(step.shadowValue), value);
        }
        v_store(row.scratch[0] + x, v_reinterpret_as_u32(v_trunc(nmodes)));
        v_store(row.scratch[1] + x, value);
    }
    const unsigned *counts = row.scratch[0];
    const unsigned *foreground = row.scratch[1];
    int i = 0;
    for (; i + v_uint8::nlanes <= x; i += v_uint8::nlanes) {
        v_store(row.modes + i, v_pack_b(vx_load(counts + i), vx_load(counts + i + lanes),
                                        vx_load(counts + i + 2 * lanes), vx_load(counts + i + 3 * lanes)));
        // Saturated: all ones become 255, a shadow's value stays.
        v_store(row.mask + i, v_pack(v_pack(vx_load(foreground + i), vx_load(foreground + i + lanes)),
                                     v_pack(vx_load(foreground + i + 2 * lanes), vx_load(foreground + i + 3 * lanes))));
    }
    for (; i < x; ++i) {
        row.modes[i] = static_cast<unsigned char>(counts[i]);
        row.mask[i] = static_cast<unsigned char>(std::min(foreground[i], 255u));
    }
    vx_cleanup();
    return x;
}
