#pragma once
// How one fuzz input holds a disc image and the files beside it, shared by the target and its
// seed writer:
//   byte 0       the image's form (its value mod 3: .cue, .toc, .nrg); bit 7 names it in
//                upper case (DISC.CUE)
//   u16 LE, ...  the image's length and bytes
//   then, up to kMaxFiles times: a kind byte (mod 4: regular file, FIFO, folder, link to
//   /dev/zero), a name length byte and the name, a u16 LE length and the file's bytes.
// Lengths past the end take what is left.

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzcd {

constexpr int kMaxFiles = 8;

enum class Kind : uint8_t { Regular, Fifo, Folder, DeviceLink };

struct Named {
    Kind kind = Kind::Regular;
    std::string name;
    std::string bytes;
};

struct Input {
    int form = 0; // 0 cue, 1 toc, 2 nrg
    bool upperCase = false;
    std::string image;
    std::vector<Named> files;
};

inline std::string imageName(const Input& in)
{
    static const char* const lower[] = { "disc.cue", "disc.toc", "disc.nrg" };
    static const char* const upper[] = { "DISC.CUE", "DISC.TOC", "DISC.NRG" };
    return (in.upperCase ? upper : lower)[in.form];
}

inline std::string encode(const Input& in)
{
    std::string out;
    out += char(in.form | (in.upperCase ? 0x80 : 0));
    const auto put16 = [&out](std::size_t n) {
        out += char(n & 0xFF);
        out += char(n >> 8 & 0xFF);
    };
    put16(in.image.size());
    out += in.image;
    for (const Named& f : in.files) {
        out += char(f.kind);
        out += char(f.name.size());
        out += f.name;
        put16(f.bytes.size());
        out += f.bytes;
    }
    return out;
}

inline Input decode(const uint8_t* data, std::size_t size)
{
    Input in;
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        return s;
    };
    const auto take16 = [&] {
        const std::string b = take(2);
        return std::size_t(b.size() > 0 ? uint8_t(b[0]) : 0)
            | std::size_t(b.size() > 1 ? uint8_t(b[1]) : 0) << 8;
    };
    if (size == 0)
        return in;
    in.form = (data[at] & 0x7F) % 3;
    in.upperCase = data[at++] & 0x80;
    in.image = take(take16());
    while (at < size && int(in.files.size()) < kMaxFiles) {
        Named f;
        f.kind = Kind(data[at++] % 4);
        f.name = take(at < size ? data[at++] : 0);
        for (char& c : f.name) {
            if (c == '/' || c == '\0')
                c = '_';
        }
        if (f.name.empty() || f.name == "." || f.name == "..")
            f.name = "_" + f.name;
        f.bytes = take(take16());
        in.files.push_back(std::move(f));
    }
    return in;
}

} // namespace fuzzcd
