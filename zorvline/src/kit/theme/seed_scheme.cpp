// The dynamic-colour scheme of a seed colour in its content variant: CAM16
// and HCT colour appearance, tonal palettes, the temperature-based analogous
// tertiary hue and the contrast rules of the colour roles (standard contrast).
#include "kit/theme/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace zorv {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;
constexpr double kPi = 3.14159265358979323846;

// Rows give X, Y and Z for linear channels on a 0 to 100 scale. The Y row sums to 1, so white has
// Y = 100 and a grey's Y equals its linear channel value.
constexpr Mat3 kSrgbToXyz = {{{0.41233895, 0.35762064, 0.18051042},
                               {0.2126, 0.7152, 0.0722},
                               {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

// Each row of m is dotted with v, so this is matrix times column vector in spite of the argument
// order.
Vec3 mul(const Vec3 &v, const Mat3 &m) {
    return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
            v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}
double signum(double x) { return x < 0 ? -1 : x == 0 ? 0 : 1; }
// fmod keeps the sign of its argument, hence the second step: -30 becomes 330.
double sanitizeDegrees(double d) {
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    return d;
}
// The integer form serves as an index into the table of hues, so the result must stay within 0 to
// 359.
int sanitizeDegreesInt(int d) {
    d %= 360;
    if (d < 0)
        d += 360;
    return d;
}
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }
// Half away from zero, as the scheme's reference rounds positive values.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// Alpha is always 255, so no colour made here is 0. findResultByJ relies on that to return 0 for
// "no solution".
std::uint32_t argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (std::uint32_t(r & 255) << 16) | (std::uint32_t(g & 255) << 8) | std::uint32_t(b & 255);
}
// Undoes the sRGB transfer curve: 0 to 255 in, 0 to 100 linear light out.
double linearized(int component) {
    const double n = component / 255.0;
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}
// Rounds to the nearest channel code. The clamp absorbs small overshoots, since the solver accepts
// linear values up to 100.01.
int delinearized(double component) {
    const double n = component / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(int(roundHalfUp(d * 255.0)), 0, 255);
}
// The cube root is replaced by a straight line near black. Both branches meet at t = 216/24389,
// where each gives 6/29, so the curve has no jump.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}
double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}
// Tone is L*, which depends on Y alone. Tone 50 gives ((50 + 16) / 116)³ = 0.184, so Y is about
// 18.4, not 50.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }
int red(std::uint32_t argb) { return (argb >> 16) & 255; }
int green(std::uint32_t argb) { return (argb >> 8) & 255; }
int blue(std::uint32_t argb) { return argb & 255; }
Vec3 xyzFromArgb(std::uint32_t argb) {
    return mul({linearized(red(argb)), linearized(green(argb)), linearized(blue(argb))}, kSrgbToXyz);
}
double lstarFromArgb(std::uint32_t argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }
// The grey of a tone. Y can go straight into the transfer curve because equal linear channels have
// that same value as their Y.
std::uint32_t argbFromLstar(double lstar) {
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}
Vec3 labFromArgb(std::uint32_t argb) {
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]), fy = labF(xyz[1] / kWhitePointD65[1]),
                 fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Constants of the colour appearance model for one fixed viewing environment. Both directions,
// cam16FromArgb and the solver, must read the same set or a solved colour would not read back with
// the hue and chroma asked for.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    static const ViewingConditions &standard() {
        // Computed once, on first use; a function-local static is initialised only once even when
        // several threads arrive together.
        static const ViewingConditions vc = [] {
            const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
            const double backgroundLstar = 50.0, surround = 2.0;
            const Vec3 &xyz = kWhitePointD65;
            const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
            const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
            const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
            const double f = 0.8 + surround / 10.0;
            // With surround 2.0, f is 1.0 and c becomes lerp(0.59, 0.69, 1.0) = 0.69.
            const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
            // The degree of adaptation to the white point: 0 leaves the responses as they are, 1
            // scales white to 100 in each of them. Here it comes to about 0.85, and rgbD mixes the
            // two cases by it.
            double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
            d = std::clamp(d, 0.0, 1.0);
            const Vec3 rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
            const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
            const double k4 = k * k * k * k, k4F = 1.0 - k4;
            const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
            const double n = yFromLstar(backgroundLstar) / kWhitePointD65[1];
            const double z = 1.48 + std::sqrt(n);
            const double nbb = 0.725 / std::pow(n, 0.2);
            const Vec3 af = {std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                             std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
            const Vec3 a = {400.0 * af[0] / (af[0] + 27.13), 400.0 * af[1] / (af[1] + 27.13),
                            400.0 * af[2] / (af[2] + 27.13)};
            const double aw = (2.0 * a[0] + a[1] + 0.05 * a[2]) * nbb;
            // Positional initialisation: the order must follow the field declarations. nbb is
            // given twice because ncb has the same value, and f serves as nc.
            return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
        }();
        return vc;
    }
};

// Only hue (degrees) and chroma are kept; the third coordinate, tone, is taken from L* instead of
// from the model's lightness.
struct Cam16 {
    double hue, chroma;
};
// Goes from XYZ to cone responses, adapts them to the white point, compresses them and reads hue
// and chroma from the two opponent axes a and b. For black all responses are 0, so hue and chroma
// come out as 0 rather than NaN.
Cam16 cam16FromArgb(std::uint32_t argb) {
    const auto &vc = ViewingConditions::standard();
    const Vec3 xyz = xyzFromArgb(argb);
    const double x = xyz[0], y = xyz[1], z = xyz[2];
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC, gD = vc.rgbD[1] * gC, bD = vc.rgbD[2] * bC;
    // The power is taken of the magnitude and the sign put back below, since a negative base with
    // exponent 0.42 would give NaN.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
    // atan2 gives -180 to 180 degrees; negative angles move up one turn, so -90 becomes 270.
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0)};
}

// Solving hue, chroma and tone for the nearest displayable colour.
namespace solver {
// Folds the steps from linear RGB to adapted, fl-scaled cone responses into one matrix, built
// once. The factor fl / 100 is already inside, so chromaticAdaptation must not apply it again.
Mat3 scaledDiscountFromLinrgb() {
    static const Mat3 m = [] {
        const auto &vc = ViewingConditions::standard();
        constexpr Mat3 m16 = {{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
        Mat3 out{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0;
                for (int k = 0; k < 3; ++k)
                    s += m16[i][k] * kSrgbToXyz[k][j];
                out[i][j] = s * vc.rgbD[i] * vc.fl / 100.0;
            }
        return out;
    }();
    return m;
}
Mat3 linrgbFromScaledDiscount() {
    static const Mat3 inv = [] {
        // Inverse by cofactors over the determinant. Deriving it from the forward matrix keeps the
        // two consistent when a viewing constant changes.
        const Mat3 m = scaledDiscountFromLinrgb();
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Mat3 r{};
        r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
        r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
        r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
        r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
        r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
        r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
        r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
        return r;
    }();
    return inv;
}
// Linear values half-way between neighbouring 8-bit codes: plane i lies at code i + 0.5, so
// crossing it changes the rounded channel from i to i + 1. With 256 codes there are 255 planes,
// indexed 0 to 254.
const std::array<double, 255> &criticalPlanes() {
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> p{};
        for (int i = 0; i < 255; ++i) {
            const double n = (i + 0.5) / 255.0;
            p[i] = (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
        }
        return p;
    }();
    return planes;
}
// Adding four full turns makes the argument positive before fmod, which suffices for the
// differences of two hues passed in here.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }
// Like delinearized but neither rounded nor clamped, because the bisection needs to know on which
// side of a half-way plane a value lies.
double trueDelinearized(double component) {
    const double n = component / 100.0;
    return (n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055) * 255.0;
}
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}
// Hue in radians, from -pi to pi, by the same a and b formulas as cam16FromArgb. Any change to one
// must be made in the other.
double hueOf(const Vec3 &linrgb) {
    const Vec3 sd = mul(linrgb, scaledDiscountFromLinrgb());
    const double rA = chromaticAdaptation(sd[0]), gA = chromaticAdaptation(sd[1]), bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}
// True when, turning upwards from a, b is met before c. It works across the wrap: for a = 6, b =
// 0.1, c = 1 the distances are about 0.38 and 1.28. If a equals c the result is false.
bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }
bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }
// Colours of equal Y form a plane that cuts the RGB cube along its edges. Each n from 0 to 11
// names one edge: two channels are fixed at 0 or 100 and the third is solved from Y, red for 0 to
// 3, green for 4 to 7, blue for 8 to 11. For y = 50, n = 4 gives {0, 69.9, 0}. A solution outside
// 0 to 100 returns -1 in all channels, meaning the plane misses that edge.
Vec3 nthVertex(double y, int n) {
    const double kR = 0.2126, kG = 0.7152, kB = 0.0722;
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
}
Vec3 lerpPoint(const Vec3 &s, double t, const Vec3 &e) {
    return {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
}
// The point on the line from source to target whose given axis has that value. The two must differ
// on the axis, or this divides by zero; bisectToLimit skips equal axes for that reason.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}
// Finds the colour on the surface of the RGB cube with this Y and hue, used when the wanted chroma
// cannot be displayed. First it picks the two cut points whose hues enclose the target, then it
// narrows the segment between them channel by channel.
Vec3 bisectToLimit(double y, double targetHue) {
    Vec3 left = {-1, -1, -1}, right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        // The first cut point becomes both ends of the range, which then stands for the whole
        // circle of hues.
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // With both ends equal the cyclic test is false for every hue, so uncut lets the second
        // point split the circle. Later points count only if they fall inside the current range.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        // Rounding outwards makes the planes enclose the segment. With left at code 10.2 and right
        // at 20.7, lPlane is floor(9.7) = 9 and rPlane is ceil(20.2) = 21. The other branch does
        // the same for a falling channel.
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The widest span, from -1 to 255, is 256 planes, and eight halvings bring it to 1. The
        // loop stops before planes are neighbours, so mPlane lies strictly between them and stays
        // a valid index even when an end is -1 or 255.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
            const double midHue = hueOf(mid);
            // Keeps the half whose hues still enclose the target, moving the plane along with its
            // end point.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}
// Solves adapted = 400x / (x + 27.13) for x. A magnitude above 400 would make the base negative
// and pow return NaN, so it is held at 0.
double inverseChromaticAdaptation(double adapted) {
    const double abs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}
std::uint32_t argbFromLinrgb(const Vec3 &l) { return argbFromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2])); }
// Searches for the lightness J at which hue and chroma give the wanted Y, running the appearance
// model backwards in each round. Returns 0 when the colour falls outside the RGB cube.
std::uint32_t findResultByJ(double hueRadians, double chroma, double y) {
    // Starting guess near the answer: y = 18.42 (tone 50) gives about 47.2.
    double j = std::sqrt(y) * 11.0;
    const auto &vc = ViewingConditions::standard();
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Avoids dividing by zero when J is 0; without chroma the result is a neutral.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        // Inverts the linear forms p2, a and b of cam16FromArgb. With a = b = 0 all three
        // responses equal 460 / 1403 of p2, which matches 61 / 20 going forwards.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = mul({inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                 inverseChromaticAdaptation(bA)},
                                linrgbFromScaledDiscount());
        // A negative channel cannot be displayed, so the search gives up and solveToInt goes to
        // the cube's surface.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = 0.2126 * linrgb[0] + 0.7152 * linrgb[1] + 0.0722 * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round is accepted whatever error is left. The limit of 100.01 lets through
        // rounding noise at full channels, which delinearized then clamps.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // A Newton step that treats Y as proportional to J squared, so its slope is 2 * fnj / j.
        // With j = 47.2, fnj = 20 and y = 18.42 the next j is about 45.3.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}
// Tries the exact colour first, then the cube's surface. Hue and tone are held and chroma is what
// gives way, so the result may be less colourful than asked. Near-zero chroma and the extreme
// tones are greys and skip the search.
std::uint32_t solveToInt(double hueDegrees, double chroma, double lstar) {
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return argbFromLstar(lstar);
    hueDegrees = sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180 * kPi;
    const double y = yFromLstar(lstar);
    const std::uint32_t exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0)
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}
} // namespace solver

// A colour with its hue, chroma and tone. from() measures the colour it actually got, so chroma
// may be below the request; secondaryContainerTone depends on seeing that difference.
struct Hct {
    double hue = 0, chroma = 0, tone = 0;
    std::uint32_t argb = 0;
    static Hct fromInt(std::uint32_t argb) {
        const Cam16 cam = cam16FromArgb(argb);
        return {cam.hue, cam.chroma, lstarFromArgb(argb), argb};
    }
    static Hct from(double hue, double chroma, double tone) {
        return fromInt(solver::solveToInt(hue, chroma, tone));
    }
};

// Holds the requested hue and chroma, not those reached. Every tone is solved afresh, so a tone
// that cannot show the full chroma does not reduce it for the others.
struct TonalPalette {
    double hue = 0, chroma = 0;
    std::uint32_t tone(double t) const { return solver::solveToInt(hue, chroma, t); }
    static TonalPalette of(const Hct &hct) { return {hct.hue, hct.chroma}; }
};

// Lifts dark yellow-greens to tone 70 with hue and chroma requested unchanged: hue 100, chroma 40,
// tone 50 becomes tone 70. The limits apply to rounded values, so tone 64.5 counts as 65 and is
// left alone.
Hct fixIfDisliked(const Hct &hct) {
    const double h = roundHalfUp(hct.hue);
    const bool disliked = h >= 90.0 && h <= 111.0 && roundHalfUp(hct.chroma) > 16.0 && roundHalfUp(hct.tone) < 65.0;
    return disliked ? Hct::from(hct.hue, hct.chroma, 70.0) : hct;
}

// Warmth measured in Lab: at equal chroma it is highest at Lab hue 50 and lowest opposite, at 230.
// A colour without chroma gives -0.5.
double rawTemperature(const Hct &c) {
    const Vec3 lab = labFromArgb(c.argb);
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / kPi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * kPi / 180.0);
}

// The second of three analogous colours, six divisions of the temperature wheel.
Hct analogousTertiarySource(const Hct &input) {
    // One entry per degree at the input's chroma and tone. There are 361 because an input hue of
    // 359.6 rounds to 360 and indexes the table directly.
    std::vector<Hct> byHue;
    byHue.reserve(361);
    for (int h = 0; h <= 360; ++h)
        byHue.push_back(Hct::from(h, input.chroma, input.tone));
    // The input's own temperature starts both extremes, so relative() also stays within 0 to 1 for
    // it.
    double coldest = rawTemperature(input), warmest = coldest;
    for (const auto &h : byHue) {
        const double t = rawTemperature(h);
        coldest = std::min(coldest, t);
        warmest = std::max(warmest, t);
    }
    const double range = warmest - coldest;
    // Equal temperatures all round would divide by zero; 0.5 stands in for them.
    auto relative = [&](const Hct &h) { return range == 0 ? 0.5 : (rawTemperature(h) - coldest) / range; };

    const int divisions = 6;
    const int startHue = int(roundHalfUp(input.hue));
    const Hct &startHct = byHue[startHue];
    double lastTemp = relative(startHct);
    std::vector<Hct> all{startHct};
    double absoluteTotal = 0;
    // Sums the temperature changes along the wheel, rises and falls alike, so that a division
    // means an equal amount of change rather than an equal number of degrees.
    for (int i = 0; i < 360; ++i) {
        const double temp = relative(byHue[sanitizeDegreesInt(startHue + i)]);
        absoluteTotal += std::abs(temp - lastTemp);
        lastTemp = temp;
    }
    int hueAddend = 1;
    const double tempStep = absoluteTotal / divisions;
    double total = 0;
    lastTemp = relative(startHct);
    // Walks up from the start hue and takes a hue each time the accumulated change reaches the
    // next multiple of tempStep.
    while (int(all.size()) < divisions) {
        const Hct &hct = byHue[sanitizeDegreesInt(startHue + hueAddend)];
        const double temp = relative(hct);
        total += std::abs(temp - lastTemp);
        double desired = all.size() * tempStep;
        bool satisfied = total >= desired;
        int indexAddend = 1;
        // One hue may fill several divisions if the temperature jumps far enough. For a wheel
        // without any change tempStep is 0, every threshold is met at once and the first step
        // fills the list.
        while (satisfied && int(all.size()) < divisions) {
            all.push_back(hct);
            desired = (all.size() + indexAddend) * tempStep;
            satisfied = total >= desired;
            ++indexAddend;
        }
        lastTemp = temp;
        ++hueAddend;
        // After a full turn, the last hue fills what remains, so rounding in the sums cannot keep
        // the loop running.
        if (hueAddend > 360) {
            while (int(all.size()) < divisions)
                all.push_back(hct);
            break;
        }
    }
    // Entry 0 is the input's own hue, entry 1 the first division upwards from it.
    return all[1 % all.size()];
}

// Tone arithmetic of contrast ratios.
namespace contrast {
// Contrast of two luminances on the 0 to 100 scale, at least 1 whatever their order. White on
// black gives 105 / 5 = 21.
double ratioOfYs(double y1, double y2) {
    const double lighter = std::max(y1, y2), darker = std::min(y1, y2);
    return (lighter + 5.0) / (darker + 5.0);
}
double ratioOfTones(double a, double b) {
    return ratioOfYs(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}
// The tone above this one that reaches the ratio, or -1 if none exists. From tone 0 at 4.5, Y must
// be 17.5, which is tone 48.9; the added 0.4 gives 49.3 and leaves room for rounding to 8-bit
// channels.
double lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone), lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double v = lstarFromY(lightY) + 0.4;
    return v < 0 || v > 100 ? -1 : v;
}
// The mirror of lighter: from tone 100 at 4.5, Y may be 18.3, tone 49.9, less 0.4 is 49.5. If the
// ratio needs a Y below 0, the tone comes out negative and -1 is returned.
double darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone), darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double v = lstarFromY(darkY) - 0.4;
    return v < 0 || v > 100 ? -1 : v;
}
double foregroundTone(double bgTone, double ratio) {
    const double l0 = lighter(bgTone, ratio), d0 = darker(bgTone, ratio);
    // An unreachable side falls back to white or black, the best it can offer, and the ratios
    // below show how far it gets.
    const double lighterTone = l0 < 0 ? 100.0 : l0, darkerTone = d0 < 0 ? 0.0 : d0;
    const double lighterRatio = ratioOfTones(lighterTone, bgTone), darkerRatio = ratioOfTones(darkerTone, bgTone);
    // Backgrounds below 60 prefer the lighter tone, others the darker, unless only the other side
    // does better. On tone 50 at 4.5, white reaches just 4.48, so the darker tone of about 1.4 is
    // returned.
    if (roundHalfUp(bgTone) < 60) {
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}
} // namespace contrast

// The content-variant scheme: palettes and the tone rules of the roles used here.
class ContentScheme {
public:
    // Derives all palettes from the seed; dark changes only the tones picked later. The error
    // palette is fixed and does not follow the seed.
    ContentScheme(const Hct &source, bool dark) : _source(source), _dark(dark) {
        _primary = {source.hue, source.chroma};
        // Takes 32 off strong chromas and halves weaker ones, switching at 64: 80 becomes 48, 40
        // becomes 20.
        _secondary = {source.hue, std::max(source.chroma - 32.0, source.chroma * 0.5)};
        _tertiary = TonalPalette::of(fixIfDisliked(analogousTertiarySource(source)));
        _neutral = {source.hue, source.chroma / 8.0};
        _error = {25.0, 84.0};
    }

    // Settles the main tones first, then the tones drawn on them, since onTone needs the final
    // background. Container tones enter even for roles whose container is not output, because
    // pairTone may move a main tone away from its container.
    SeedSchemeRoles roles() const {
        SeedSchemeRoles r;
        auto argb = [](const TonalPalette &p, double tone) { return ArgbColor::fromArgb32(p.tone(tone)); };
        const double primary = pairTone(_dark ? 80 : 40, _source.tone, true);
        const double secondary = pairTone(_dark ? 80 : 40, secondaryContainerTone(), true);
        const double tertiary = pairTone(_dark ? 80 : 40, tertiaryContainerTone(), true);
        // Same inputs as the errorContainer call below, so the two results are the halves of one
        // adjusted pair. Change both together.
        const double error = pairTone(_dark ? 80 : 40, _dark ? 30 : 90, true);
        const double errorContainer = pairTone(_dark ? 80 : 40, _dark ? 30 : 90, false);
        r.primary = argb(_primary, primary);
        r.onPrimary = argb(_primary, onTone(_dark ? 20 : 100, primary));
        r.secondary = argb(_secondary, secondary);
        r.onSecondary = argb(_secondary, onTone(_dark ? 20 : 100, secondary));
        r.tertiary = argb(_tertiary, tertiary);
        r.onTertiary = argb(_tertiary, onTone(_dark ? 20 : 100, tertiary));
        r.error = argb(_error, error);
        r.onError = argb(_error, onTone(_dark ? 20 : 100, error));
        r.errorContainer = argb(_error, errorContainer);
        r.onErrorContainer = argb(_error, onTone(_dark ? 90 : 30, errorContainer));
        // Measured against an inverted background, tone 90 in dark and 20 in light. Tone 40 on 90
        // has a contrast of about 5.0, so the initial tone stands.
        r.inversePrimary = argb(_primary, onTone(_dark ? 40 : 80, _dark ? 90 : 20, 4.5, false));
        return r;
    }

private:
    // The highest surface: surface bright (dark) or surface dim (light).
    double highestSurfaceTone() const { return _dark ? 24.0 : 87.0; }

    // Very light and very dark tones often cannot show the palette's chroma. The search steps one
    // tone at a time, down from 90 in light or up from 30 in dark, until the chroma is within 0.4
    // or begins to fall.
    double secondaryContainerTone() const {
        const double initial = _dark ? 30.0 : 90.0;
        const bool byDecreasingTone = !_dark;
        double answer = initial;
        Hct closest = Hct::from(_secondary.hue, _secondary.chroma, initial);
        if (closest.chroma < _secondary.chroma) {
            double peak = closest.chroma;
            while (closest.chroma < _secondary.chroma) {
                answer += byDecreasingTone ? -1.0 : 1.0;
                const Hct potential = Hct::from(_secondary.hue, _secondary.chroma, answer);
                // Past its peak the chroma only moves away from the target, so the search ends.
                // The result is answer, the last tone tried, not the tone of closest.
                if (peak > potential.chroma)
                    break;
                if (std::abs(potential.chroma - _secondary.chroma) < 0.4)
                    break;
                if (std::abs(potential.chroma - _secondary.chroma) < std::abs(closest.chroma - _secondary.chroma))
                    closest = potential;
                peak = std::max(peak, potential.chroma);
            }
        }
        return answer;
    }

    // Uses the seed's own tone, except that a disliked yellow-green moves to about 70. The tone is
    // read back from the solved 8-bit colour, so it can differ slightly from the seed's.
    double tertiaryContainerTone() const {
        return fixIfDisliked(Hct::fromInt(_tertiary.tone(_source.tone))).tone;
    }

    // A main role (contrast 4.5) and its container (contrast 1) kept 10 apart,
    // the container nearer to the surface.
    double pairTone(double mainInitial, double containerInitial, bool wantMain) const {
        const double bg = highestSurfaceTone();
        const double delta = 10.0;
        // In dark the main role is lighter than its container, in light darker. Multiplying a
        // difference by this sign lets one test serve both.
        const double expansionDir = _dark ? 1.0 : -1.0;
        double nTone = contrast::ratioOfTones(bg, containerInitial) >= 1.0 ? containerInitial
                                                                            : contrast::foregroundTone(bg, 1.0);
        // The usual starts pass: 40 on 87 has about 4.6 and 80 on 24 about 6.8.
        double fTone = contrast::ratioOfTones(bg, mainInitial) >= 4.5 ? mainInitial
                                                                       : contrast::foregroundTone(bg, 4.5);
        // The main role moves first; the container moves only if the main one hit 0 or 100. In
        // light, container 45 and main 40 become 45 and 35, while container 5 pushes main to 0 and
        // then itself goes to 10.
        if ((fTone - nTone) * expansionDir < delta) {
            fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < delta)
                nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
        }
        // Keeps tones out of 50 to 59, moving both members to the same side. In light, container
        // 55 with main 40 becomes 49 and 39, so the gap of 10 survives.
        if (50 <= nTone && nTone < 60) {
            if (expansionDir > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansionDir);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansionDir);
            }
        } else if (50 <= fTone && fTone < 60) {
            fTone = expansionDir > 0 ? 60 : 49;
        }
        return wantMain ? fTone : nTone;
    }

    // A role drawn on another with the given contrast.
    static double onTone(double initial, double bgTone, double ratio = 4.5, bool = false) {
        // The initial tone stays if its contrast suffices: 20 on 80 has about 7.7. Only a failing
        // one is replaced by foregroundTone's choice.
        double answer = initial;
        if (contrast::ratioOfTones(bgTone, answer) < ratio)
            answer = contrast::foregroundTone(bgTone, ratio);
        return answer;
    }

    Hct _source;
    bool _dark;
    TonalPalette _primary, _secondary, _tertiary, _neutral, _error;
};

} // namespace

// The seed's alpha is overridden with full opacity, so a translucent seed gives the same scheme as
// its opaque colour.
SeedSchemeRoles contentSchemeFromSeed(const ArgbColor &seed, Brightness brightness) {
    return ContentScheme(Hct::fromInt(seed.toArgb32() | 0xFF000000u), brightness == Brightness::dark).roles();
}

} // namespace zorv
