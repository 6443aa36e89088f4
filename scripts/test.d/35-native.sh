# A build for this processor alone, as a packager or a user of mex may make one: -march=native on
# every source, so that the compiler enables AVX2 (and more, where the processor has it) in the
# baseline sources too. Each source's role still comes from the build (TENSORSTEP_ISA_AVX2 on the
# AVX2 sources alone), so the plug-ins must link and every path must give the case file's bits.
# The plug-ins' objects must hold no fused multiply-add, although FMA is enabled where the
# processor has it. Release, no Octave, only every plug-in and the tests of the case file and of
# the field.
set -euo pipefail
b="$TENSORSTEP_OUT/native"
CXXFLAGS="-march=native" cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_BUILD_TYPE=Release \
  -DTENSORSTEP_OCTAVE=OFF -DTENSORSTEP_BENCH=OFF
tests=(cases/cases_test cases/cases_paths_tensorconv3_step_test cases/cases_paths_stencil_test
  cases/cases_paths_field_test
  ced_field/ced_field_test ced_field/ced_field_gateway_test)
cmake --build "$b" -j "$TENSORSTEP_JOBS" --target tensorstep_plugins "${tests[@]##*/}"
for t in "${tests[@]}"; do
  echo "--- $t"
  "$b/tests/$t" --gtest_brief=1
done
ctest --test-dir "$b" --output-on-failure -R '^plugin_instruction_sets_'
