#pragma once
// What of this process is in memory now, for tests and benchmarks that hold memory use down.

#include <fstream>
#include <string>

namespace testsupport {

// VmRSS of /proc/self/status, in KiB; 0 where it cannot be read.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

} // namespace testsupport
