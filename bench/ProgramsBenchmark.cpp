// Whole runs of the five programs, each as a child process, on phantom maps of 256 x 320 x 256 voxels
// (PHANTOM_SIZE=NX,NY,NZ chooses another size). Every run reports its wall time as the benchmark time
// and, as counters, its user and system time and its peak resident memory, in MB and in maps (one map
// is the map's voxels as 32-bit floats). PROGRAMS_BIN=FOLDER runs the programs and the phantom tool of
// another build, for instance a baseline one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Extents {
    int nx = 256;
    int ny = 320;
    int nz = 256;
};

// PHANTOM_SIZE holds three positive extents, separated by anything that is not a digit ("512,640,512").
Extents phantomExtents() {
    Extents extents;
    const char* text = std::getenv("PHANTOM_SIZE");
    if (text == nullptr) return extents;
    std::string numbers(text);
    for (char& c : numbers)
        if (c < '0' || c > '9') c = ' ';
    std::istringstream in(numbers);
    Extents chosen;
    if (in >> chosen.nx >> chosen.ny >> chosen.nz && chosen.nx > 0 && chosen.ny > 0 && chosen.nz > 0) return chosen;
    std::cerr << "PHANTOM_SIZE=" << text << " is not three positive extents; the maps are 256 x 320 x 256\n";
    return extents;
}

const Extents& extents() {
    static const Extents chosen = phantomExtents();
    return chosen;
}

double mapMegabytes() {
    const Extents& e = extents();
    return 4.0 * e.nx * e.ny * e.nz / 1e6;
}

// The cross-section of the seed and membrane programs: 150 of 320 rows, scaled with the map, kept where
// the membrane programs accept it in the descending direction.
int crossSection() {
    const int ny = extents().ny;
    const int scaled = static_cast<int>(static_cast<long long>(ny) * 150 / 320);
    return std::min(ny - 1, std::max(101, scaled));
}

fs::path programPath(const std::string& name) {
    const char* folder = std::getenv("PROGRAMS_BIN");
    return fs::path(folder != nullptr ? folder : PROGRAMS_FOLDER) / name;
}

struct ChildRun {
    bool exitedWithZero = false;
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double peakMegabytes = 0;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Runs the program with its standard output sent to /dev/null, and waits for it alone, so that the
// resource usage is this child's.
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{programPath(program).string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitedWithZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.userSeconds = seconds(usage.ru_utime);
    run.systemSeconds = seconds(usage.ru_stime);
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;  // ru_maxrss counts KiB
    return run;
}

std::vector<std::string> sizeArguments() {
    const Extents& e = extents();
    return {"--size", std::to_string(e.nx), std::to_string(e.ny), std::to_string(e.nz)};
}

// A folder under the temporary directory that holds the input files of a kind of program and is
// removed at exit; the process id in its name keeps simultaneous runs apart.
class Workspace {
public:
    Workspace(const std::string& name, void (*prepare)(Workspace&))
        : folder_(fs::temp_directory_path() / ("programs-benchmark-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        prepare(*this);
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // An empty output folder for one run, so that every run creates its files afresh.
    std::string freshFolder(const std::string& name) const {
        fs::remove_all(folder_ / name);
        fs::create_directories(folder_ / name);
        return file(name);
    }

    std::string failure;  // empty when every file was made

    void make(const std::string& program, const std::vector<std::string>& arguments) {
        if (failure.empty() && !runChild(program, arguments).exitedWithZero) failure = program + " failed to prepare the input";
    }

private:
    fs::path folder_;
};

// The filament phantom with prennock's seed points at the cross-section.
void makeFilamentInput(Workspace& made) {
    std::vector<std::string> phantom = sizeArguments();
    phantom.insert(phantom.end(), {"--filaments", "--seeds-out", made.file("phantom-seeds.cmm"), made.file("map.mrc")});
    made.make("phantom", phantom);
    made.make("prennock", {made.file("map.mrc"), made.freshFolder("seeds"), "0", std::to_string(crossSection())});
}

// The membrane phantom with a cluster file for each of its two membranes.
void makeMembraneInput(Workspace& made) {
    for (const char* membrane : {"0", "1"}) {
        std::vector<std::string> phantom = sizeArguments();
        phantom.insert(phantom.end(), {"--membranes", "--membrane-count", "2", "--cluster-membrane", membrane,
                                       "--clusters-out", made.file(std::string("cluster") + membrane + ".cmm"),
                                       made.file("map.mrc")});
        made.make("phantom", phantom);
    }
}

const Workspace& filamentInput() {
    static const Workspace space("filaments", makeFilamentInput);
    return space;
}

const Workspace& membraneInput() {
    static const Workspace space("membranes", makeMembraneInput);
    return space;
}

using ArgumentsFor = std::vector<std::string> (*)(const Workspace& input, const std::string& out);

std::vector<std::string> prennockArguments(const Workspace& input, const std::string& out) {
    return {input.file("map.mrc"), out, "0", std::to_string(crossSection())};
}

std::vector<std::string> skelmarArguments(const Workspace& input, const std::string& out) {
    const std::string seeds = input.file("seeds/Seed_points_" + std::to_string(crossSection()) + ".cmm");
    return {input.file("map.mrc"), seeds, out, "0", "0", "Descending", "0"};
}

std::vector<std::string> membraneArguments(const Workspace& input, const std::string& out) {
    return {input.file("map.mrc"), out, std::to_string(crossSection()), "-1"};
}

std::vector<std::string> halveskArguments(const Workspace& input, const std::string& out) {
    std::vector<std::string> arguments = membraneArguments(input, out);
    arguments.push_back(input.file("cluster0.cmm"));
    arguments.push_back(input.file("cluster1.cmm"));
    return arguments;
}

void BM_WholeRun(benchmark::State& state, const char* program, const Workspace& (*inputFor)(), ArgumentsFor argumentsFor) {
    const Workspace& input = inputFor();
    if (!input.failure.empty()) {
        state.SkipWithError(input.failure.c_str());
        return;
    }
    ChildRun run;
    for (auto _ : state) {
        const std::vector<std::string> arguments = argumentsFor(input, input.freshFolder(std::string("out-") + program));
        run = runChild(program, arguments);
        if (!run.exitedWithZero) {
            state.SkipWithError((std::string(program) + " failed").c_str());
            return;
        }
        state.SetIterationTime(run.wallSeconds);
    }
    state.counters["user_s"] = run.userSeconds;
    state.counters["sys_s"] = run.systemSeconds;
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["map_MB"] = mapMegabytes();
    state.counters["peak_maps"] = run.peakMegabytes / mapMegabytes();
}

#define WHOLE_RUN(program, input, arguments)                          \
    BENCHMARK_CAPTURE(BM_WholeRun, program, #program, input, arguments) \
        ->Iterations(1)                                               \
        ->UseManualTime()                                             \
        ->Unit(benchmark::kMillisecond)

WHOLE_RUN(prennock, filamentInput, prennockArguments);
WHOLE_RUN(skelmar, filamentInput, skelmarArguments);
WHOLE_RUN(velquist, membraneInput, membraneArguments);
WHOLE_RUN(halvesk, membraneInput, halveskArguments);
WHOLE_RUN(dovrine, membraneInput, membraneArguments);

}  // namespace
