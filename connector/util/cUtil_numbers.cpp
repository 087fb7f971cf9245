// cUtil: bounds, intervals, rounding, rectangles and the halves of a 32-bit value.
#include <cmath>
#include <utility>

#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// BASIC's "a < b" for a Double against a Variant bound: a Null bound never compares (no bound);
// Empty counts as 0; text is read as a number (a text that is none raises 13).
bool boundCompares(const Variant& bound) {
    return !bound.isNull();
}

}  // namespace

int16_t cUtil::HiWord(int32_t lng) {
    return static_cast<int16_t>(static_cast<uint32_t>(lng) >> 16);
}

int16_t cUtil::LoWord(int32_t lng) {
    return static_cast<int16_t>(static_cast<uint32_t>(lng) & 0xFFFFu);
}

int32_t cUtil::MaxLong(int32_t a, int32_t b) {
    return a > b ? a : b;
}

double cUtil::max(double a, double b) {
    return a > b ? a : b;
}

double cUtil::min(double a, double b) {
    return a < b ? a : b;
}

void cUtil::SwapLong(int32_t& a, int32_t& b) {
    std::swap(a, b);
}

bool cUtil::isInIntervall(double startintervall, const Variant& endeintervall, double wert) {
    if (!boundCompares(endeintervall)) return false;
    return startintervall <= wert && wert <= endeintervall.toDouble();
}

double cUtil::intervall(double dblWert, const Variant& dblUntergrenze, const Variant& dblObergrenze) {
    // The upper bound is applied last, so it wins when the bounds cross.
    double v = dblWert;
    if (boundCompares(dblUntergrenze)) {
        const double lower = dblUntergrenze.toDouble();
        if (v < lower) v = lower;
    }
    if (boundCompares(dblObergrenze)) {
        const double upper = dblObergrenze.toDouble();
        if (v > upper) v = upper;
    }
    return v;
}

bool cUtil::TesteAufUeberlappen(int32_t r1x1, int32_t r1y1, int32_t r1x2, int32_t r1y2, int32_t r2x1,
                                int32_t r2y1, int32_t r2x2, int32_t r2y2) {
    // Rectangles that only touch along an edge do not overlap.
    auto swapRects = [&] {
        std::swap(r1x1, r2x1);
        std::swap(r1y1, r2y1);
        std::swap(r1x2, r2x2);
        std::swap(r1y2, r2y2);
    };
    if (r1x1 > r2x1) swapRects();
    if (!(r1x2 > r2x1)) return false;
    if (r1y1 > r2y1) swapRects();
    return r1y2 > r2y1;
}

double cUtil::RoundKorrekt(double dWert, int16_t iStellen) {
    // Halves round upward (2.5 -> 3, -2.5 -> -2). The factor is a Long: ten or more places
    // overflow it, and a negative count makes it 0.
    const double power = std::pow(10.0, iStellen);
    if (power > 2147483647.5) throw AutomationError::runtime(6);
    const double factor = std::nearbyint(power);  // half to even, as the Long conversion rounds
    if (factor == 0) throw AutomationError::runtime(11);
    // A value the factor lifts beyond the range of a Double is an overflow, as in BASIC arithmetic.
    const double scaled = dWert * factor;
    if (!std::isfinite(scaled)) throw AutomationError::runtime(6);
    return std::floor(scaled + 0.5) / factor;
}

}  // namespace kx::connector
