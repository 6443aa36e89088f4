// curvature_diffusion IN OUT NX NY NZ ITERATIONS CONDUCTANCE [TIMESTEP]
// Reads a raw volume of NX*NY*NZ float32 values (x fastest) from IN, filters it by curvature
// anisotropic diffusion (ITERATIONS steps of TIMESTEP, default 0.0625, with CONDUCTANCE), writes
// the result to OUT in the same layout and prints the seconds the filter took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "itkCurvatureAnisotropicDiffusionImageFilter.h"
#include "itkImage.h"
#include "itkImportImageFilter.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s IN OUT NX NY NZ ITERATIONS CONDUCTANCE [TIMESTEP]\n",
                     argv[0]);
        return 2;
    }
    using Image = itk::Image<float, 3>;
    const size_t n[3] = {std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10),
                         std::strtoul(argv[5], nullptr, 10)};
    const size_t count = n[0] * n[1] * n[2];
    std::vector<float> data(count);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), count * sizeof(float))) {
        std::fprintf(stderr, "cannot read %zu floats from %s\n", count, argv[1]);
        return 1;
    }
    auto import = itk::ImportImageFilter<float, 3>::New();
    itk::ImportImageFilter<float, 3>::SizeType size;
    for (int a = 0; a < 3; ++a) size[a] = n[a];
    itk::ImportImageFilter<float, 3>::IndexType start;
    start.Fill(0);
    itk::ImportImageFilter<float, 3>::RegionType region;
    region.SetIndex(start);
    region.SetSize(size);
    import->SetRegion(region);
    import->SetImportPointer(data.data(), count, false);

    auto filter = itk::CurvatureAnisotropicDiffusionImageFilter<Image, Image>::New();
    filter->SetInput(import->GetOutput());
    filter->SetNumberOfIterations(std::atoi(argv[6]));
    filter->SetConductanceParameter(std::atof(argv[7]));
    filter->SetTimeStep(argc > 8 ? std::atof(argv[8]) : 0.0625);
    const auto t0 = std::chrono::steady_clock::now();
    filter->Update();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const float* out = filter->GetOutput()->GetBufferPointer();
    std::ofstream o(argv[2], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out), count * sizeof(float));
    std::printf("%.3f\n", seconds);
    return o ? 0 : 1;
}
