// Whole-program runs of "Stampolo /pt page.spf out.pdf": one 4000 x 3000
// JPEG page printed to PDF at 600 dpi in tiles of 300 and of 600 device
// pixels. Baselines in the same run: the same page in one tile (no tiling),
// and a document without pages (start-up and shut-down alone).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureFixtures.h"
#include "TemporaryFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A photograph-like picture: smooth gradients with fine detail, so that the
// JPEG and the PDF hold a realistic amount of data.
RgbPicture MakePhotograph(int width, int height) {
    // The reserve is taken as a size_t product, so the count is not worked out in int; with 4000 x
    // 3000 it is 12,000,000 pixels and no push_back reallocates.
    RgbPicture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step. Bits 16 to 19 give grain in 0..15, so blue peaks at 63 *
            // 2 + 15 = 141 and never wraps. Red at x = 2000 of 4000 is 2000 * 255 / 4000 = 127.
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 15);
            picture.pixels.push_back(Rgb{static_cast<std::uint8_t>(x * 255 / width),
                                         static_cast<std::uint8_t>(y * 255 / height),
                                         static_cast<std::uint8_t>(((x ^ y) & 63) * 2 + grain)});
        }
    return picture;
}

class Workspace {
public:
    Workspace() {
        // The config and runtime folders are what Print points XDG_CONFIG_HOME and XDG_RUNTIME_DIR
        // at.
        fs::create_directories(folder_ / "config/Tollwick");
        fs::create_directories(folder_ / "runtime");
        // With replace, the runtime folder keeps only the owner's bits, as XDG_RUNTIME_DIR is
        // expected to have.
        fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The picture is made in a child process: a process's peak memory is
        // inherited by the programs it starts, so this one must stay small for
        // the figures of the printing runs to be their own.
        const pid_t maker = fork();
        if (maker == 0) {
            WriteBytes((folder_ / "page.spf").string(),
                       BuildPictureDocument({EncodeJpeg(MakePhotograph(4000, 3000), JpegKind::Baseline, 90)}));
            WriteBytes((folder_ / "empty.spf").string(), BuildPictureDocument({}));
            _exit(0);
        }
        int status = 0;
        // Waiting here means both documents exist before any print starts. The child's status is
        // not checked.
        waitpid(maker, &status, 0);
    }
    fs::path Path(const std::string& name) const { return folder_ / name; }

    // The file is rewritten whole on every call. Measure calls this once before its loop, so every
    // run of one benchmark reads the same tile size.
    void SetTileSize(int tileSize) const {
        std::ofstream(folder_ / "config/Tollwick/Stampolo.conf", std::ios::trunc)
            << "[Preferences]\nTileSize=" << tileSize << "\n";
    }

    struct Run {
        double seconds = 0;
        long peakKilobytes = 0;
        int status = -1;
    };

    // The child gets only the variables listed below, not this process's environment. PATH falls
    // back to /usr/bin when it is unset.
    Run Print(const std::string& document) const {
        const std::string program = QV_BIN_DIR "/Stampolo";
        const std::string input = Path(document).string();
        const std::string output = Path("out.pdf").string();
        std::vector<std::string> environment = {
            "XDG_CONFIG_HOME=" + Path("config").string(), "XDG_CONFIG_DIRS=" + Path("no-system-config").string(),
            "XDG_RUNTIME_DIR=" + Path("runtime").string(), "QT_QPA_PLATFORM=offscreen",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")};
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {program, "/pt", input, output};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        Run run;
        // Removing the old PDF first means a run that writes nothing leaves no earlier file for
        // Measure to size.
        fs::remove(output);
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        // If the spawn fails, the returned status stays -1, and Measure then skips the benchmark.
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return run;
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child; its ru_maxrss is in kilobytes on Linux.
        wait4(child, &status, 0, &usage);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakKilobytes = usage.ru_maxrss;
        // A child ended by a signal is reported as -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    qvtest::TemporaryFolder temporary_;
    // folder_ is set from temporary_, so temporary_ must stay declared before it to be built
    // first.
    fs::path folder_ = temporary_.Path();
};

// One shared workspace is built on the first call, so the 4000 x 3000 picture is encoded only once
// for all four benchmarks.
const Workspace& TheWorkspace() {
    static const Workspace workspace;
    return workspace;
}

// Each iteration's time is the child's wall time. peak_MiB is the largest peak over all runs, and
// pdf_MiB is the size of the last out.pdf, or 0 when it cannot be read.
void Measure(benchmark::State& state, const std::string& document, int tileSize) {
    const Workspace& workspace = TheWorkspace();
    workspace.SetTileSize(tileSize);
    long peakKilobytes = 0;
    for (auto _ : state) {
        const Workspace::Run run = workspace.Print(document);
        // Any non-zero exit ends the benchmark at once, with no time recorded for that iteration.
        if (run.status != 0) {
            state.SkipWithError("Stampolo did not print");
            return;
        }
        state.SetIterationTime(run.seconds);
        peakKilobytes = std::max(peakKilobytes, run.peakKilobytes);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKilobytes) / 1024.0;
    std::error_code error;
    const std::uintmax_t pdfBytes = fs::file_size(workspace.Path("out.pdf"), error);
    state.counters["pdf_MiB"] = error ? 0.0 : static_cast<double>(pdfBytes) / (1024.0 * 1024.0);
}

void BM_PrintJpegPageTiles300(benchmark::State& state) {
    Measure(state, "page.spf", 300);
}
void BM_PrintJpegPageTiles600(benchmark::State& state) {
    Measure(state, "page.spf", 600);
}
void BM_BaselinePrintJpegPageOneTile(benchmark::State& state) {
    Measure(state, "page.spf", 6000);
}
void BM_BaselineStartWithoutPages(benchmark::State& state) {
    Measure(state, "empty.spf", 300);
}

// With manual time, the reported figure comes only from SetIterationTime, so config writes and the
// first workspace build are not counted.
BENCHMARK(BM_PrintJpegPageTiles300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PrintJpegPageTiles600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselinePrintJpegPageOneTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselineStartWithoutPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
