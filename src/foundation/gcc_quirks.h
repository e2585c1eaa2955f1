#pragma once
// GCC 12, inlining std::string's copy of a short text at -O3, warns that the copy may overlap
// itself (its bug 105329). The copy cannot overlap; the warning is a false alarm that -Werror
// would turn into a failed build. Code between these marks is spared that one warning under
// GCC; every other warning stays on, and other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define VORN_NO_FALSE_RESTRICT_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VORN_NO_FALSE_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define VORN_NO_FALSE_RESTRICT_BEGIN
#define VORN_NO_FALSE_RESTRICT_END
#endif
