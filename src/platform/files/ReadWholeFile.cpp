/*
 * Loads a regular file into a byte vector, sized from fstat and then cut to what read() delivered.
 */
#include "platform/files/ReadWholeFile.h"

#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

ReadWholeResult readWholeFile(
    const std::string& path, std::vector<unsigned char>& bytes, std::size_t maxBytes)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return ReadWholeResult::CannotOpen;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReadWholeResult::CannotOpen;
    // Checked before resize, so a refusal leaves bytes as it was.
    if (std::size_t(st.st_size) > maxBytes)
        return ReadWholeResult::TooLarge;
    bytes.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero comes when the file has become shorter since fstat; the loop then keeps what it
        // has.
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return ReadWholeResult::Ok;
}

} // namespace platform::files
