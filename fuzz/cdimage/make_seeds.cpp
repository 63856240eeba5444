// Writes the seed corpus of the disc-image target into the folder named on the command line:
// the crafted images the player must refuse, and good images of every form, some named in
// upper case, each with the files it names.
#include "CraftedImages.h"
#include "DiscImage.h"
#include "FuzzInput.h"
#include "SeedCorpus.h"
#include "support/TempDir.h"

#include <fstream>
#include <iterator>

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int formOf(const std::string& name)
{
    const std::string ext = name.substr(name.size() - 3);
    return ext == "cue" || ext == "CUE" ? 0 : ext == "toc" || ext == "TOC" ? 1 : 2;
}

void write(const std::filesystem::path& dir, const std::string& name, const fuzzcd::Input& in)
{
    std::ofstream(dir / name, std::ios::binary) << fuzzcd::encode(in);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = fuzzseeds::corpusFolder(argc, argv);
    if (!corpus)
        return 2;
    int n = 0;
    for (const crafted::Case& c : crafted::cases()) {
        fuzzcd::Input in;
        in.form = formOf(c.files.front().name);
        in.image = c.files.front().bytes;
        for (std::size_t i = 1; i < c.files.size(); ++i) {
            const crafted::File& f = c.files[i];
            const auto kind = f.kind == crafted::File::Fifo ? fuzzcd::Kind::Fifo
                : f.kind == crafted::File::Folder           ? fuzzcd::Kind::Folder
                                                            : fuzzcd::Kind::Regular;
            in.files.push_back({ kind, f.name, f.bytes });
        }
        write(*corpus, "crafted_" + std::to_string(n++), in);
    }

    // Good discs of a few sectors: two tracks, and a data track between two.
    testsupport::TempDir dir("sonavo-seeds");
    using discimage::Form;
    const std::vector<std::vector<discimage::Track>> discs
        = { { { 3 }, { 2 } }, { { 2 }, { 2, false }, { 2 } } };
    for (Form form : { Form::Cue, Form::Toc, Form::TocWav, Form::Nero }) {
        for (std::size_t d = 0; d < discs.size(); ++d) {
            if (form == Form::TocWav && d == 1)
                continue; // a WAV file holds no data track
            const discimage::Image image = discimage::make(dir.path(), "disc", discs[d], form);
            fuzzcd::Input in;
            in.form = form == Form::Cue ? 0 : form == Form::Nero ? 2 : 1;
            in.upperCase = d == 1 && form != Form::Nero;
            in.image = contents(image.path);
            if (form != Form::Nero) {
                const std::string sound = form == Form::TocWav ? "disc.wav" : "disc.bin";
                in.files.push_back({ fuzzcd::Kind::Regular, in.upperCase ? "DISC.BIN" : sound,
                    contents(dir / sound) });
            }
            write(*corpus, std::string("good_") + discimage::nameOf(form) + "_" + std::to_string(d),
                in);
        }
    }
    return 0;
}
