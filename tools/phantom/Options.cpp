/*
 * Parses the command line into Options. Each word starting with "--" is looked up in a table of
 * handlers, and each handler pulls its values through WordReader. Any other word becomes the
 * single output path. The first problem stops parsing and is returned as text in
 * ParsedOptions.error. After the loop, the default for the structure kinds is applied and
 * checkRanges checks the values. Each number must fill its whole word.
 */
#include "tools/phantom/Options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace phantom {
namespace {

// from_chars also accepts "inf" and "nan" for doubles, so isfinite is checked as well. Because of
// this, every double option holds a finite value. A trailing character, as in "12abc", leaves ptr
// short of end and fails.
bool parseNumber(const std::string& word, double& value) {
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Values outside int give result_out_of_range and fail. from_chars takes no leading '+', so "+3"
// is rejected.
bool parseNumber(const std::string& word, int& value) {
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// from_chars takes no minus sign for an unsigned type, so "--seed -1" fails instead of wrapping
// around.
bool parseNumber(const std::string& word, std::uint64_t& value) {
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Walks the words of the command line; every read reports a missing or malformed value.
class WordReader {
public:
    // Skips argv[0], the program name, so words_ holds only the arguments.
    WordReader(int argc, const char* const* argv) : words_(argv + 1, argv + argc) {}

    bool done() const { return position_ >= words_.size(); }
    // Does no bounds check; every caller tests done() first.
    std::string next() { return words_[position_++]; }

    template <typename T>
    bool readValues(const std::string& option, T* values, std::size_t count, std::string& error) {
        for (std::size_t i = 0; i < count; ++i) {
            if (done() || !parseNumber(words_[position_], values[i])) {
                error = option + " needs " + std::to_string(count) + " number(s)";
                return false;
            }
            ++position_;
        }
        return true;
    }

    // True when the next count words are all numbers, so an option with one or three values
    // can tell which form it was given.
    bool nextAreNumbers(std::size_t count) const {
        // Only looks ahead and never moves position_, so the handler can still choose between the
        // one-value and three-value reads.
        for (std::size_t i = 0; i < count; ++i) {
            double ignored;
            if (position_ + i >= words_.size() || !parseNumber(words_[position_ + i], ignored)) return false;
        }
        return true;
    }

    // Takes the next word as it is, even one starting with "--": "--seeds-out --help" names a file
    // "--help".
    bool readText(const std::string& option, std::string& text, std::string& error) {
        if (done()) {
            error = option + " needs a file name";
            return false;
        }
        text = next();
        return true;
    }

private:
    std::vector<std::string> words_;
    std::size_t position_ = 0;
};

// Returns the message for the first broken rule, or an empty string when all pass, so only one
// problem is reported at a time. The size check comes before the seed-row check, so size[1] is
// positive when the row is compared with it. With a filament spacing of at least 4, each step of
// addFilamentPlanes stays above 2 voxels despite its jitter of up to ±2.
std::string checkRanges(const Options& o) {
    for (int extent : o.size)
        if (extent <= 0) return "--size needs three positive extents";
    for (double v : o.voxelSize)
        if (v <= 0) return "--voxel-size needs positive values";
    if (o.sampling)
        for (int intervals : *o.sampling)
            if (intervals <= 0) return "--sampling needs three positive values";
    if (o.extendedHeader < 0) return "--extended-header needs a value of 0 or more";
    if (o.planes < 1) return "--planes needs at least 1";
    if (o.filamentSpacing < 4) return "--filament-spacing needs at least 4";
    if (o.membraneCount < 1) return "--membrane-count needs at least 1";
    if (o.noise < 0) return "--noise needs a value of 0 or more";
    if (o.seedRow && (*o.seedRow < 0 || *o.seedRow >= o.size[1])) return "--seed-row lies outside the map";
    if (o.clusterMembrane < 0) return "--cluster-membrane needs a value of 0 or more";
    // The output path is only required when usage was not asked for.
    if (!o.help && o.output.empty()) return "no output path given";
    return "";
}

}  // namespace

// The handlers capture words, o and error by reference, so each handler reads from the shared
// position and writes straight into the result. A repeated option runs its handler again, and the
// later values win.
ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string& error = parsed.error;
    WordReader words(argc, argv);

    using Handler = std::function<bool(const std::string&)>;
    const std::map<std::string, Handler> handlers = {
        {"--size", [&](const std::string& opt) { return words.readValues(opt, o.size.data(), 3, error); }},
        {"--voxel-size",
         [&](const std::string& opt) {
             // "--voxel-size 2 out.mrc" fails the three-number test, so 2 is read once and copied
             // to all three axes, and out.mrc is then seen by the main loop as the output path.
             if (words.nextAreNumbers(3)) return words.readValues(opt, o.voxelSize.data(), 3, error);
             if (!words.readValues(opt, o.voxelSize.data(), 1, error)) return false;
             o.voxelSize[1] = o.voxelSize[2] = o.voxelSize[0];
             return true;
         }},
        {"--origin", [&](const std::string& opt) { return words.readValues(opt, o.origin.data(), 3, error); }},
        {"--start", [&](const std::string& opt) { return words.readValues(opt, o.start.data(), 3, error); }},
        {"--sampling",
         [&](const std::string& opt) {
             // Reads into a local array so that sampling stays empty unless all three values
             // parse.
             std::array<int, 3> intervals{};
             if (!words.readValues(opt, intervals.data(), 3, error)) return false;
             o.sampling = intervals;
             return true;
         }},
        {"--extended-header",
         [&](const std::string& opt) { return words.readValues(opt, &o.extendedHeader, 1, error); }},
        {"--seed", [&](const std::string& opt) { return words.readValues(opt, &o.seed, 1, error); }},
        {"--filaments",
         [&](const std::string&) {
             o.filaments = true;
             return true;
         }},
        {"--membranes",
         [&](const std::string&) {
             o.membranes = true;
             return true;
         }},
        {"--planes", [&](const std::string& opt) { return words.readValues(opt, &o.planes, 1, error); }},
        {"--filament-spacing",
         [&](const std::string& opt) { return words.readValues(opt, &o.filamentSpacing, 1, error); }},
        {"--filament-density",
         [&](const std::string& opt) { return words.readValues(opt, &o.filamentDensity, 1, error); }},
        {"--membrane-density",
         [&](const std::string& opt) { return words.readValues(opt, &o.membraneDensity, 1, error); }},
        {"--membrane-count",
         [&](const std::string& opt) { return words.readValues(opt, &o.membraneCount, 1, error); }},
        {"--noise", [&](const std::string& opt) { return words.readValues(opt, &o.noise, 1, error); }},
        {"--offset", [&](const std::string& opt) { return words.readValues(opt, &o.offset, 1, error); }},
        {"--seed-row",
         [&](const std::string& opt) {
             // Likewise, seedRow is only set once the value has parsed, so an empty seedRow still
             // means the middle row.
             int row = 0;
             if (!words.readValues(opt, &row, 1, error)) return false;
             o.seedRow = row;
             return true;
         }},
        {"--seeds-out", [&](const std::string& opt) { return words.readText(opt, o.seedsOut, error); }},
        {"--clusters-out", [&](const std::string& opt) { return words.readText(opt, o.clustersOut, error); }},
        {"--cluster-membrane",
         [&](const std::string& opt) { return words.readValues(opt, &o.clusterMembrane, 1, error); }},
        {"--help",
         [&](const std::string&) {
             o.help = true;
             return true;
         }},
    };

    while (!words.done()) {
        const std::string word = words.next();
        // Tests for a "--" prefix. Values such as "--offset -0.3" are consumed by the handler
        // before the loop sees them, so a single-dash number is never mistaken for an option.
        if (word.rfind("--", 0) == 0) {
            const auto handler = handlers.find(word);
            if (handler == handlers.end()) {
                error = "unknown option " + word;
                return parsed;
            }
            if (!handler->second(word)) return parsed;
        } else if (o.output.empty()) {
            o.output = word;
        } else {
            error = "more than one output path: " + o.output + " and " + word;
            return parsed;
        }
    }
    // With neither --filaments nor --membranes, both kinds are drawn.
    if (!o.filaments && !o.membranes) o.filaments = o.membranes = true;
    // Runs even when --help was given. main checks help before error, so usage still prints.
    error = checkRanges(o);
    return parsed;
}

// The bracketed defaults repeat the Options initialisers and the Scene.h constants (16-voxel plane
// gap, 8-voxel point spacing), so they must be changed together.
std::string usageText() {
    std::ostringstream text;
    text << "Usage: phantom [options] OUTPUT.mrc\n"
            "Writes a synthetic tomogram-like map (MRC mode 2): bundles of thin filaments along Y in\n"
            "planes of constant Z, curved membrane sheets z = f(x) + g(y), Gaussian noise and an offset.\n"
            "The same options and seed always give the same file.\n"
            "\n"
            "Options (defaults in brackets):\n"
            "  --size NX NY NZ          map extents in voxels [128 160 96]\n"
            "  --voxel-size A | AX AY AZ  voxel size in map units [1]\n"
            "  --origin X Y Z           map origin in map units [0 0 0]\n"
            "  --start NXS NYS NZS      index of the first column, row and section [0 0 0]\n"
            "  --sampling MX MY MZ      sampling intervals of the header; the cell lengths are\n"
            "                           voxel size times sampling [the extents]\n"
            "  --extended-header N      bytes of extended header (nsymbt) before the voxels [0]\n"
            "  --seed N                 random seed [1]\n"
            "  --filaments              draw filament bundles\n"
            "  --membranes              draw membrane sheets (neither option: both kinds)\n"
            "  --planes N               filament planes, 16 voxels apart in Z, at most [3]\n"
            "  --filament-spacing D     mean X distance of filaments in a plane, voxels [18]\n"
            "  --filament-density V     peak density of a filament [2]\n"
            "  --membrane-density V     peak density of a membrane [2.5]\n"
            "  --membrane-count N       membrane sheets, at most; fewer when Z is short [2]\n"
            "  --noise SIGMA            standard deviation of the Gaussian noise [0.5]\n"
            "  --offset V               added to every voxel [-0.3]\n"
            "  --seed-row Y             row of the seed and cluster points [NY / 2]\n"
            "  --seeds-out FILE         marker file: one seed per filament at the seed row\n"
            "  --clusters-out FILE      marker file: points every 8 voxels along one membrane at the\n"
            "                           seed row\n"
            "  --cluster-membrane K     the membrane of --clusters-out, from 0 (lowest Z) [0]\n"
            "  --help                   this text\n"
            "Marker coordinates are map coordinates: (index + start) * voxel size + origin.\n";
    return text.str();
}

}  // namespace phantom
