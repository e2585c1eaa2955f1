/*
 * Maps errno values to the program's failure codes with a fixed switch, except that ENOENT with a
 * known path is settled by a stat of the parent directory.
 */
#include "foundation/system_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/failure.h"

namespace vorn {

namespace {

// ENOENT on a path: file not found when its directory is there, path not found otherwise.
int missing_code(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return code::file_not_found;
    // For "/a.txt" the slash is at 0 and substr would give an empty name, so the root is named
    // outright; "data/a.txt" gives "data".
    const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return code::file_not_found;
    return code::path_not_found;
}

}  // namespace

int code_for_errno(int error) {
    switch (error) {
        case ENOENT:
            return code::file_not_found;
        case ENOTDIR:
            return code::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return code::path_file_access_error;
        case ETXTBSY:
        case EBUSY:
            return code::permission_denied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return code::disk_full;
        case EMFILE:
        case ENFILE:
            return code::too_many_files;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return code::bad_file_name;
        case ENXIO:
        case ENODEV:
            return code::device_unavailable;
        // Unlisted numbers land here, 0 included, so call this only after a failure.
        default:
            return code::device_io_error;
    }
}

int failure_code(int error, const std::string& path) {
    // The stat in missing_code may overwrite errno; `error` is a copy and keeps its value.
    return error == ENOENT ? missing_code(path) : code_for_errno(error);
}

}  // namespace vorn
