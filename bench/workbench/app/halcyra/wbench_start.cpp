// Start-up to an idle main window: the workbench program (splash, settings,
// frames with menus, toolbar and status bar; no Welcome dialog) against the
// framework's empty MDI program. Each run is a whole process under Wine,
// closed by a one-step script at the first tick of its message loop, after
// one untimed start; the wall time per start is reported, and the sum of
// the exit codes as a checksum.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string bs_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/hcbench.XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
    std::ofstream(d + "/close.txt") << "close\n";
    std::string dos = "Z:" + d;
    for (char &c : dos)
      if (c == '/')
        c = '\\';
    std::ofstream(d + "/win.ini") << "[Halcyra]\nHC Directory=" << dos << "\n";
    std::ofstream(d + "/halcyra.app") << "Name\tValue\nWelcomeAtStartup\t0\n";
    return d;
  }();
  return dir;
}

void bs_start(benchmark::State &state, const char *program) {
  std::string dir = bs_dir();
  std::string command = "cd " + dir + " && HALCYRA_PROFILE=" + dir + "/win.ini APPFRAME_SCRIPT=" + dir +
                        "/close.txt " BENCH_BIN_DIR "/" + program + " >/dev/null 2>&1";
  // One start outside the timing: the first start of a program under Wine
  // also loads and maps what later starts find ready.
  long codes = std::system(command.c_str());
  for (auto _ : state)
    codes += std::system(command.c_str());
  state.counters["exit_codes"] = static_cast<double>(codes);
}

BENCHMARK_CAPTURE(bs_start, halcyra, "HALCYRA.exe")->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK_CAPTURE(bs_start, empty_mdi, "empty_mdi.exe")->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace
