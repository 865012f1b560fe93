// The build-stamp record copied out by zovercn1.
#include <cstring>

#include "api/solver.h"
#include "rynsolve.h"

#ifndef RYNSOLVE_BUILD_TIME
#define RYNSOLVE_BUILD_TIME 0
#endif
#ifndef RYNSOLVE_BUILD_DATE
#define RYNSOLVE_BUILD_DATE ""
#endif
#ifndef RYNSOLVE_BUILD_PATH
#define RYNSOLVE_BUILD_PATH ""
#endif
#ifndef RYNSOLVE_VERSION_TEXT
#define RYNSOLVE_VERSION_TEXT "0.0.0"
#endif

namespace rs {
namespace {

constexpr char kEmpty[] = "";
// Adjacent literals are joined at compile time, so RYNSOLVE_VERSION_TEXT has to be a string
// literal; the default gives "rynsolve 0.0.0".
constexpr char kRelease[] = "rynsolve " RYNSOLVE_VERSION_TEXT;
constexpr char kBuildPath[] = RYNSOLVE_BUILD_PATH;
constexpr char kModule[] = "librynsolve";
constexpr char kBuildId[] = "rynsolve-" RYNSOLVE_VERSION_TEXT;
constexpr char kComponent[] = "rynSolver";
constexpr char kBuildId2[] = "linux-x86_64";
constexpr char kLabel[] = "rynsolve";
constexpr char kSeparator[] = "-";
// Key, equals sign and blanks: 65 characters in all.
constexpr char kHotfix[] = "KOR_VERSION_HOTFIX_NUMBER=                                       ";
constexpr char kImage[] = "KOR_IMAGE_DESCRIPTION=                                           ";
// sizeof counts the closing null, hence 66 for 65 characters. The hotfix key with its equals sign
// takes 26, leaving 39 blanks; a longer key needs fewer.
static_assert(sizeof(kHotfix) == 66 && sizeof(kImage) == 66);
constexpr char kPlatform[] = "LAX";
constexpr char kBuildDate[] = RYNSOLVE_BUILD_DATE;

const BuildStamp kStamp = {
    kRelease,   kBuildPath,
    kEmpty,     static_cast<uint64_t>(static_cast<uint32_t>(RYNSOLVE_BUILD_TIME)),
    kModule,    kBuildId,
    kComponent, kBuildId2,
    kEmpty,     kLabel,
    kSeparator, kEmpty,
    kHotfix,    kEmpty,
    kImage,     kPlatform,
    kBuildDate, {}};

}  // namespace

// The buffer must hold sizeof(BuildStamp) bytes; the record refers to the texts above rather than
// carrying them.
void build_stamp_copy(void* buffer) { std::memcpy(buffer, &kStamp, sizeof(kStamp)); }

}  // namespace rs
