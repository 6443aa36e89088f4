// Writes the shared case file: random and adversarial inputs for the plug-ins with the outputs
// of the plain references.
//
//   make_cases <output file>
//
// Regenerate on Linux with `cmake --build <build> --target regenerate_cases`, which writes
// tests/cases/cases.bin in the source tree. The inputs come from a fixed seed, so the file
// changes only when the case list, the generator or a reference changes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "case_file.h"
#include "case_reference.h"

namespace {

using cases::Case;
using cases::Plugin;

// splitmix64: the same sequence on every platform and standard library.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) with 24 random bits: exact in single precision.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1p-53 < p; }
    size_t pick(size_t n) { return static_cast<size_t>(next() % n); }
};

float from_bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kMax = std::numeric_limits<float>::max();
const float kMin = std::numeric_limits<float>::min();
const float kDenormMin = std::numeric_limits<float>::denorm_min();

// Values that trip sign, rounding, overflow and NaN handling.
const std::vector<float>& specials() {
    static const std::vector<float> v = {
        0.0f,
        -0.0f,
        kDenormMin,
        -kDenormMin,
        from_bits(0x007FFFFF),
        -from_bits(0x007FFFFF),
        kMin,
        -kMin,
        kMax,
        -kMax,
        kInf,
        -kInf,
        from_bits(0x7FC00000),
        from_bits(0xFFC00000),
        from_bits(0x7FC12345),
        1.0f,
        -1.0f,
        std::nextafter(1.0f, 2.0f),
        std::nextafter(1.0f, 0.0f),
        1e30f,
        -1e30f,
        1e-30f,
        3e38f,
    };
    return v;
}
// The subset that does not turn a sum into Inf or NaN by itself.
const std::vector<float>& quiet_specials() {
    static const std::vector<float> v = {0.0f,
                                         -0.0f,
                                         kDenormMin,
                                         -kDenormMin,
                                         from_bits(0x007FFFFF),
                                         -from_bits(0x007FFFFF),
                                         kMin,
                                         -kMin,
                                         std::nextafter(1.0f, 2.0f),
                                         std::nextafter(1.0f, 0.0f)};
    return v;
}

enum class Style {
    Smooth,   // u in [0, 1), a plausible diffusion tensor
    Wide,     // random signs and exponents over a wide range: cancellation, under- and overflow
    Special,  // smooth, with some elements replaced by signed zeros, subnormals, Inf and NaN
    Quiet,    // smooth, with signed zeros and subnormals sprinkled in
    Tail,     // smooth, with Inf and NaN in the last voxels only
    Tiny,     // u subnormal of either sign: results that a flush to zero would change
};
const Style kStyles[] = {Style::Smooth, Style::Wide, Style::Special,
                         Style::Quiet,  Style::Tail, Style::Tiny};
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

float wide_value(Rng& r, int min_exp, int max_exp) {
    const int e = min_exp + static_cast<int>(r.pick(static_cast<size_t>(max_exp - min_exp + 1)));
    const float m = r.range(1.0f, 2.0f);
    return (r.chance(0.5) ? -1.0f : 1.0f) * std::ldexp(m, e);
}

void fill(Rng& r, std::vector<float>& v, Style style, float lo, float hi, bool wide_ok) {
    for (size_t i = 0; i < v.size(); ++i) {
        float x = r.range(lo, hi);
        if (style == Style::Wide && wide_ok) x = wide_value(r, -30, 30);
        if (style == Style::Special && r.chance(0.12)) x = specials()[r.pick(specials().size())];
        if (style == Style::Quiet && r.chance(0.2))
            x = quiet_specials()[r.pick(quiet_specials().size())];
        if (style == Style::Tail && i + 3 >= v.size() && r.chance(0.5))
            x = specials()[r.pick(specials().size())];
        v[i] = x;
    }
}

// Central differences with a little noise on every element, so that every element counts.
void difference_kernels(Rng& r, Case& c, bool quiet) {
    using namespace cases;
    for (int k = 0; k < 9; ++k) c.K[k].assign(kernel_size(k), 0.0f);
    auto at3 = [](int dx, int dy, int dz) { return (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1); };
    auto at5 = [](int dx, int dy, int dz) { return (dx + 2) + 5 * (dy + 2) + 25 * (dz + 2); };
    c.K[Kx][at3(-1, 0, 0)] = -0.5f, c.K[Kx][at3(1, 0, 0)] = 0.5f;
    c.K[Ky][at3(0, -1, 0)] = -0.5f, c.K[Ky][at3(0, 1, 0)] = 0.5f;
    c.K[Kz][at3(0, 0, -1)] = -0.5f, c.K[Kz][at3(0, 0, 1)] = 0.5f;
    for (int s = -1; s <= 1; s += 2) {
        c.K[Kxx][at5(s, 0, 0)] = 1, c.K[Kyy][at5(0, s, 0)] = 1, c.K[Kzz][at5(0, 0, s)] = 1;
        for (int t = -1; t <= 1; t += 2) {
            c.K[Kxy][at5(s, t, 0)] = 0.25f * s * t;
            c.K[Kxz][at5(s, 0, t)] = 0.25f * s * t;
            c.K[Kyz][at5(0, s, t)] = 0.25f * s * t;
        }
    }
    c.K[Kxx][62] = c.K[Kyy][62] = c.K[Kzz][62] = -2;
    for (auto& k : c.K)
        for (float& x : k) {
            if (quiet && x == 0 && r.chance(0.3))
                x = quiet_specials()[r.pick(quiet_specials().size())];
            else
                x = x + r.range(-1e-3f, 1e-3f);
        }
}

Case make_case(Rng& r, Plugin p, int32_t nx, int32_t ny, int32_t nz, Style style) {
    Case c;
    c.plugin = p;
    c.nx = nx, c.ny = ny, c.nz = nz;
    const size_t n = c.count();
    c.u.resize(n);
    fill(r, c.u, style, 0.0f, 1.0f, true);
    if (style == Style::Tiny)
        for (float& x : c.u) x = from_bits(static_cast<uint32_t>(r.next()) & 0x807FFFFFu);
    for (int d = 0; d < 6; ++d) {
        c.D[d].resize(n);
        const bool diagonal = d == kDxx || d == kDyy || d == kDzz;
        fill(r, c.D[d], style, diagonal ? 0.05f : -0.3f, diagonal ? 1.0f : 0.3f, true);
    }
    if (p == Plugin::Tensorconv3) {
        if (style == Style::Wide) {
            for (int k = 0; k < 9; ++k) {
                c.K[k].resize(cases::kernel_size(k));
                for (float& x : c.K[k]) x = r.range(-1.0f, 1.0f);
            }
        } else {
            difference_kernels(r, c, style == Style::Quiet);
        }
        c.dt32 = 0.1f;
    } else {
        c.dt64 = 0.1;
    }
    return c;
}

// The scales, weights and structure of a tensor3_ced_field case.
struct FieldSetting {
    double sigma, rho, alpha, C;
    uint8_t structure;  // cases::kStructureWords
};

Case make_field_case(Rng& r, int32_t nx, int32_t ny, int32_t nz, Style style,
                     const FieldSetting& s) {
    Case c;
    c.plugin = Plugin::Field;
    c.nx = nx, c.ny = ny, c.nz = nz;
    c.u.resize(c.count());
    fill(r, c.u, style, 0.0f, 1.0f, true);
    if (style == Style::Tiny)
        for (float& x : c.u) x = from_bits(static_cast<uint32_t>(r.next()) & 0x807FFFFFu);
    c.sigma = s.sigma, c.rho = s.rho, c.alpha = s.alpha, c.C = s.C;
    c.structure = s.structure;
    return c;
}

// tensor3_ced_field: every row length up to two AVX vectors and one, rows, planes and volumes,
// Gaussians of radius 0 to 4 and beyond the extents, every structure, alpha up to 1.
void add_field_cases(Rng& r, std::vector<Case>& all) {
    const FieldSetting settings[] = {
        {1.0, 1.5, 0.01, 1e-6, 0}, {0.0, 0.0, 0.2, 1e-3, 1},  {0.6, 0.0, 1.0, 1e-4, 0},
        {0.0, 1.2, 0.5, 1e-5, 1},  {5.0, 2.0, 0.05, 1e-4, 1}, {0.3, 40.0, 0.001, 1e-2, 0},
        {1.0, 2.5, 0.01, 2e-3, 2}, {0.0, 0.0, 0.1, 1e-2, 2},
    };
    constexpr int kSettings = sizeof settings / sizeof settings[0];
    struct Shape {
        int32_t nx, ny, nz;
    };
    std::vector<Shape> shapes;
    for (int32_t nx = 1; nx <= 17; ++nx) shapes.push_back({nx, 2, 2});
    for (Shape s : {Shape{1, 1, 1}, Shape{17, 1, 1}, Shape{1, 17, 1}, Shape{1, 1, 9},
                    Shape{5, 5, 1}, Shape{3, 5, 7}, Shape{9, 4, 3}, Shape{13, 9, 5}})
        shapes.push_back(s);
    int k = 0;
    for (Shape s : shapes) {
        all.push_back(make_field_case(r, s.nx, s.ny, s.nz, kStyles[k % kStyleCount],
                                      settings[(k + k / kStyleCount) % kSettings]));
        ++k;
    }
    // Every setting on one volume of each style.
    for (int i = 0; i < kSettings; ++i)
        all.push_back(make_field_case(r, 11, 6, 4, kStyles[(i + 1) % kStyleCount], settings[i]));
}

std::vector<Case> make_all() {
    Rng r{20260101};
    std::vector<Case> all;
    const Plugin plugins[] = {Plugin::Tensorconv3, Plugin::Nonneg, Plugin::Jacobi};
    struct Shape {
        int32_t nx, ny, nz;
    };
    // The stencil plug-ins need three reported dimensions, so nz of at least 2 for them; the
    // kernel-convolution plug-in also takes the shapes with nz = 1.
    const Shape odd[] = {{1, 1, 2},  {1, 1, 17}, {17, 1, 2}, {1, 17, 2}, {3, 5, 7},
                         {7, 3, 5},  {5, 7, 3},  {7, 7, 7},  {17, 5, 3}, {2, 2, 17},
                         {13, 5, 2}, {16, 1, 3}, {11, 9, 2}};
    const Shape flat[] = {{1, 1, 1}, {17, 1, 1}, {1, 17, 1}, {5, 5, 1}};
    const float dts32[] = {
        0.0f, -0.0f, -0.25f, 1e30f, kMax, kDenormMin, 1.0f, kInf, from_bits(0x7FC00000)};
    const double dts64[] = {0.0,
                            -0.0,
                            -0.3,
                            1e30,
                            1e300,
                            -1e300,
                            1e-320,
                            -1e-50,
                            0.2,
                            1.0 / 3,
                            3.4028235e38,
                            3.4028235677973366e38,
                            std::numeric_limits<double>::quiet_NaN()};
    int k = 0;
    for (Plugin p : plugins) {
        auto add = [&](Shape s, Style style) {
            all.push_back(make_case(r, p, s.nx, s.ny, s.nz, style));
        };
        // Every run length up to two AVX vectors and one, so every tail of every path is hit.
        for (int32_t nx = 1; nx <= 17; ++nx) add({nx, 2, 2}, kStyles[k++ % kStyleCount]);
        for (Shape s : odd) add(s, kStyles[k++ % kStyleCount]);
        if (p == Plugin::Tensorconv3)
            for (Shape s : flat) add(s, kStyles[k++ % kStyleCount]);
        // Time steps: zero of both signs, negative, huge, subnormal, and for the stencil
        // plug-ins doubles that round, overflow or underflow on the way to single precision
        // (3.4028235677973366e38 is the tie between the largest float and infinity).
        if (p == Plugin::Tensorconv3) {
            for (float dt : dts32) {
                add({9, 3, 2}, Style::Quiet);
                all.back().dt32 = dt;
            }
        } else {
            for (double dt : dts64) {
                add({9, 3, 2}, Style::Quiet);
                all.back().dt64 = dt;
            }
        }
        if (p == Plugin::Jacobi) {
            // Denominators that vanish: Dxx = 0.25, the other components 0 and dt = -2 give
            // 1 + (-1) * 1 = +0 at every voxel; with some Dxx changed, only at some.
            for (int variant = 0; variant < 2; ++variant) {
                Case c = make_case(r, p, 9, 4, 3, Style::Smooth);
                for (auto& d : c.D) std::fill(d.begin(), d.end(), 0.0f);
                std::fill(c.D[kDxx].begin(), c.D[kDxx].end(), 0.25f);
                if (variant == 1)
                    for (float& x : c.D[kDxx])
                        if (r.chance(0.3)) x = r.range(0.2f, 0.3f);
                c.dt64 = -2.0;
                all.push_back(std::move(c));
            }
        }
    }
    add_field_cases(r, all);
    // Which NaN an operation passes on depends on the order of its two operands, which a
    // compiler may swap, and NaNs compare equal whatever their payload: expected NaNs are
    // written as one quiet NaN, so that the file comes out the same whichever compiler built
    // the generator.
    for (Case& c : all) {
        c.expected = cases::reference_output(c);
        for (float& x : c.expected)
            if (x != x) x = from_bits(0x7FC00000);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<Case> all = make_all();
        cases::write_cases(argv[1], all);
        std::printf("%zu cases written to %s\n", all.size(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
