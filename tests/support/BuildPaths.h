#pragma once

#include <string>

namespace testing_support {

// Where a test's programs lie: the build folder, fixed when the test was built.
std::string BuildFolder();

// The source tree the build was made from (reference images, sample data).
std::string SourceFolder();

// The Python interpreter the build found, for the simulators the tests start.
std::string PythonInterpreter();

}  // namespace testing_support
