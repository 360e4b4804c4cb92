// Reads every input as a marker file and checks that the reader keeps the points already in the
// list and appends at most one point per "z=" of the text (a point is closed by a token holding "z=").
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mapcore/MRC.h"
#include "tests/fuzz/Finding.h"
#include "tests/fuzz/InputFile.h"

namespace {

std::size_t occurrences(std::string_view text, std::string_view key) {
    std::size_t count = 0;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size()))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input("marker_reader_fuzzer");
    input.write(data, size);
    const Coordinate earlier{1.5f, -2.5f, 3.5f};
    PointList points{earlier};
    MRC reader;
    reader.readCoordinateFromCMMFile(points, input.path());
    requireThat(!points.empty() && std::memcmp(&points.front(), &earlier, sizeof earlier) == 0,
                "the point already listed to stay");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    requireThat(points.size() - 1 <= occurrences(text, "z="), "at most one point per \"z=\"");
    return 0;
}
