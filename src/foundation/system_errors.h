#pragma once
// The failure codes the system's errors stand for, the way DOS reported the same troubles.

#include <string>

namespace vorn {

// The failure code of a system error number. A missing file (ENOENT) is refined by
// failure_code, which knows the path.
int code_for_errno(int error);
// The same for an operation on `path`: a missing file is file not found when its directory is
// there, path not found otherwise.
int failure_code(int error, const std::string& path);

}  // namespace vorn
