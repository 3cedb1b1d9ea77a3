/*
 * Collects one time per benchmark while the console output is printed, then turns the times into
 * table lines. ReportRuns fills two stores keyed by benchmark name, the nanoseconds and the
 * failures, and a name among the failures hides its time. Lines therefore has to be called after
 * the benchmarks have run; it joins a figure's name with the suffixes to gather its times. The
 * writers only lay out finished strings.
 */
#include "bench/ratio_summary.h"

#include <algorithm>

namespace bench {

void RatioSummary::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // function_name is the name as registered, without the "/iterations:N" that a fixed iteration
    // count appends to the full name; Lookup depends on that.
    const std::string& name = run.run_name.function_name;
    if (run.error_occurred) {
      failed_.insert(name);
      continue;
    }
    // With repetitions, each one is reported and then the aggregates: the median stands.
    bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                    : run.repetitions <= 1;
    if (!wanted) continue;
    // The adjusted time is in the run's own unit, so it is brought to nanoseconds: 12.4 in
    // microseconds becomes 12.4 * 1e9 / 1e6 = 12400.
    nanoseconds_[name] =
        run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
}

bool RatioSummary::Lookup(const std::string& name, double* ns) const {
  auto found = nanoseconds_.find(name);
  if (found == nanoseconds_.end() || failed_.count(name) != 0) return false;
  *ns = found->second;
  return true;
}

// Times of one figure, nanoseconds per request.
struct RatioSummary::Times {
  double handler = 0;
  double floor = 0;
  // The two request times stay 0 for a figure without whole-request benchmarks, which is how the
  // growth rows know to skip them.
  double request = 0;
  double floor_request = 0;
  double platform = 0;
};

// False when any needed time is absent, whether the benchmark failed or was filtered out; Failed
// tells the two apart. The contents of *times may then be incomplete.
bool RatioSummary::Find(const FigureRow& row, Times* times) const {
  const std::string& name = row.name;
  return Lookup(name + kHandlerSuffix, &times->handler) &&
         Lookup(name + kFloorSuffix, &times->floor) &&
         Lookup(name + kPlatformSuffix, &times->platform) &&
         (!row.whole_request || (Lookup(name + kRequestSuffix, &times->request) &&
                                 Lookup(name + kFloorRequestSuffix, &times->floor_request)));
}

bool RatioSummary::Failed(const std::string& name) const {
  for (const char* suffix :
       {kHandlerSuffix, kFloorSuffix, kRequestSuffix, kFloorRequestSuffix, kPlatformSuffix}) {
    if (failed_.count(name + suffix) != 0) return true;
  }
  return false;
}

namespace {

std::string Ratio(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Growth(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", value);
  return text;
}

constexpr const char kRequestLabel[] =
    "  whole request (floor: check, bare answer, envelope)";
constexpr const char kPlatformLabel[] = "  stand-in and framework calls alone (not a floor)";

}  // namespace

bool RatioSummary::Lines(const std::vector<FigureRow>& figures,
                         const std::vector<GrowthRow>& growth,
                         std::vector<SummaryLine>* lines) const {
  bool complete = true;  // no benchmark failed
  std::map<std::string, Times> found;
  for (const FigureRow& row : figures) {
    Times t;
    if (!Find(row, &t)) {
      if (Failed(row.name)) {
        lines->push_back({row.label, "failed", "-", "-"});
        complete = false;
      }
      // A figure that ran only in part, such as its handler alone, gets no line either.
      continue;
    }
    found[row.name] = t;
    lines->push_back({row.label, FormatDuration(t.handler), FormatDuration(t.floor),
                      Ratio(t.handler / t.floor)});
    if (row.whole_request) {
      lines->push_back({kRequestLabel, FormatDuration(t.request), FormatDuration(t.floor_request),
                        Ratio(t.request / t.floor_request)});
    }
    lines->push_back({kPlatformLabel, FormatDuration(t.platform), "-", "-"});
  }
  for (const GrowthRow& row : growth) {
    auto small = found.find(row.small);
    auto large = found.find(row.large);
    if (small == found.end() || large == found.end()) continue;
    const Times& s = small->second;
    const Times& l = large->second;
    auto add = [&](const std::string& label, double grown) {
      // With 10 us at 64 applications and 200 us at 1024, grown is 20 against a linear 16, shown
      // as 20.0x, 16.0x linear and 1.25.
      lines->push_back({label, Growth(grown), Growth(row.linear) + " linear",
                        Ratio(grown / row.linear)});
    };
    add(row.label, l.handler / s.handler);
    add("  the bare answer's growth", l.floor / s.floor);
    if (s.request > 0 && l.request > 0) add("  the whole request's growth", l.request / s.request);
  }
  return complete;
}

void WriteTabSeparated(std::FILE* out, const std::vector<SummaryLine>& lines) {
  for (const SummaryLine& line : lines) {
    // Nothing is escaped, so a label must hold no tab or newline.
    std::fprintf(out, "%s\t%s\t%s\t%s\n", line.label.c_str(), line.figure.c_str(),
                 line.floor.c_str(), line.ratio.c_str());
  }
}

void WriteAligned(std::FILE* out, const std::vector<SummaryLine>& lines) {
  // 6 is the length of the heading "figure", so the column fits it even when every label is
  // shorter.
  int width = 6;
  for (const SummaryLine& line : lines) width = std::max(width, static_cast<int>(line.label.size()));
  std::fprintf(out, "\n%-*s  %12s  %12s  %6s\n", width, "figure", "measured", "floor", "ratio");
  for (const SummaryLine& line : lines) {
    std::fprintf(out, "%-*s  %12s  %12s  %6s\n", width, line.label.c_str(), line.figure.c_str(),
                 line.floor.c_str(), line.ratio.c_str());
  }
}

std::string FormatDuration(double ns) {
  char text[32];
  if (ns < 1e3) {
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  } else if (ns < 1e6) {
    // %.3g keeps three significant digits and drops trailing zeros: 12400 ns gives "12.4 us" and
    // 50000 ns gives "50 us".
    std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
  } else if (ns < 1e9) {
    std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
  }
  return text;
}

}  // namespace bench
