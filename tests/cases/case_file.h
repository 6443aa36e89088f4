// The shared case file: inputs of the plug-ins and the outputs the plain references give for
// them, made once on Linux and checked in, so that every build (GCC, Clang, Windows, each
// dispatch path) is held to the same bits.
//
// Format (little-endian): the 8 bytes "TSCASES2", a uint32 case count, then each case:
//   uint8  plugin (Plugin below), uint8 structure (tensor3_ced_field: kStructureWords), 2 bytes
//          zero
//   int32  nx, ny, nz
//   then for tensor3_ced_field:
//     double sigma, rho, alpha, C
//     float  u                                nx*ny*nz
//     float  expected Dxx, Dxy, Dxz, Dyy, Dyz, Dzz   nx*ny*nz each
//   and for the steps:
//     uint64 dt: the bits of a double for the stencil plug-ins; the low 32 bits hold the bits of
//            a float for tensorconv3_step
//     float  u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz   nx*ny*nz each
//     float  Kx, Ky, Kz (27 each), Kxx, Kyy, Kzz, Kxy, Kxz, Kyz (125 each)   tensorconv3_step only
//     float  expected output                 nx*ny*nz
#ifndef TENSORSTEP_TESTS_CASES_CASE_FILE_H
#define TENSORSTEP_TESTS_CASES_CASE_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "first_difference.h"
#include "tensor_field.h"
#include "volume_dims.h"

namespace cases {

enum class Plugin : uint8_t { Tensorconv3 = 0, Nonneg = 1, Jacobi = 2, Field = 3 };
constexpr Plugin kPlugins[] = {Plugin::Tensorconv3, Plugin::Nonneg, Plugin::Jacobi, Plugin::Field};

inline const char* plugin_name(Plugin p) {
    switch (p) {
        case Plugin::Tensorconv3:
            return "tensorconv3_step";
        case Plugin::Nonneg:
            return "tensor3_nonneg_step";
        case Plugin::Jacobi:
            return "tensor3_jacobi_step";
        case Plugin::Field:
            return "tensor3_ced_field";
    }
    return "?";
}

// The outputs of a call: the six components of the field, one volume for a step.
constexpr int output_count(Plugin p) {
    return p == Plugin::Field ? 6 : 1;
}

// The structure words of tensor3_ced_field, by their number in the file (CedStructure's order).
constexpr const char* kStructureWords[] = {"plane", "line", "edge"};
constexpr int kStructureCount = sizeof kStructureWords / sizeof kStructureWords[0];

// Kernels in the order a caller passes them.
enum Kernel { Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz };
constexpr int kernel_size(int k) {
    return k < Kxx ? 27 : 125;
}

struct Case {
    Plugin plugin = Plugin::Nonneg;
    int32_t nx = 0, ny = 0, nz = 0;
    double dt64 = 0;                              // stencil plug-ins
    float dt32 = 0;                               // tensorconv3_step
    double sigma = 0, rho = 0, alpha = 0, C = 0;  // tensor3_ced_field
    uint8_t structure = 0;                        // tensor3_ced_field: kStructureWords
    std::vector<float> u;
    std::vector<float> D[kComponents];  // by Component; the steps only
    std::vector<float> K[9];            // tensorconv3_step only
    std::vector<float> expected;        // the outputs one after the other
    size_t count() const { return static_cast<size_t>(nx) * ny * nz; }
    VolumeDims dims() const { return {nx, ny, nz}; }
    TensorField tensor() const {
        return {D[kDxx].data(), D[kDxy].data(), D[kDxz].data(),
                D[kDyy].data(), D[kDyz].data(), D[kDzz].data()};
    }
};

// Empty when got holds the case's expected outputs, one after the other; otherwise the report of
// first_difference.h for each output that differs, by its name and with voxel coordinates.
inline std::string output_difference(const std::vector<float>& got, const Case& c) {
    if (got.size() != c.expected.size()) return first_difference(got, c.expected);
    static const char* const kFieldOutputs[] = {"Dxx", "Dxy", "Dxz", "Dyy", "Dyz", "Dzz"};
    const int outputs = output_count(c.plugin);
    const size_t n = c.count();
    const VolumeDims dims = c.dims();
    std::string report;
    for (int k = 0; k < outputs; ++k) {
        const std::string d =
            first_difference(got.data() + k * n, c.expected.data() + k * n, n, &dims);
        if (d.empty()) continue;
        report += (outputs > 1 ? std::string(kFieldOutputs[k]) + ": " : std::string()) + d + "\n";
    }
    return report;
}

namespace detail {

inline void put(std::FILE* f, const void* p, size_t n) {
    if (std::fwrite(p, 1, n, f) != n) throw std::runtime_error("case file: write failed");
}
inline void get(std::FILE* f, void* p, size_t n) {
    if (std::fread(p, 1, n, f) != n) throw std::runtime_error("case file: truncated");
}
template <class T>
void put_le(std::FILE* f, T v) {
    unsigned char b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(f, b, sizeof b);
}
template <class T>
T get_le(std::FILE* f) {
    unsigned char b[sizeof(T)];
    get(f, b, sizeof b);
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | T{b[i]} << (8 * i));
    return v;
}
inline void put_floats(std::FILE* f, const std::vector<float>& v) {
    for (float x : v) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put_le(f, bits);
    }
}
inline std::vector<float> get_floats(std::FILE* f, size_t n) {
    std::vector<float> v(n);
    for (float& x : v) {
        const uint32_t bits = get_le<uint32_t>(f);
        std::memcpy(&x, &bits, 4);
    }
    return v;
}

inline uint64_t double_bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}
inline double double_of(uint64_t b) {
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

constexpr char kMagic[8] = {'T', 'S', 'C', 'A', 'S', 'E', 'S', '2'};

}  // namespace detail

inline void write_cases(const std::string& path, const std::vector<Case>& all) {
    using namespace detail;
    File file{std::fopen(path.c_str(), "wb")};
    if (!file.f) throw std::runtime_error("cannot write " + path);
    put(file.f, kMagic, sizeof kMagic);
    put_le(file.f, static_cast<uint32_t>(all.size()));
    for (const Case& c : all) {
        const unsigned char head[4] = {static_cast<unsigned char>(c.plugin), c.structure, 0, 0};
        put(file.f, head, 4);
        put_le(file.f, static_cast<uint32_t>(c.nx));
        put_le(file.f, static_cast<uint32_t>(c.ny));
        put_le(file.f, static_cast<uint32_t>(c.nz));
        if (c.plugin == Plugin::Field) {
            for (double v : {c.sigma, c.rho, c.alpha, c.C}) put_le(file.f, double_bits(v));
            put_floats(file.f, c.u);
            put_floats(file.f, c.expected);
            continue;
        }
        uint64_t dt = 0;
        if (c.plugin == Plugin::Tensorconv3) {
            uint32_t bits;
            std::memcpy(&bits, &c.dt32, 4);
            dt = bits;
        } else {
            std::memcpy(&dt, &c.dt64, 8);
        }
        put_le(file.f, dt);
        put_floats(file.f, c.u);
        for (const auto& d : c.D) put_floats(file.f, d);
        if (c.plugin == Plugin::Tensorconv3)
            for (const auto& k : c.K) put_floats(file.f, k);
        put_floats(file.f, c.expected);
    }
}

inline std::vector<Case> read_cases(const std::string& path) {
    using namespace detail;
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.f) throw std::runtime_error("cannot read " + path);
    char magic[8];
    get(file.f, magic, 8);
    if (std::memcmp(magic, kMagic, 8) != 0) throw std::runtime_error(path + ": not a case file");
    std::vector<Case> all(get_le<uint32_t>(file.f));
    for (Case& c : all) {
        unsigned char head[4];
        get(file.f, head, 4);
        if (head[0] > 3) throw std::runtime_error(path + ": unknown plug-in id");
        if (head[1] >= kStructureCount) throw std::runtime_error(path + ": unknown structure");
        c.plugin = static_cast<Plugin>(head[0]);
        c.structure = head[1];
        c.nx = static_cast<int32_t>(get_le<uint32_t>(file.f));
        c.ny = static_cast<int32_t>(get_le<uint32_t>(file.f));
        c.nz = static_cast<int32_t>(get_le<uint32_t>(file.f));
        if (c.nx < 0 || c.ny < 0 || c.nz < 0 || c.count() > (1u << 20))
            throw std::runtime_error(path + ": bad extents");
        if (c.plugin == Plugin::Field) {
            for (double* v : {&c.sigma, &c.rho, &c.alpha, &c.C})
                *v = double_of(get_le<uint64_t>(file.f));
            c.u = get_floats(file.f, c.count());
            c.expected = get_floats(file.f, 6 * c.count());
            continue;
        }
        const uint64_t dt = get_le<uint64_t>(file.f);
        if (c.plugin == Plugin::Tensorconv3) {
            const uint32_t bits = static_cast<uint32_t>(dt);
            std::memcpy(&c.dt32, &bits, 4);
        } else {
            std::memcpy(&c.dt64, &dt, 8);
        }
        c.u = get_floats(file.f, c.count());
        for (auto& d : c.D) d = get_floats(file.f, c.count());
        if (c.plugin == Plugin::Tensorconv3)
            for (int k = 0; k < 9; ++k) c.K[k] = get_floats(file.f, kernel_size(k));
        c.expected = get_floats(file.f, c.count());
    }
    if (std::fgetc(file.f) != EOF) throw std::runtime_error(path + ": trailing bytes");
    return all;
}

}  // namespace cases

#endif
