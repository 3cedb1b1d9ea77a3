// A console reporter that also keeps each benchmark's time per request, so that the program
// can end with one table: every figure beside its floor, and how a figure grows with size.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// The benchmarks of figure NAME are NAME followed by one of these.
constexpr const char kHandlerSuffix[] = "/handler";
constexpr const char kFloorSuffix[] = "/floor";
constexpr const char kRequestSuffix[] = "/request";
constexpr const char kFloorRequestSuffix[] = "/floor_request";
constexpr const char kPlatformSuffix[] = "/platform";

struct FigureRow {
  std::string name;
  std::string label;
  bool whole_request;  // has the /request and /floor_request benchmarks
};

// The time of figure `large` over that of figure `small`, against `linear`, the ratio of their
// sizes; the same for the bare answer and for the whole request.
struct GrowthRow {
  std::string small;
  std::string large;
  std::string label;
  double linear;
};

// One line of the table; the figure and the floor with their units.
struct SummaryLine {
  std::string label;
  std::string figure;
  std::string floor;
  std::string ratio;
};

class RatioSummary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // For each figure: the handler against the bare answer, the whole request against the bare
  // answer with the host's check and serialising (where there is one), and the stand-in and
  // framework calls alone. Then three lines per growth row. Figures left out by a filter are left out here too; a figure one of whose
  // benchmarks failed reads "failed", and the result is then false.
  bool Lines(const std::vector<FigureRow>& figures, const std::vector<GrowthRow>& growth,
             std::vector<SummaryLine>* lines) const;

 private:
  // Real time per iteration in nanoseconds, by benchmark name; the median of the repetitions
  // when there are several.
  std::map<std::string, double> nanoseconds_;
  std::set<std::string> failed_;

  struct Times;
  bool Lookup(const std::string& name, double* ns) const;
  bool Find(const FigureRow& row, Times* times) const;
  bool Failed(const std::string& name) const;
};

// Tab-separated, one line each, for scripts/bench.
void WriteTabSeparated(std::FILE* out, const std::vector<SummaryLine>& lines);
// In aligned columns under a heading, for a reader.
void WriteAligned(std::FILE* out, const std::vector<SummaryLine>& lines);

// "812 ns", "12.4 us", "3.1 ms".
std::string FormatDuration(double ns);

}  // namespace bench
